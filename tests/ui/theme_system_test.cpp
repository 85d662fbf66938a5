// Following the desktop's light or dark preference: a private session bus
// with a stand-in portal answers the first question and later announces
// changes; without a portal the GTK settings file decides.
#include "ui/theme/system.hpp"

#include <dbus/dbus.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace kavrel::ui::theme {
namespace {
namespace KAVREL_UNITY_ID {

namespace fs = std::filesystem;

// Runs a SystemScheme against a real bus daemon, so the watcher meets genuine D-Bus traffic
// without touching the desktop's own session. PrivateBus starts the daemon and yields its address,
// FakePortal claims the portal name there and answers from its own thread, and reports polls the
// watcher until it shows the expected value. Order matters: the portal must own its name before a
// SystemScheme is created, and the objects unwind in reverse, watcher first and daemon last. Bus
// setup failures are not thrown; they leave an empty address or an unstarted thread, which the
// tests assert on. The last test needs no bus and checks the two parsing functions directly.
fs::path fresh_dir(const std::string& name) {
  // The process id keeps test processes running side by side apart; leftovers under a reused id
  // are removed before the directory is made anew.
  const fs::path dir = fs::temp_directory_path() / ("kavrel-scheme-" + name + "-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A session bus of the test's own, with nothing on it that starts on demand.
struct PrivateBus {
  std::string address;
  pid_t pid = 0;
  // The socket lives inside the test's directory. If the daemon cannot be run, nothing is printed,
  // so address stays empty and pid stays 0.
  explicit PrivateBus(const fs::path& dir) {
    std::ofstream(dir / "bus.conf") << "<busconfig><type>session</type><listen>unix:dir=" << dir.string()
                                    << "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                       "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string cmd =
        "dbus-daemon --config-file=" + (dir / "bus.conf").string() + " --fork --print-address=1 --print-pid=1";
    // With --fork the daemon goes on in the background while the launching command ends, so pclose
    // does not wait for the bus to finish.
    FILE* out = ::popen(cmd.c_str(), "r");
    if (!out) return;
    char line[512];
    // The address is copied out first because the next fgets reuses the same buffer for the pid.
    if (std::fgets(line, sizeof line, out)) address = std::string(line, std::strcspn(line, "\n"));
    if (std::fgets(line, sizeof line, out)) pid = static_cast<pid_t>(std::atoi(line));
    ::pclose(out);
  }
  ~PrivateBus() {
    // The guard matters: kill with pid 0 would send SIGTERM to the test's whole process group.
    if (pid > 0) ::kill(pid, SIGTERM);
  }
};

// The desktop portal's Settings interface, serving one colour scheme.
struct FakePortal {
  DBusConnection* conn = nullptr;
  std::atomic<std::uint32_t> scheme;
  std::atomic<bool> stop{false};
  std::thread serve;

  FakePortal(const std::string& address, std::uint32_t value) : scheme(value) {
    // The connection is used from both the serving thread and the test thread, so libdbus must
    // have its locks set up before it is opened.
    dbus_threads_init_default();
    DBusError err;
    dbus_error_init(&err);
    // A private connection is not shared with other users of libdbus in the process, and only such
    // a connection may be closed explicitly, as the destructor does.
    conn = dbus_connection_open_private(address.c_str(), &err);
    // Returning here leaves serve unstarted, so a test can detect the failure through joinable().
    if (!conn || !dbus_bus_register(conn, &err)) return;
    // The name is claimed before the thread starts. A question arriving in between waits on the
    // connection until the loop reads it.
    dbus_bus_request_name(conn, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err);
    dbus_error_free(&err);
    serve = std::thread([this] {
      // The 20 ms timeout bounds how long a stop request goes unnoticed. The call also returns
      // false once the connection is lost, which ends the loop.
      while (!stop && dbus_connection_read_write(conn, 20)) {
        // One read may bring in several messages, so the queue is drained before waiting again.
        while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
          // The requested namespace and key are not looked at: any Read gets the scheme value, and
          // other messages are dropped without an answer.
          if (dbus_message_is_method_call(msg, "org.freedesktop.portal.Settings", "Read")) reply(msg);
          dbus_message_unref(msg);
        }
      }
    });
  }
  ~FakePortal() {
    // The thread must be joined before the connection is closed, since it reads from conn until it
    // sees stop.
    stop = true;
    if (serve.joinable()) serve.join();
    if (conn) {
      dbus_connection_close(conn);
      dbus_connection_unref(conn);
    }
  }
  // The Read answer: the value inside two variants, as the portal gives it.
  void reply(DBusMessage* call) {
    DBusMessage* r = dbus_message_new_method_return(call);
    DBusMessageIter it, outer, inner;
    dbus_message_iter_init_append(r, &it);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "v", &outer);
    dbus_message_iter_open_container(&outer, DBUS_TYPE_VARIANT, "u", &inner);
    // append_basic reads through a pointer to a plain value, so the atomic is loaded into a local
    // first.
    const dbus_uint32_t v = scheme;
    dbus_message_iter_append_basic(&inner, DBUS_TYPE_UINT32, &v);
    dbus_message_iter_close_container(&outer, &inner);
    dbus_message_iter_close_container(&it, &outer);
    dbus_connection_send(conn, r, nullptr);
    dbus_message_unref(r);
  }
  // Called on the test thread. Unlike the Read answer, the value sits in a single variant, and
  // scheme is left alone, so a later Read would still give the constructor's value.
  void announce(const char* ns, const char* key, dbus_uint32_t v) {
    DBusMessage* s = dbus_message_new_signal("/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                             "SettingChanged");
    DBusMessageIter it, var;
    dbus_message_iter_init_append(s, &it);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &ns);
    dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &key);
    dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "u", &var);
    dbus_message_iter_append_basic(&var, DBUS_TYPE_UINT32, &v);
    dbus_message_iter_close_container(&it, &var);
    dbus_connection_send(conn, s, nullptr);
    // Sending only queues the signal; the flush writes it out now instead of leaving it to the
    // serving thread.
    dbus_connection_flush(conn);
    dbus_message_unref(s);
  }
};

// Waits up to five seconds for the watcher to report `want`.
bool reports(const SystemScheme& s, std::optional<bool> want) {
  for (int i = 0; i < 500; ++i) {
    // A value that already matches returns at once, so a step proves a change only if it expects
    // something other than the step before.
    if (s.dark() == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The environment variable set for one test and put back after it.
struct EnvFor {
  std::string name;
  std::optional<std::string> was;
  EnvFor(std::string n, const std::string& value) : name(std::move(n)) {
    // Unset and empty are kept apart: only a variable that existed is restored, otherwise it is
    // removed again.
    if (const char* v = std::getenv(name.c_str())) was = v;
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ~EnvFor() {
    if (was) {
      ::setenv(name.c_str(), was->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
};

TEST(SystemScheme, FollowsThePortalAndItsChanges) {
  const fs::path dir = fresh_dir("portal");
  PrivateBus bus(dir);
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon is missing: tools/setup installs it";
  FakePortal portal(bus.address, 1);
  ASSERT_TRUE(portal.serve.joinable());
  // Declared outside the inner scope so that it outlives the watcher whose callback increments it.
  std::atomic<int> wakes{0};
  {
    SystemScheme scheme(bus.address, [&] { ++wakes; });
    ASSERT_TRUE(reports(scheme, true));
    EXPECT_EQ(wakes, 1);
    portal.announce("org.freedesktop.appearance", "color-scheme", 2);
    ASSERT_TRUE(reports(scheme, false));
    EXPECT_EQ(wakes, 2);
    // Another setting changes nothing; no preference is none (dark for the frame).
    portal.announce("org.freedesktop.appearance", "accent-color", 1);
    // Signals from one sender arrive in order, so once this one shows, the accent one has been
    // handled too. Had its value 1 been taken as a scheme, wakes would reach 4 instead of 3.
    portal.announce("org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(reports(scheme, std::nullopt));
    EXPECT_EQ(wakes, 3);
  }  // stops at once although the watcher sleeps with no timeout
  fs::remove_all(dir);
}

TEST(SystemScheme, WithoutAPortalTheGtkSettingsDecide) {
  const fs::path dir = fresh_dir("gtk");
  PrivateBus bus(dir);
  ASSERT_FALSE(bus.address.empty()) << "dbus-daemon is missing: tools/setup installs it";
  fs::create_directories(dir / "gtk-3.0");
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // watcher starts.
  std::ofstream(dir / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-theme-name=Adwaita\n";
  EnvFor config("XDG_CONFIG_HOME", dir.string());
  {
    // The bus is reachable but nobody owns the portal name, so the answer comes from the theme
    // name Adwaita, which is light.
    SystemScheme scheme(bus.address, nullptr);
    EXPECT_TRUE(reports(scheme, false));
  }
  std::ofstream(dir / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-application-prefer-dark-theme=1\n";
  // Without any bus address the rewritten file still decides, now through the prefer-dark flag.
  SystemScheme no_bus(std::nullopt, nullptr);
  EXPECT_TRUE(reports(no_bus, true));
  fs::remove_all(dir);
}

TEST(SystemScheme, GtkSettingsText) {
  struct Case {
    const char* ini;
    std::optional<bool> dark;
  };
  // Either sign of dark is enough: in the second case the flag is 0, yet the name Adwaita-dark
  // gives true. That case also has no section header and has spaces around the equals sign. Text
  // with neither key gives no answer rather than light.
  for (const Case& c : {Case{"[Settings]\ngtk-application-prefer-dark-theme=true\n", true},
                        Case{"gtk-application-prefer-dark-theme = 0\ngtk-theme-name=Adwaita-dark\n", true},
                        Case{"gtk-theme-name=Breeze\n", false}, Case{"gtk-application-prefer-dark-theme=false", false},
                        Case{"[Settings]\ngtk-font-name=Cantarell 11\n", std::nullopt}, Case{"", std::nullopt}}) {
    EXPECT_EQ(gtk_settings_dark(c.ini), c.dark) << c.ini;
  }
  EXPECT_EQ(scheme_dark(1), true);
  EXPECT_EQ(scheme_dark(2), false);
  EXPECT_EQ(scheme_dark(0), std::nullopt);
  // A number outside the known ones counts as no preference.
  EXPECT_EQ(scheme_dark(7), std::nullopt);
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::ui::theme
