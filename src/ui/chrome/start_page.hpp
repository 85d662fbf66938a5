// The start page: product and version, four actions and an empty Recent area.
#pragma once

#include <string_view>

#include "ui/chrome/rect.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::chrome {

void start_page(CadApp& app, const Rect& area);

}  // namespace kavrel::ui::chrome
