// Three small dialogs that pick one item and act on it at once: the Command
// Reference (start a command), Blocks (insert a block) and Interface Language.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::doc {
class Drawing;
}

namespace kavrel::engine {
struct CommandSpec;
}

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::dialogs {

// Where the Command Reference keeps its filter text.
inline constexpr std::string_view kCommandFilterKey = "Command Reference/cmdfilter";

// True when the row passes the filter: its lower-cased text in the id, the
// English label (ASCII letters lower-cased) or the translated label
// (lower-cased), an empty filter passing every row.
bool command_passes(const engine::CommandSpec& row, std::string_view filter);
// The name the Command Reference lists a row under: its id, or for a dotted
// scripting form (zoom.extents, layerstate.save) the first alias a user
// types instead; none for a dotted form without one, which is not listed.
std::optional<std::string_view> reference_name(const engine::CommandSpec& row);
// Upper-cases ASCII letters only.
std::string ascii_upper(std::string_view text);
// The block table's names in byte order, those beginning with "*" left out.
std::vector<std::string> block_names(const doc::Drawing& drawing);

struct LanguageChoice {
  std::string_view text;  // the first passes through the translation
  std::string_view code;
};
std::span<const LanguageChoice> language_choices();
// The entry text shown for a preference code (translated for "auto").
std::string language_text(std::string_view code);

void commands(CadApp& app, bool& open);
void blocks(CadApp& app, bool& open);
void language(CadApp& app, bool& open);
// "New from Template": the program's imperial and metric starting points,
// the default template (QNEWTEMPLATE) when one is set, and a template file
// chosen in the open-file dialog.
void templates(CadApp& app, bool& open);

}  // namespace kavrel::ui::dialogs
