// The desktop preference watcher: the portal's Settings interface over the
// session bus (one call, then its change signal), else the GTK settings file.
#include "ui/theme/system.hpp"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/utf8.hpp"

namespace kavrel::ui::theme {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

}  // namespace

struct SystemScheme::State {
  // -1: none, 0: light, 1: dark.
  std::atomic<int> dark{-1};
  std::function<void()> changed;
  int stop_read = -1, stop_write = -1;

  void report(std::optional<bool> now) {
    const int v = now ? (*now ? 1 : 0) : -1;
    if (dark.exchange(v) != v && changed) changed();
  }
};

std::optional<bool> scheme_dark(std::uint32_t value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::optional<bool> gtk_settings_dark(std::string_view ini) {
  std::optional<bool> prefer_dark;
  std::optional<std::string> theme_name;
  while (!ini.empty()) {
    const std::size_t nl = ini.find('\n');
    std::string_view line = ini.substr(0, nl);
    ini = nl == std::string_view::npos ? std::string_view() : ini.substr(nl + 1);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = trim_white_space(line.substr(0, eq));
    const std::string_view value = trim_white_space(line.substr(eq + 1));
    if (key == "gtk-application-prefer-dark-theme") {
      prefer_dark = ascii_iequals(value, "true") || value == "1";
    } else if (key == "gtk-theme-name") {
      theme_name = ascii_lowercase(value);
    }
  }
  if (prefer_dark && *prefer_dark) return true;
  if (theme_name) return theme_name->find("dark") != std::string::npos;
  return prefer_dark ? std::optional(false) : std::nullopt;
}

std::optional<std::string> session_bus_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return std::string(a);
  // Without the variable, the bus of a systemd user session sits at a fixed
  // place; libdbus would otherwise try to launch a bus of its own.
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    std::error_code ec;
    const std::filesystem::path bus = std::filesystem::path(run) / "bus";
    if (std::filesystem::is_socket(bus, ec)) return "unix:path=" + bus.string();
  }
  return std::nullopt;
}

namespace {

// The number inside a reply's nested variants (the portal's Read wraps the
// value twice, ReadOne once).
std::optional<std::uint32_t> variant_u32(DBusMessageIter* it) {
  for (int depth = 0; depth < 4; ++depth) {
    const int type = dbus_message_iter_get_arg_type(it);
    if (type == DBUS_TYPE_UINT32) {
      dbus_uint32_t v = 0;
      dbus_message_iter_get_basic(it, &v);
      return v;
    }
    if (type != DBUS_TYPE_VARIANT) return std::nullopt;
    DBusMessageIter inner;
    dbus_message_iter_recurse(it, &inner);
    *it = inner;
  }
  return std::nullopt;
}

// Sends the portal's Read of the colour scheme; its answer comes in as a
// message like the signals. Zero when it could not be sent.
dbus_uint32_t ask_scheme(DBusConnection* conn) {
  DBusMessage* call = dbus_message_new_method_call(kPortal, kPortalPath, kSettings, "Read");
  if (!call) return 0;
  const char* ns = kNamespace;
  const char* key = kKey;
  dbus_uint32_t serial = 0;
  if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &ns, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID) ||
      !dbus_connection_send(conn, call, &serial)) {
    serial = 0;
  }
  dbus_message_unref(call);
  return serial;
}

// The preference in the answer to the Read with this serial, when `msg` is it.
std::optional<std::optional<bool>> answered_scheme(DBusMessage* msg, dbus_uint32_t serial) {
  if (serial == 0 || dbus_message_get_reply_serial(msg) != serial) return std::nullopt;
  // An error (no portal, no such setting) answers with no preference.
  if (dbus_message_get_type(msg) != DBUS_MESSAGE_TYPE_METHOD_RETURN) {
    return std::optional<std::optional<bool>>(std::in_place, std::nullopt);
  }
  DBusMessageIter it;
  std::optional<bool> out;
  if (dbus_message_iter_init(msg, &it)) {
    if (const std::optional<std::uint32_t> v = variant_u32(&it)) out = scheme_dark(*v);
  }
  return std::optional<std::optional<bool>>(out);
}

// The new preference a SettingChanged signal carries, when it is ours.
std::optional<std::optional<bool>> changed_scheme(DBusMessage* msg) {
  if (!dbus_message_is_signal(msg, kSettings, "SettingChanged")) return std::nullopt;
  DBusMessageIter it;
  if (!dbus_message_iter_init(msg, &it)) return std::nullopt;
  const char* texts[2] = {nullptr, nullptr};
  for (const char*& text : texts) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRING) return std::nullopt;
    dbus_message_iter_get_basic(&it, &text);
    if (!dbus_message_iter_next(&it)) return std::nullopt;
  }
  if (std::string_view(texts[0]) != kNamespace || std::string_view(texts[1]) != kKey) return std::nullopt;
  const std::optional<std::uint32_t> v = variant_u32(&it);
  return std::optional<std::optional<bool>>(v ? scheme_dark(*v) : std::nullopt);
}

std::optional<bool> gtk_file_dark() {
  std::filesystem::path dir;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) {
    dir = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    dir = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  const auto text = read_text_file_limited(dir / "gtk-3.0" / "settings.ini", 1u << 16);
  if (!text) return std::nullopt;
  return gtk_settings_dark(*text);
}

// Asks the portal, then waits for its change signal or the stop pipe. No
// timer: the thread sleeps in poll until one of them has something.
void watch(SystemScheme::State& st, const std::string& address) {
  DBusError err;
  dbus_error_init(&err);
  DBusConnection* conn = dbus_connection_open_private(address.c_str(), &err);
  if (!conn || !dbus_bus_register(conn, &err)) {
    dbus_error_free(&err);
    if (conn) {
      dbus_connection_close(conn);
      dbus_connection_unref(conn);
    }
    st.report(gtk_file_dark());
    return;
  }
  dbus_connection_set_exit_on_disconnect(conn, FALSE);
  // Without an error to fill, the match is sent without waiting for the bus.
  const std::string rule = std::string("type='signal',interface='") + kSettings +
                           "',member='SettingChanged',arg0='" + kNamespace + "',arg1='" + kKey + "'";
  dbus_bus_add_match(conn, rule.c_str(), nullptr);
  dbus_uint32_t asked = ask_scheme(conn);
  if (asked == 0) st.report(gtk_file_dark());
  int fd = -1;
  while (dbus_connection_get_unix_fd(conn, &fd)) {
    while (DBusMessage* msg = dbus_connection_pop_message(conn)) {
      if (const std::optional<std::optional<bool>> first = answered_scheme(msg, asked)) {
        asked = 0;
        // No portal, or one without the setting: the GTK settings.
        st.report(*first ? *first : gtk_file_dark());
      } else if (const std::optional<std::optional<bool>> now = changed_scheme(msg)) {
        st.report(*now);
      }
      dbus_message_unref(msg);
    }
    if (!dbus_connection_get_is_connected(conn)) break;
    dbus_connection_flush(conn);
    pollfd fds[2] = {{fd, POLLIN, 0}, {st.stop_read, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    if (fds[1].revents) break;
    if (!dbus_connection_read_write(conn, 0)) break;
  }
  dbus_connection_close(conn);
  dbus_connection_unref(conn);
}

}  // namespace

SystemScheme::SystemScheme(std::optional<std::string> bus_address, std::function<void()> changed)
    : state_(std::make_shared<State>()) {
  state_->changed = std::move(changed);
  int fds[2] = {-1, -1};
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  state_->stop_read = fds[0];
  state_->stop_write = fds[1];
  // The interface may also use the bus through the window library.
  dbus_threads_init_default();
  thread_ = std::thread([st = state_, address = std::move(bus_address)] {
    if (!address) {
      st->report(gtk_file_dark());
      return;
    }
    watch(*st, *address);
  });
}

SystemScheme::~SystemScheme() {
  if (state_->stop_write >= 0) {
    const char byte = 1;
    (void)!::write(state_->stop_write, &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  if (state_->stop_read >= 0) ::close(state_->stop_read);
  if (state_->stop_write >= 0) ::close(state_->stop_write);
}

std::optional<bool> SystemScheme::dark() const {
  const int v = state_->dark.load();
  if (v < 0) return std::nullopt;
  return v == 1;
}

}  // namespace kavrel::ui::theme
