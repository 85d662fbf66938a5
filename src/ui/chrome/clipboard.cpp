// The clipboard bridge between the session clipboard and the system's.
#include "ui/chrome/clipboard.hpp"

#include <SDL.h>

#include <bit>
#include <cstring>

#include "engine/clipboard/clipboard.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"

namespace kavrel::ui::clipboard {

namespace {

// Running state for hash(). Each block() mixes in eight bytes with a single round, and the closing
// 0xFF step and three rounds are left to the caller, so the state alone is not yet a hash.
struct Sip {
  std::uint64_t v0 = 0x736f6d6570736575ull, v1 = 0x646f72616e646f6dull, v2 = 0x6c7967656e657261ull,
                v3 = 0x7465646279746573ull;
  void round() {
    v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
    v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
  }
  void block(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

class SdlClipboard final : public SystemClipboard {
 public:
  std::optional<std::string> text() const override {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* raw = SDL_GetClipboardText();
    if (!raw) return std::nullopt;
    // The copy stops one byte past the limit: an oversized text is cut short, yet still measures
    // more than kMaxPasteBytes, which is how shortcut_commands knows not to load it.
    std::string out(raw, strnlen(raw, kMaxPasteBytes + 1));
    // SDL allocated the buffer, so SDL has to free it, and only after the copy above.
    SDL_free(raw);
    return out;
  }
  // SDL wants a NUL-terminated string and a string_view need not be one, hence the temporary copy.
  // An embedded NUL ends the text there.
  void set_text(std::string_view text) override { (void)SDL_SetClipboardText(std::string(text).c_str()); }
};

class EngineClipboard final : public SessionClipboard {
 public:
  explicit EngineClipboard(engine::Session& session) : session_(session) {}
  // Only content with a source counts as Drawing. mirror passes over the rest, so text loaded from
  // the system is not written back to it.
  Origin origin() const override {
    if (!session_.clip_meta) return Origin::Empty;
    return session_.clip_meta->source ? Origin::Drawing : Origin::SystemText;
  }
  std::uint64_t serial() const override { return session_.clip_meta ? session_.clip_meta->serial : 0; }
  std::optional<std::string> system_text() const override { return engine::clipboard::system_text(session_); }
  bool load_system_text(std::string_view text) override {
    return engine::clipboard::load_system_text(session_, text);
  }

 private:
  engine::Session& session_;
};

}  // namespace

std::unique_ptr<SessionClipboard> engine_clipboard(engine::Session& session) {
  return std::make_unique<EngineClipboard>(session);
}

std::unique_ptr<SystemClipboard> sdl_clipboard() { return std::make_unique<SdlClipboard>(); }

std::uint64_t hash(std::string_view text) {
  // The bytes fed: the text with "\r\n" as "\n", then 0xFF.
  Sip s;
  std::uint64_t pending = 0;
  std::uint64_t length = 0;
  unsigned fill = 0;
  const auto feed = [&](unsigned char byte) {
    // Bytes fill the word from the low end: "ab" and the closing 0xFF give 0xFF6261.
    pending |= static_cast<std::uint64_t>(byte) << (8 * fill);
    ++length;
    if (++fill == 8) {
      s.block(pending);
      pending = 0;
      fill = 0;
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a CR directly before an LF is skipped; a lone CR still counts. Text that comes back
    // from the system with CR LF endings therefore matches the hash stored for its LF form.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    feed(static_cast<unsigned char>(text[i]));
  }
  feed(0xFF);
  // At most seven bytes are pending here, so the top byte is free for the length, kept modulo 256.
  // For "ab" the length is 3 and the block is 0x0300000000FF6261.
  s.block(pending | (length << 56));
  s.v2 ^= 0xFF;
  for (int i = 0; i < 3; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

void mirror(SessionClipboard* session, Memory& memory, SystemClipboard& system) {
  if (!session) return;
  if (session->origin() != SessionClipboard::Origin::Drawing) return;
  const std::uint64_t serial = session->serial();
  if (memory.serial == serial) return;
  // Stored first: content without a text form is not tried again.
  memory.serial = serial;
  const std::optional<std::string> text = session->system_text();
  if (!text) return;
  // Remembering the hash lets a later paste of this same text skip the load, which would replace
  // the drawing content in the session with its text form.
  memory.text = hash(*text);
  system.set_text(*text);
}

std::vector<std::string> shortcut_commands(SessionClipboard* session, Memory& memory, std::span<const Event> events,
                                           bool shift) {
  std::vector<std::string> out;
  for (const Event& e : events) {
    switch (e.kind) {
      case Event::Kind::Copy:
        out.emplace_back(shift ? "copybase" : "copyclip");
        break;
      case Event::Kind::Cut:
        out.emplace_back("cutclip");
        break;
      case Event::Kind::Paste: {
        const std::uint64_t h = hash(e.text);
        // An unset memory.text differs from every hash, so the first paste tries to load. A failed
        // load leaves the hash alone and the next paste tries again. The paste command is issued
        // in either case and works on what the session then holds.
        if (session && memory.text != h && e.text.size() <= kMaxPasteBytes && session->load_system_text(e.text)) {
          memory.text = h;
        }
        out.emplace_back(shift ? "pasteblock" : "pasteclip");
        break;
      }
    }
  }
  return out;
}

void frame_step(CadApp& app, bool text_field_focused) {
  HeadlessClipboard none;
  SystemClipboard& system = app.system_clipboard ? *app.system_clipboard : none;
  EngineClipboard bridge(app.session);
  SessionClipboard* session = &bridge;
  // Mirroring comes before the early return, so copied drawing content reaches the system even
  // while a text field has the keyboard. Content copied by the commands started below is picked up
  // on the next call.
  mirror(session, app.clipboard_memory, system);
  if (app.close_flow || text_field_focused) return;
  std::vector<Event> events;
  bool shift = false;
  for (const InputEvent& e : app.frame_events) {
    if (e.kind != InputEvent::Kind::Key || !e.pressed || !e.mods.ctrl || e.mods.alt) continue;
    shift = e.mods.shift;
    if (e.key == Key::C) events.push_back({Event::Kind::Copy, {}});
    if (e.key == Key::X) events.push_back({Event::Kind::Cut, {}});
    if (e.key == Key::V) events.push_back({Event::Kind::Paste, system.text().value_or("")});
  }
  for (const std::string& command : shortcut_commands(session, app.clipboard_memory, events, shift)) {
    app.clear_input();
    app.start(command);
  }
}

}  // namespace kavrel::ui::clipboard
