// The desktop's light or dark preference, followed without blocking the
// interface thread: a watcher thread asks the desktop portal once and then
// sleeps until the portal says the preference changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kavrel::ui::theme {

// The portal's appearance colour-scheme value: 1 prefers dark, 2 prefers
// light; 0 (no preference) and anything else is none.
std::optional<bool> scheme_dark(std::uint32_t value);

// A GTK 3 settings file's text: dark when it asks for the dark variant or
// names a dark theme, light when it names another theme, else none.
std::optional<bool> gtk_settings_dark(std::string_view ini);

// The session bus's address from the environment, when there is one.
std::optional<std::string> session_bus_address();

class SystemScheme {
 public:
  // Watches the portal on the bus at `bus_address` (none: reads the GTK
  // settings once instead). `changed` runs on the watcher thread each time
  // the preference it reports changes, the first answer included.
  SystemScheme(std::optional<std::string> bus_address, std::function<void()> changed);
  ~SystemScheme();  // stops the watcher and joins it
  SystemScheme(const SystemScheme&) = delete;
  SystemScheme& operator=(const SystemScheme&) = delete;

  // True for dark, false for light, none while nothing is known.
  std::optional<bool> dark() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace kavrel::ui::theme
