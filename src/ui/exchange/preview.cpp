// The Plot Preview dialog: the engine's raster preview of the current plot,
// rendered once per opening or routed request and then drawn from a texture.
#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <memory>
#include <span>

#include "base/json.hpp"
#include "commands/file/file.hpp"
#include "engine/session.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/exchange/exchange.hpp"
#include "ui/exchange/preview_texture.hpp"

namespace kavrel::ui::exchange {

namespace {

// Shows the engine's picture of the plot in a window with Print and Close buttons. Each frame the
// dialog looks up the stored preview and asks for a new one only when none is stored or its
// generation differs from PREVIEW_GEN. Rendering runs the engine request, decodes base64 and then
// the image, and uploads the pixels as a texture; a failure at any step but the upload becomes a
// message shown in the picture's place. Closing drops the stored preview, so the next opening
// renders afresh.
constexpr std::string_view kNoImage = "the preview has no image";

std::string preview_text_field(const JsonValue& reply, std::string_view key) {
  const JsonValue* v = reply.is_object() ? reply.find(key) : nullptr;
  // A missing or non-text field reads as empty, so the caption is still built around it.
  return v != nullptr && v->is_string() ? *v->if_string() : std::string();
}

bool preview_button(const char* label) {
  const bool clicked = ImGui::Button(label);
  control::record_widget(label, "button");
  return clicked;
}

}  // namespace

std::string preview_caption(const JsonValue& reply) {
  std::string caption = preview_text_field(reply, "layout") + " \xC2\xB7 " + preview_text_field(reply, "paper");
  const JsonValue* landscape = reply.is_object() ? reply.find("landscape") : nullptr;
  if (landscape != nullptr && landscape->as_bool() == true) caption += " \xC2\xB7 landscape";
  return caption;
}

std::pair<float, float> shown_size(int width, int height) {
  // Raised to at least 1, which keeps a zero size out of the divisions below.
  const float w = static_cast<float>(std::max(width, 1));
  const float h = static_cast<float>(std::max(height, 1));
  // The tighter side decides: 1600 by 1200 gives factors 0.475 and 0.45, so it is shown at 720 by
  // 540. The 1.0 keeps a 300 by 200 picture at its own size.
  const float s = std::min({760.0f / w, 540.0f / h, 1.0f});
  return {w * s, h * s};
}

std::variant<PreviewImage, std::string> render_preview(CadApp& app) {
  const std::expected<JsonValue, engine::EngineError> reply =
      app.session.execute("preview", JsonObject{{"width", 1600}});
  if (!reply) return reply.error().display();
  const JsonValue* data = reply->is_object() ? reply->find("data") : nullptr;
  if (data == nullptr || !data->is_string()) return std::string(kNoImage);
  const std::optional<std::vector<std::uint8_t>> png = commands::file::base64_decode(*data->if_string());
  if (!png || png->empty()) return std::string(kNoImage);
  int w = 0;
  int h = 0;
  int channels = 0;
  // The final 4 forces RGBA output, which the byte count given to the upload relies on; channels
  // receives the source's own count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(png->data(), static_cast<int>(std::min<std::size_t>(png->size(), INT32_MAX)),
                                          &w, &h, &channels, 4);
  if (pixels == nullptr) {
    const char* why = stbi_failure_reason();
    return std::string(why != nullptr ? why : "the picture could not be decoded");
  }
  // Takes over the pixels at once, so they are freed on every way out from here.
  const std::unique_ptr<stbi_uc, void (*)(void*)> owned(pixels, stbi_image_free);
  PreviewImage image;
  image.width = w;
  image.height = h;
  image.caption = preview_caption(*reply);
  // The sides are widened before multiplying, so the product is not computed in int. A null
  // texture is no error: width and height still size the outlined placeholder.
  image.texture = PreviewTexture::upload(
      std::span<const std::uint8_t>(pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4), w, h);
  return image;
}

void dialog(CadApp& app, bool& open) {
  const std::uint32_t gen = PREVIEW_GEN.load(std::memory_order_relaxed);
  std::optional<Preview> preview = app.temp_store.get<Preview>(kPreviewKey);
  if (!preview || preview->generation != gen) {
    // An error message is stored under the generation as well, so a failing request is not
    // repeated every frame.
    preview = Preview{gen, render_preview(app)};
    app.temp_store.set(kPreviewKey, *preview);
  }

  bool print = false;
  bool close = false;
  if (ImGui::Begin("Plot Preview", &open, ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                                              ImGuiWindowFlags_AlwaysAutoResize)) {
    control::record_window("Plot Preview");
    if (const std::string* error = std::get_if<std::string>(&preview->content)) {
      ImGui::TextUnformatted(error->data(), error->data() + error->size());
      control::record_detail(*error, "label");
    } else {
      const PreviewImage& image = std::get<PreviewImage>(preview->content);
      ImGui::TextUnformatted(image.caption.data(), image.caption.data() + image.caption.size());
      control::record_detail(image.caption, "label");
      const auto [w, h] = shown_size(image.width, image.height);
      if (image.texture) {
        ImGui::Image(image.texture->id(), ImVec2(w, h));
      } else {
        // No GPU here: the sheet's place is kept and outlined.
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // Dummy() moves the cursor on, which is why the corner was read before it.
        ImGui::Dummy(ImVec2(w, h));
        ImGui::GetWindowDrawList()->AddRect(at, ImVec2(at.x + w, at.y + h), ImGui::GetColorU32(ImGuiCol_Border));
      }
      control::record_detail("plot-preview", "image");
    }
    ImGui::Dummy(ImVec2(0, 4));
    print = preview_button("Print...");
    ImGui::SameLine();
    close = preview_button("Close");
  }
  ImGui::End();

  // The title bar's close box clears open through Begin(); Escape, Close and Print end up in the
  // same place. Key repeat is off.
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) || close || print) open = false;
  if (open) return;
  app.temp_store.remove(kPreviewKey);
  // Starts only after the stored preview is removed and open is cleared.
  if (print) app.start("plot");
}

}  // namespace kavrel::ui::exchange
