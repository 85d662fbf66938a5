// The clipboard bridge against a session clipboard stand-in and the
// headless system clipboard.
#include "ui/chrome/clipboard.hpp"

#include <gtest/gtest.h>

#include "doc/shapes.hpp"
#include "engine/session.hpp"

namespace kavrel::ui::clipboard {
namespace {
namespace KAVREL_UNITY_ID {

struct FakeSession final : SessionClipboard {
  Origin origin_ = Origin::Empty;
  std::uint64_t serial_ = 0;
  std::optional<std::string> text_;
  std::vector<std::string> loaded;
  Origin origin() const override { return origin_; }
  std::uint64_t serial() const override { return serial_; }
  std::optional<std::string> system_text() const override { return text_; }
  bool load_system_text(std::string_view t) override {
    if (!t.starts_with("0\nSECTION")) return false;
    loaded.emplace_back(t);
    origin_ = Origin::SystemText;
    ++serial_;
    return true;
  }
  void copy(std::string text) {
    origin_ = Origin::Drawing;
    ++serial_;
    text_ = std::move(text);
  }
};

Event paste(std::string t) { return {Event::Kind::Paste, std::move(t)}; }

TEST(ChromeClipboard, HashIgnoresWindowsLineEndingsOnly) {
  EXPECT_EQ(hash("a\r\nb"), hash("a\nb"));
  EXPECT_NE(hash("a\rb"), hash("a\nb"));
  EXPECT_NE(hash(""), hash("\xff"));
  EXPECT_NE(hash("12345678"), hash("123456789"));
}

TEST(ChromeClipboard, CopiesAreMirroredOncePastesOfOwnTextAreNotReloaded) {
  FakeSession s;
  Memory m;
  HeadlessClipboard system;
  mirror(&s, m, system);
  EXPECT_FALSE(system.content);  // empty clipboard
  s.copy("0\nSECTION\r\nA");
  mirror(&s, m, system);
  ASSERT_TRUE(system.content);
  system.content.reset();
  mirror(&s, m, system);  // same serial: not again
  EXPECT_FALSE(system.content);
  // Our own text comes back, with Windows line endings: no reload.
  const Event own[] = {paste("0\nSECTION\nA")};
  EXPECT_EQ(shortcut_commands(&s, m, own, false), std::vector<std::string>{"pasteclip"});
  EXPECT_TRUE(s.loaded.empty());
  // Text from elsewhere is loaded once, even twice in one frame; with Shift
  // it pastes as a block.
  const Event other[] = {paste("0\nSECTION\nB"), paste("0\nSECTION\nB")};
  EXPECT_EQ(shortcut_commands(&s, m, other, true), (std::vector<std::string>{"pasteblock", "pasteblock"}));
  EXPECT_EQ(s.loaded.size(), 1u);
  // Loaded content is never written back, though its serial changed.
  mirror(&s, m, system);
  EXPECT_FALSE(system.content);
  // Unreadable text leaves the clipboard alone and its hash unstored.
  const Event junk[] = {paste("hello")};
  EXPECT_EQ(shortcut_commands(&s, m, junk, false), std::vector<std::string>{"pasteclip"});
  EXPECT_EQ(s.loaded.size(), 1u);
  EXPECT_NE(m.text, hash("hello"));
}

TEST(ChromeClipboard, CopyAndCutCommands) {
  Memory m;
  const Event events[] = {{Event::Kind::Copy, {}}, {Event::Kind::Cut, {}}};
  EXPECT_EQ(shortcut_commands(nullptr, m, events, false), (std::vector<std::string>{"copyclip", "cutclip"}));
  EXPECT_EQ(shortcut_commands(nullptr, m, events, true), (std::vector<std::string>{"copybase", "cutclip"}));
}

TEST(ChromeClipboard, ContentWithoutTextIsNotRetriedUntilItChanges) {
  FakeSession s;
  Memory m;
  HeadlessClipboard system;
  s.copy("x");
  s.text_.reset();
  mirror(&s, m, system);
  s.text_ = "late";
  mirror(&s, m, system);
  EXPECT_FALSE(system.content);
  s.copy("next");
  mirror(&s, m, system);
  EXPECT_EQ(system.content, std::optional<std::string>("next"));
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::clipboard

namespace kavrel::ui::clipboard {
namespace {
namespace KAVREL_UNITY_ID {

// The bridge over the engine session: empty until a copy, then published
// once per serial; nothing to publish without file formats.
TEST(ChromeClipboard, EngineSessionThroughTheBridge) {
  engine::Session s;
  (void)s.new_drawing(false);
  const auto bridge = engine_clipboard(s);
  EXPECT_EQ(bridge->origin(), SessionClipboard::Origin::Empty);
  EXPECT_EQ(bridge->serial(), 0u);
  const doc::Handle h = *s.add_entity(doc::Line{{0, 0, 0}, {1, 1, 0}});
  ASSERT_TRUE(s.execute("copyclip", JsonValue(JsonObject{{"handles", JsonArray{h.hex()}}})));
  EXPECT_EQ(bridge->origin(), SessionClipboard::Origin::Drawing);
  EXPECT_EQ(bridge->serial(), 1u);
  EXPECT_FALSE(bridge->load_system_text("not a drawing"));
  EXPECT_EQ(bridge->serial(), 1u);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::clipboard
