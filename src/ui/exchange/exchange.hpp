// Export, import, publish and plot preview asked for without parameters: a
// path from the host's file dialog and then the engine request with it, or
// the Plot Preview dialog; and that dialog itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/json_fwd.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::exchange {

// Advanced by every routed preview request; the preview renders again when
// its image is of another number.
extern std::atomic<std::uint32_t> PREVIEW_GEN;

enum class Action : std::uint8_t { Preview, Import, Publish, Export };
// "preview"/"pre", "import"/"imp", "publish", anything else export.
Action action_of(std::string_view name);
// The names the interface-command runner hands here (exact, lower case).
bool is_exchange_name(std::string_view name);

// The stem of the active drawing's path ("Drawing" when there is none).
std::string suggested_base(const CadApp& app);

// Routes a bare request. The file dialog answers on a later frame: the
// result is null once it is asked (the engine request runs, and echoes,
// when a path comes back); without a dialog, the failure message, echoed.
[[nodiscard]] std::expected<JsonValue, std::string> route(CadApp& app, std::string_view name);

class PreviewTexture;

// A rendered preview: the picture (its texture, none without a GPU) with its
// caption, or the message of what went wrong.
struct PreviewImage {
  std::shared_ptr<PreviewTexture> texture;
  std::string caption;
  int width = 0;
  int height = 0;
};
struct Preview {
  std::uint32_t generation = 0;
  std::variant<PreviewImage, std::string> content;
};
// The temporary-store key the dialog keeps its preview under.
inline constexpr std::string_view kPreviewKey = "qz_plot_preview";

// Runs "preview" and decodes its picture.
std::variant<PreviewImage, std::string> render_preview(CadApp& app);
// "{layout} · {paper}", with " · landscape" when the reply says so.
std::string preview_caption(const JsonValue& reply);
// The size the picture is shown at: fitted into 760 × 540, never enlarged.
std::pair<float, float> shown_size(int width, int height);

// One frame of the Plot Preview dialog (dialog name "preview").
void dialog(CadApp& app, bool& open);

}  // namespace kavrel::ui::exchange
