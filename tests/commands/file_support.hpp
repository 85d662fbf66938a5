// Test support for the file commands: stand-in file hooks with a tiny text
// format, a session with a scratch folder, and scripted calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "commands/file/file.hpp"
#include "doc/shapes.hpp"
#include "engine/file_hooks.hpp"
#include "engine/session.hpp"
#include "support/file_hooks_scope.hpp"

namespace kavrel::engine::test {

// The stand-in format: one "L" per model-space line, then "|" and what wrote
// it: "w {extension} {ACADVER}" or "as {version} {bin|text}". Reading gives
// a drawing with that many lines and, after "|lim ", the limits given as
// four numbers; text starting "FAIL" is refused.
// "STASH {n}" reads as the n-th drawing a test stashed.
inline std::vector<doc::Drawing>& stashed() {
  static std::vector<doc::Drawing> drawings;
  return drawings;
}
inline std::string stash(doc::Drawing d) {
  stashed().push_back(std::move(d));
  return "STASH " + std::to_string(stashed().size() - 1);
}

inline std::expected<doc::Drawing, std::string> fake_read(std::span<const std::uint8_t> bytes, std::string_view) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with("FAIL")) return std::unexpected(std::string("not a drawing"));
  if (text.starts_with("STASH ")) return stashed().at(std::stoul(std::string(text.substr(6))));
  doc::Drawing d = doc::Drawing::new_imperial();
  const std::string_view lines = text.substr(0, text.find('|'));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != 'L') continue;
    const double y = static_cast<double>(i);
    if (!d.add(doc::Space::model(), doc::Common{}, doc::Line{{0, y, 0}, {1, y, 0}})) return std::unexpected("full");
  }
  if (const auto bar = text.find("|lim "); bar != std::string_view::npos) {
    const std::string rest(text.substr(bar + 5));
    double v[4] = {0, 0, 0, 0};
    const char* at = rest.c_str();
    for (double& x : v) {
      char* end = nullptr;
      x = std::strtod(at, &end);
      at = end;
    }
    d.header.mut().set("LIMMIN", doc::HVal::from_point({v[0], v[1], 0}));
    d.header.mut().set("LIMMAX", doc::HVal::from_point({v[2], v[3], 0}));
  }
  return d;
}

inline std::string fake_lines(const doc::Drawing& d) { return std::string(d.model->size(), 'L'); }

inline std::expected<Bytes, std::string> fake_write(const doc::Drawing& d, std::string_view name) {
  const std::string ext = commands::file::extension(name);
  if (ext == "xyz") return std::unexpected(std::string("no writer for .xyz files"));
  const std::string text = fake_lines(d) + "|w " + ext + " " + d.header->str("ACADVER", "none");
  return Bytes(text.begin(), text.end());
}

inline std::expected<Bytes, std::string> fake_write_as(const doc::Drawing& d, std::string_view, SaveAs options) {
  const std::string text = fake_lines(d) + "|as " + options.version + (options.binary ? " bin" : " text");
  return Bytes(text.begin(), text.end());
}

// The stand-in hooks for as long as the object lives.
struct FakeHooks : ::kavrel::test::FileHooksScope {
  FakeHooks() : FileHooksScope({.read = fake_read, .write = fake_write, .plot = nullptr}, fake_write_as) {}
};

struct FileSession {
  // Before the session, so that the hooks outlive it.
  std::optional<::kavrel::test::FileHooksScope> hooks;
  Session s;
  std::filesystem::path dir;

  FileSession() {
    dir = std::filesystem::temp_directory_path() /
          ("kavrel-file-test-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  ~FileSession() {
    std::error_code ec;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  // The session's file hooks until the end of the test.
  void use_hooks(const IoHooks& io, std::optional<WriteAsHook> write_as = std::nullopt) {
    hooks.reset();
    hooks.emplace(io, write_as);
  }
  void use_fake_hooks() { use_hooks({.read = fake_read, .write = fake_write, .plot = nullptr}, fake_write_as); }

  std::string path(std::string_view name) const { return (dir / name).string(); }

  std::expected<JsonValue, EngineError> call(std::string_view id, const char* params) {
    auto v = parse_json(params);
    EXPECT_TRUE(v.has_value()) << params;
    return s.execute(id, v ? *v : JsonValue(nullptr));
  }
  std::expected<JsonValue, EngineError> call(std::string_view id, const JsonValue& params) {
    return s.execute(id, params);
  }
  std::string refusal(std::string_view id, const JsonValue& params) {
    auto r = call(id, params);
    return r ? std::string("accepted") : r.error().display();
  }
  DocState& doc() { return s.documents[s.active]; }
  void add_lines(int n) {
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(s.add_entity(doc::Line{{0, 0, 0}, {1, static_cast<double>(i), 0}}).has_value());
    }
  }
  static std::string contents(const std::string& path) {
    auto t = read_text_file_limited(path, 1 << 20);
    return t ? *t : std::string("<unreadable>");
  }
  static void write(const std::string& path, std::string_view text) { ASSERT_TRUE(write_file_atomic(path, text)); }
};

inline JsonValue obj(std::initializer_list<JsonMember> members) { return JsonValue(JsonObject(members)); }

}  // namespace kavrel::engine::test
