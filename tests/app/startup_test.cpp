// Start-up inputs: the argument walk with the environment port, port texts,
// the settings directory and the vertical-synchronisation switch.
#include "startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/log.hpp"

namespace kavrel::app {
namespace {
namespace KAVREL_UNITY_ID {

// Collects warnings so a test can see which ones were logged.
class Recorder final : public Logger {
 public:
  // Accepts every level and target, so no record is held back before the tests count it.
  bool enabled(LogLevel, std::string_view) const override { return true; }
  // Copies the text, because the record's message need not outlive the call.
  void log(const LogRecord& r) override { lines.emplace_back(r.message); }
  std::vector<std::string> lines;
};

// Sets a variable for one scope; null removes it, which is not the same as setting it to an empty
// text. The destructor unsets the variable and does not bring back an earlier value. Only the
// pointer to the name is kept, so pass a literal.
struct Env {
  explicit Env(const char* name, const char* value) : name_(name) {
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Env() { ::unsetenv(name_); }
  const char* name_;
};

TEST(StartArgs, ArgumentTable) {
  struct Case {
    const char* env_port;  // KAVREL_CONTROL_PORT, or null
    std::vector<const char*> args;
    std::vector<std::string> paths;
    std::optional<std::uint16_t> port;
    bool sample;
    bool version;
    std::size_t warnings;
  } cases[] = {
      {nullptr, {}, {}, {}, false, false, 0},
      {nullptr, {"--sample"}, {}, {}, true, false, 0},
      {nullptr, {"a.dxf", "b.dxf"}, {"a.dxf", "b.dxf"}, {}, false, false, 0},
      {nullptr, {"--sample", "a.dxf", "--control", "7000"}, {"a.dxf"}, 7000, true, false, 0},
      {nullptr, {"--version", "a.dxf"}, {}, {}, false, true, 0},
      {nullptr, {"a.dxf", "-V"}, {"a.dxf"}, {}, false, true, 0},
      // The option as the last argument turns the channel off, silently.
      {"7001", {"--control"}, {}, {}, false, false, 0},
      {"7001", {}, {}, 7001, false, false, 0},
      // --control consumes --version as its (bad) port text.
      {nullptr, {"--control", "--version"}, {}, {}, false, false, 1},
      {nullptr, {"--control", "7000", "--control", "x"}, {}, {}, false, false, 1},
      {"bad", {"--control", "0"}, {}, 0, false, false, 1},
      {"bad", {"-V"}, {}, {}, false, true, 1},  // the environment warning comes first
      // Not valid UTF-8: repaired, not refused.
      {nullptr, {"caf\xe9.dxf"}, {"caf\xef\xbf\xbd.dxf"}, {}, false, false, 0},
  };
  for (const Case& c : cases) {
    // Must come before parse_args, which takes the port from this variable when no --control is
    // given.
    Env port("KAVREL_CONTROL_PORT", c.env_port);
    Recorder rec;
    // The recorder lives for one pass only, so the previous logger has to be put back before the
    // pass ends.
    Logger* before = exchange_logger_for_testing(&rec);
    // The first element is the program's name, as in main. The walk skips it, so it never shows up
    // among the paths.
    std::vector<const char*> argv{"kavrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const StartArgs got = parse_args(argv);
    exchange_logger_for_testing(before);
    const std::string label = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(got.paths, c.paths) << label;
    // The last --control wins even when its text is bad: 7000 followed by x leaves no port and one
    // warning. Port 0 is a value of its own and differs from having no port.
    EXPECT_EQ(got.control_port, c.port) << label;
    EXPECT_EQ(got.sample, c.sample) << label;
    // --version ends the walk: paths before it are kept and later ones are not collected.
    EXPECT_EQ(got.version, c.version) << label;
    EXPECT_EQ(rec.lines.size(), c.warnings) << label;
  }
}

// Help and an unknown option end the walk at their place. With a.dxf before -h the path is kept;
// with a.dxf after --help it is not.
TEST(StartArgs, HelpAndUnknownOptionsStopTheWalk) {
  struct Case {
    std::vector<const char*> args;
    bool help;
    std::optional<std::string> unknown;
    std::vector<std::string> paths;
  } cases[] = {
      {{"--help", "a.dxf"}, true, {}, {}},
      {{"a.dxf", "-h"}, true, {}, {"a.dxf"}},
      {{"--bogus", "a.dxf"}, false, "--bogus", {}},
      {{"-x"}, false, "-x", {}},
      // After "--" a name starting with "-" is a drawing; "-" alone is one too.
      {{"--", "-x.dxf", "--help"}, false, {}, {"-x.dxf", "--help"}},
      {{"-"}, false, {}, {"-"}},
  };
  for (const Case& c : cases) {
    Env port("KAVREL_CONTROL_PORT", nullptr);
    std::vector<const char*> argv{"kavrel"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const StartArgs got = parse_args(argv);
    EXPECT_EQ(got.help, c.help) << c.args.front();
    // The option is handed back as it was typed, so the caller can name it.
    EXPECT_EQ(got.unknown_option, c.unknown) << c.args.front();
    EXPECT_EQ(got.paths, c.paths) << c.args.front();
  }
  EXPECT_TRUE(usage_text().starts_with("Usage: kavrel [OPTION]... [DRAWING]...\n"));
}

TEST(StartArgs, PortTexts) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> port;
  } cases[] = {
      {" +08080 ", 8080}, {"0", 0}, {"65535", 65535}, {"00000000000007", 7}, {"-1", {}}, {"+", {}},
      {"", {}},           {"65536", {}}, {"99999999999999999999", {}}, {"80 80", {}}, {"0x50", {}}, {"++1", {}},
  };
  for (const Case& c : cases) {
    Recorder rec;
    Logger* before = exchange_logger_for_testing(&rec);
    // Spaces around the number, one plus sign and leading zeros are accepted, so " +08080 " gives
    // 8080. The value must fit 16 bits: 65535 passes, while 65536 and the twenty-digit number are
    // refused instead of wrapping round.
    EXPECT_EQ(control_port_from("--control", std::string(c.text)), c.port) << c.text;
    exchange_logger_for_testing(before);
    if (c.port) {
      // A good port logs nothing, and a bad one logs exactly one line that starts with the name of
      // its source.
      EXPECT_TRUE(rec.lines.empty()) << c.text;
    } else {
      ASSERT_EQ(rec.lines.size(), 1u) << c.text;
      EXPECT_EQ(rec.lines[0], std::string("--control: \"") + c.text +
                                  "\" is not a port number; the control channel is off");
    }
  }
  Recorder rec;
  Logger* before = exchange_logger_for_testing(&rec);
  EXPECT_EQ(control_port_from("KAVREL_CONTROL_PORT", std::string("a\"b\n")), std::nullopt);
  EXPECT_EQ(control_port_from("KAVREL_CONTROL_PORT", std::nullopt), std::nullopt);
  exchange_logger_for_testing(before);
  ASSERT_EQ(rec.lines.size(), 1u);  // the absent value says nothing
  // Quotes and newlines in the text are escaped, so a strange value still makes a single log line.
  EXPECT_EQ(rec.lines[0], "KAVREL_CONTROL_PORT: \"a\\\"b\\n\" is not a port number; the control channel is off");
}

TEST(StartArgs, SettingsDirectory) {
  struct Case {
    const char* config;
    const char* xdg;
    const char* home;
    std::optional<std::string> want;
  } cases[] = {
      {"/c", "/x", "/h", "/c"},
      {"", "/x", "/h", "/x/kavrel"},
      {nullptr, "relative", "/h", "/h/.config/kavrel"},  // XDG ignores relative folders
      {nullptr, nullptr, "/h", "/h/.config/kavrel"},
      {nullptr, "", "", {}},
      {nullptr, nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    // The three are tried in this order. KAVREL_CONFIG_DIR is used as it is, while XDG_CONFIG_HOME
    // gets kavrel added and HOME gets .config/kavrel. An empty value counts as unset, and with
    // none left there is no directory.
    Env a("KAVREL_CONFIG_DIR", c.config), b("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    const auto got = config_dir();
    EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.want);
  }
}

TEST(StartArgs, VsyncSwitch) {
  using P = PresentMode;
  // Blanks and case are ignored. Only a known word for off turns synchronisation off; an unknown
  // word, an empty text and an unset variable leave it on.
  const std::pair<std::optional<std::string>, P> cases[] = {
      {std::nullopt, P::AutoVsync}, {" TRUE ", P::AutoVsync}, {"on", P::AutoVsync},   {"off", P::AutoNoVsync},
      {" 0", P::AutoNoVsync},       {"False", P::AutoNoVsync}, {"No", P::AutoNoVsync}, {"maybe", P::AutoVsync},
      {"", P::AutoVsync},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(surface_config(text), want) << text.value_or("(unset)");
}

TEST(StartArgs, VersionLine) {
  const std::string v = version_line();
  ASSERT_TRUE(v.starts_with("kavrel 0.5.0 (")) << v;
  // Checked with ASSERT first, so the substr below stays in range. The text up to the opening
  // bracket is 14 characters, then come 40 lower-case hexadecimal digits and one last character.
  ASSERT_EQ(v.size(), std::string("kavrel 0.5.0 ()").size() + 40);
  for (char c : v.substr(14, 40)) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << v;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::app
