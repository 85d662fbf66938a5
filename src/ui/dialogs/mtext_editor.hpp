// The Text Editor: a window with a multi-line field and a toolbar of MTEXT
// formatting codes, shown while MTEXT asks for its text. It feeds the
// waiting command as if the text had been typed and never edits the
// drawing itself; a refused text stays in the editor with the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel::doc {
struct Drawing;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::managers {
class TempStore;
}

namespace kavrel::ui::dialogs {

// The refusal shown under the field, kept with the buffer.
inline constexpr std::string_view kTextEditorError = "mtext_editor_error";
// The finished text MTEXT already holds after it refused to end: a second OK
// with the same text only asks it to end again.
inline constexpr std::string_view kTextEditorSent = "mtext_editor_sent";

enum class ListForm : std::uint8_t { Bulleted, Numbered };

// Every line (an empty last one included) prefixed with a bullet or its
// number and a tab, behind MTEXT's hanging-indent paragraph code.
std::string as_list(std::string_view text, ListForm form);

// TEXTSIZE as a number (a text value trimmed and read), else 0.2.
double editor_text_height(const doc::Drawing* drawing);

// The buffer with every line feed turned into MTEXT's paragraph code.
std::string finished_text(std::string_view buffer);

// Drops the buffer, the refusal and the sent mark.
void forget_text_editor(managers::TempStore& store);

// One frame of the editor; the dialog host calls it while MTEXT asks for
// its text.
void mtext_editor(CadApp& app);

}  // namespace kavrel::ui::dialogs
