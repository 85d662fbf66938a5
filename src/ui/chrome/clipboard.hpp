// The clipboard bridge: keeps the session's clipboard and the system's text
// clipboard in step through the clipboard's drawing text, and turns copy,
// cut and paste into the engine's clipboard commands.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::engine {
class Session;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::clipboard {

// The system's text clipboard.
class SystemClipboard {
 public:
  virtual ~SystemClipboard() = default;
  virtual std::optional<std::string> text() const = 0;
  virtual void set_text(std::string_view text) = 0;
};

// A clipboard of its own, for tests and windowless runs.
class HeadlessClipboard final : public SystemClipboard {
 public:
  std::optional<std::string> text() const override { return content; }
  void set_text(std::string_view text) override { content = std::string(text); }
  std::optional<std::string> content;
};

// The window system's clipboard (SDL).
std::unique_ptr<SystemClipboard> sdl_clipboard();

// The session clipboard as the bridge sees it.
class SessionClipboard {
 public:
  enum class Origin : std::uint8_t { Empty, SystemText, Drawing };
  virtual ~SessionClipboard() = default;
  virtual Origin origin() const = 0;
  virtual std::uint64_t serial() const = 0;
  // The content as drawing text; none when there is none.
  virtual std::optional<std::string> system_text() const = 0;
  // Loads drawing text; false when it cannot be read that way.
  virtual bool load_system_text(std::string_view text) = 0;
};

// The engine session's clipboard seen through the bridge: its serial and
// whether it came from a drawing (published) or from system text (not).
std::unique_ptr<SessionClipboard> engine_clipboard(engine::Session& session);

// What the bridge remembers between frames (the window's, never saved).
struct Memory {
  std::optional<std::uint64_t> serial;  // the content last put on the system clipboard
  std::optional<std::uint64_t> text;    // hash of the text last put there or loaded
};

struct Event {
  enum class Kind : std::uint8_t { Copy, Cut, Paste };
  Kind kind = Kind::Copy;
  std::string text;  // Paste: the system clipboard's text
};

// Pasted text is outside input: more than this is not read.
inline constexpr std::size_t kMaxPasteBytes = 64u << 20;

// SipHash-1-3 (key 0) of the text with CR LF read as LF, then a 0xFF byte.
std::uint64_t hash(std::string_view text);

// Puts new session clipboard content on the system clipboard once.
void mirror(SessionClipboard* session, Memory& memory, SystemClipboard& system);

// The commands for the frame's clipboard events, in order.
std::vector<std::string> shortcut_commands(SessionClipboard* session, Memory& memory, std::span<const Event> events,
                                           bool shift);

// The frame's step: mirror, then (no closing flow, no text field with the
// keyboard) Ctrl+C, Ctrl+X and Ctrl+V as copy, cut and paste, their
// commands started in order.
void frame_step(CadApp& app, bool text_field_focused);

}  // namespace kavrel::ui::clipboard
