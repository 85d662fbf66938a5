// The file hooks the engine reaches drawing files through, and the file
// dialogs' filter lists and providers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/app/cad_app.hpp"
#include "ui/platform/file_dialog.hpp"

namespace kavrel::app {

// Fills the engine's file hook slots that are still empty.
void install_io();

// "Drawings (DWG, DXF)" then "All files".
std::vector<ui::DialogFilter> open_filters();
// The save filters, the one whose extension ends the (ASCII-lower-cased)
// suggested name first, the others in their usual order.
std::vector<ui::DialogFilter> filters_for_save(std::string_view suggested_name);

// The open and save providers with the platform's dialog.
ui::FileDialogProviders services();

}  // namespace kavrel::app
