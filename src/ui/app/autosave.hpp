// The interface side of autosave: the stored autosave preferences (the
// key-value entry "kavrel.autosave") and the recovery window that offers the
// drawings an earlier run left behind when it did not end normally.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/autosave/native.hpp"

namespace kavrel::ui {

class CadApp;

namespace autosave {

// The autosave files offered for recovery, oldest first.
using Recovery = std::vector<engine::autosave::native::Recoverable>;

inline constexpr std::string_view kStorageKey = "kavrel.autosave";

// Applies a stored {"saveFilePath", "savetime"} text to the engine's autosave
// folder and interval; what cannot be read is ignored member by member.
void load_prefs(std::string_view text);
// The engine's current folder and interval as that text, compact.
std::string prefs_json();

// "YYYY-MM-DD hh:mm" of a time in seconds since the Unix epoch, in UTC.
std::string utc_minutes(std::uint64_t seconds);
// Whole KB, rounded up.
std::uint64_t kilobytes(std::uint64_t bytes) noexcept;

// While the application's recovery list is not empty: the modal window with
// Open, Discard and Later.
void show(CadApp& app);

}  // namespace autosave
}  // namespace kavrel::ui
