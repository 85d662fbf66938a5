// Process-wide preferences that belong to the font and autosave services and
// to new-drawing templates, reached by name through the system variables:
// each value sits behind its own lock so other threads may read it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel::engine {

namespace ttf {
// The alternate font for missing fonts (FONTALT); empty for none.
std::string font_alt();
// Trimmed; "." means none; at most the first 255 characters.
void set_font_alt(std::string_view text);
// The fallback font list (FONTFALLBACK) joined with ", ".
std::string fallback_fonts();
// The names in the text, split at "," and ";", trimmed, empty ones dropped.
void set_fallback_fonts(std::string_view text);
}  // namespace ttf

namespace autosave {
inline constexpr std::uint32_t kDefaultSaveTime = 10;
// The autosave interval in minutes (SAVETIME), 0 to 600.
std::uint32_t savetime();
void set_savetime(std::uint32_t minutes);
// The autosave folder (SAVEFILEPATH).
std::string savefilepath();
// Stored trimmed.
void set_savefilepath(std::string_view text);
}  // namespace autosave

namespace templates {
// The default template of new drawings (QNEWTEMPLATE); empty for none.
std::string qnew_template();
// Trimmed; "." means none.
void set_qnew_template(std::string_view text);
}  // namespace templates

}  // namespace kavrel::engine
