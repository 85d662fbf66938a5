// The Layers panel of the dock: layer tools, the current-layer box with its
// drop-down, the layer-state box and the optional list of every layer with
// its on, freeze and lock buttons. Read afresh from the drawing every frame.
#pragma once

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::palettes {

// Draws the panel body into the current area and sends what was clicked:
// a tool at once, then make-current, then one flag change.
void layers_section(CadApp& app);

}  // namespace kavrel::ui::palettes
