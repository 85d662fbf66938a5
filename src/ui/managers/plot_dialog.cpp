// The Plot dialog: a layout or model space plotted to a PDF file with a
// working copy of its page setup; only "Apply to Layout" changes the drawing.
//
// plot_dialog: state (kept, or fresh after PLOT/PRINT) ─► window (target,
// rows, sketch, buttons) ─► store state ─► Cancel / OK: save dialog for a
// path (a later frame; the dialog waits unseen under the save window, and a
// Cancel there or a dialog closed meanwhile plots nothing) ─► "plot" ─► echo
// ─► pending "pagesetup" sent
#include "ui/managers/plot_dialog.hpp"

#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "commands/file/file.hpp"
#include "doc/drawing.hpp"
#include "engine/session.hpp"
#include "render/paper.hpp"
#include "ui/app/cad_app.hpp"
#include "ui/control/widgets.hpp"
#include "ui/dialogs/controls.hpp"
#include "ui/exchange/preview_texture.hpp"
#include "ui/managers/managers.hpp"
#include "ui/managers/page_rows.hpp"

namespace kavrel::ui::managers {

namespace {

constexpr std::string_view kPlotStateKey = "plot_state";
// The opening (its PLOT_GEN) whose OK is asking the save window for a path.
constexpr std::string_view kPlotAskingKey = "plot_asking";

// A command held back until the window is finished; plot_dialog runs it as its last step.
struct PlotRequest {
  std::string name;
  JsonValue args;
};

bool plot_button(const char* label) {
  const bool clicked = ImGui::Button(label);
  control::record_widget(label, "button");
  return clicked;
}

// JSON has no form for infinity or NaN, so such a value is sent as null.
JsonValue finite_or_null(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }

// Runs "plot" and says where it went; true on success.
bool run_plot(CadApp& app, const std::string& layout, const JsonObject& args) {
  // A failed command returns false, and both callers then leave the dialog open. On success the
  // message depends on the reply: a path if it has one, else the byte count.
  const std::expected<JsonValue, std::string> reply = app.run("plot", JsonValue(args));
  if (!reply) return false;
  const JsonValue* path = reply->find("path");
  if (path != nullptr && path->is_string()) {
    app.session.echo("Plotted " + layout + " to " + *path->if_string());
    return true;
  }
  const JsonValue* bytes = reply->find("bytes");
  app.session.echo("Plotted " + layout + " (" + (bytes != nullptr ? to_json(*bytes) : std::string("null")) +
                   " bytes of PDF; there is no file dialog here)");
  return true;
}

// The preview request for the thumbnail: the settings the sheet shows.
JsonObject thumbnail_args(const PlotState& state) {
  const doc::PageSetup& page = state.page;
  JsonObject args;
  args.set("layout", JsonValue(state.layout));
  args.set("landscape", JsonValue(page.landscape));
  args.set("fit", JsonValue(page.scale_to_fit));
  args.set("lineweights", JsonValue(page.lineweights));
  if (render::paper::paper_size(page.paper)) args.set("paper", JsonValue(page.paper));
  if (!page.scale_to_fit && std::isfinite(page.scale) && page.scale > 0) args.set("scale", JsonValue(page.scale));
  constexpr int kThumbnailPx = 240;
  args.set("width", JsonValue(kThumbnailPx));
  return args;
}

// Runs the preview command, decodes its base64 PNG and uploads the pixels as a texture. Each
// failure returns early with just the key filled in; thumbnail_for stores that result as well, so
// a failing preview is not tried again every frame.
PlotThumbnail render_thumbnail(CadApp& app, std::string key, const JsonObject& args) {
  PlotThumbnail out;
  out.key = std::move(key);
  const std::expected<JsonValue, engine::EngineError> reply = app.session.execute("preview", JsonValue(args));
  const JsonValue* data = reply && reply->is_object() ? reply->find("data") : nullptr;
  if (data == nullptr || !data->is_string()) return out;
  const std::optional<std::vector<std::uint8_t>> png = commands::file::base64_decode(*data->if_string());
  // The upper bound keeps the length within the int that the PNG reader takes below.
  if (!png || png->empty() || png->size() > INT32_MAX) return out;
  int w = 0;
  int h = 0;
  int channels = 0;
  // The final 4 makes the reader return four bytes per pixel whatever the file holds, which the
  // size of the span below relies on.
  stbi_uc* pixels = stbi_load_from_memory(png->data(), static_cast<int>(png->size()), &w, &h, &channels, 4);
  if (pixels == nullptr) return out;
  // Frees the pixels on leaving the function; the span only borrows them, so the upload has to
  // happen before that.
  const std::unique_ptr<stbi_uc, void (*)(void*)> owned(pixels, stbi_image_free);
  const std::span<const std::uint8_t> rgba(pixels, static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // Counts pixels that are not pure white, with alpha ignored. plot_dialog records the thumbnail
  // as an image only when the count is above zero, so a blank sheet is not recorded.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    if (rgba[i] != 255 || rgba[i + 1] != 255 || rgba[i + 2] != 255) ++out.inked;
  }
  out.width = w;
  out.height = h;
  out.texture = exchange::PreviewTexture::upload(rgba, w, h);
  return out;
}

// The thumbnail for this frame's settings, rendered again only when they or
// the drawing changed.
PlotThumbnail thumbnail_for(CadApp& app, const PlotState& state) {
  const JsonObject args = thumbnail_args(state);
  const engine::DocState* doc = app.session.state();
  // The request text, an @ and the document revision; with no document the revision counts as 0.
  const std::string key = to_json(JsonValue(args)) + "@" + std::to_string(doc != nullptr ? doc->revision : 0);
  std::optional<PlotThumbnail> kept = temp<PlotThumbnail>(app.temp_store, kPlotThumbnailKey);
  if (kept && kept->key == key) return *kept;
  PlotThumbnail fresh = render_thumbnail(app, key, args);
  set_temp(app.temp_store, kPlotThumbnailKey, fresh);
  return fresh;
}

}  // namespace

// Keeps the stored state only if it belongs to this opening of the dialog and its layout still
// exists. Otherwise it builds a new one: the current layout or Model, a window from the model
// extents, and the page from plot_page.
PlotState plot_state_for(const engine::Session& session, const std::optional<PlotState>& stored, std::uint32_t gen,
                         std::span<const std::string> layouts) {
  if (stored && stored->generation == gen &&
      std::find(layouts.begin(), layouts.end(), stored->layout) != layouts.end()) {
    return *stored;
  }
  PlotState state;
  state.generation = gen;
  state.layout = session.layout_space().value_or("Model");
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return state;
  const geom::Bounds2 ext = d->extents(doc::Space::model());
  if (ext.is_valid()) {
    state.window = {ext.min.x, ext.min.y, ext.max.x, ext.max.y};
  } else {
    state.window = {0, 0, 12, 9};
  }
  state.page = plot_page(*d, state.layout);
  return state;
}

// Translates the working copy into arguments of the plot command. Orientation, fit and lineweights
// go with each request, while area, scale and window are sent for model space only.
JsonObject plot_args(const PlotState& state) {
  const bool model = state.layout == "Model";
  const doc::PageSetup& page = state.page;
  JsonObject args;
  args.set("layout", JsonValue(state.layout));
  args.set("landscape", JsonValue(page.landscape));
  args.set("fit", JsonValue(page.scale_to_fit));
  args.set("lineweights", JsonValue(page.lineweights));
  // A known paper goes by name; anything else is described by its own width and height, as stored
  // and not swapped for landscape.
  if (render::paper::paper_size(page.paper)) {
    args.set("paper", JsonValue(page.paper));
  } else {
    args.set("width", finite_or_null(page.width_mm));
    args.set("height", finite_or_null(page.height_mm));
  }
  if (model) {
    args.set("plotArea", JsonValue(page.plot_area));
    if (!page.scale_to_fit) args.set("scale", finite_or_null(page.scale));
    if (page.plot_area == "window") {
      // Sent as two corner pairs: a window of 0, 0, 12, 9 becomes [[0,0],[12,9]].
      const auto& w = state.window;
      args.set("window", JsonValue(JsonArray{JsonValue(JsonArray{finite_or_null(w[0]), finite_or_null(w[1])}),
                                             JsonValue(JsonArray{finite_or_null(w[2]), finite_or_null(w[3])})}));
    }
  }
  return args;
}

// Replaces slashes, backslashes and ASCII control characters with underscores, so a layout named
// A/B cannot turn into a folder.
std::string safe_file_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    // Where char is signed, the bytes of UTF-8 letters are negative and would count as control
    // characters without the cast.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
  }
  return out;
}

// Takes the last path component of the title without its extension: plan.dwg and layout A/B give
// plan-A_B.pdf, and an empty title gives Drawing in its place.
std::string plot_file_name(std::string_view title, std::string_view layout) {
  std::string stem;
  const std::filesystem::path p{std::string(title)};
  if (p.has_filename()) stem = p.stem().string();
  if (stem.empty()) stem = "Drawing";
  return safe_file_name(stem + "-" + std::string(layout) + ".pdf");
}

// Needs an open drawing. The state is loaded at the top, edited by the controls and stored after
// End, so one frame's changes are what the next frame starts from.
void plot_dialog(CadApp& app, bool& open) {
  const doc::Drawing& drawing = *app.session.drawing();
  const std::vector<std::string> layouts = plot_layouts(drawing);
  const std::uint32_t gen = PLOT_GEN.load(std::memory_order_relaxed);
  // While the save window asks for this plot's path, the dialog waits with
  // its state and is not drawn: the save window is the one on top and takes
  // the keys, and no second OK can ask again.
  if (const std::optional<std::uint32_t> asking = temp<std::uint32_t>(app.temp_store, kPlotAskingKey)) {
    // Both tests are needed: once the save window is gone, or the dialog has been opened afresh,
    // the mark is stale and is removed.
    if (*asking == gen && app.file_dialog_open()) return;
    app.temp_store.remove(kPlotAskingKey);
  }
  PlotState state = plot_state_for(app.session, temp<PlotState>(app.temp_store, kPlotStateKey), gen, layouts);
  bool cancel = false;
  bool ok = false;
  std::optional<PlotRequest> pending;

  const ImGuiWindowFlags flags =
      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_AlwaysAutoResize;
  if (ImGui::Begin("Plot", &open, flags)) {
    control::record_window("Plot");
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(5, 3));
    if (ImGui::BeginTable("plot_target", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::TextUnformatted("Printer/plotter");
      ImGui::TableNextColumn();
      ImGui::TextUnformatted("PDF (vector)");
      dialogs::tooltip("Kavrel plots to vector PDF files");
      ImGui::TableNextRow();
      ImGui::TableNextColumn();
      ImGui::AlignTextToFramePadding();
      ImGui::TextUnformatted("Layout");
      ImGui::TableNextColumn();
      if (begin_literal_combo("##plot_layout", state.layout, 190)) {
        int index = 0;
        for (const std::string& name : layouts) {
          const bool selected = name == state.layout;
          if (dialogs::literal_selectable(name, selected, index++) && !selected) {
            // Another layout brings its own starting page, which discards the edits made for the
            // previous one. The window corners stay.
            state.page = plot_page(drawing, name);
            state.layout = name;
          }
        }
        ImGui::EndCombo();
      }
      ImGui::EndTable();
    }
    ImGui::Separator();

    const bool now_model = state.layout == "Model";
    if (ImGui::BeginTable("plot_grid", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoHostExtendX)) {
      PageRowOptions options;
      options.areas = plot_areas(now_model);
      options.show_scale = now_model;
      const std::string identity = "plot\x1f" + state.layout;
      // The change goes into the working copy right away, so the corner fields and the sheet below
      // already show it.
      if (const std::optional<PageChange> change = page_rows(app.temp_store, identity, state.page, options)) {
        apply_page_change(state.page, change->key, change->value);
      }
      if (now_model && state.page.plot_area == "window") {
        const char* rows[2] = {"First corner", "Opposite corner"};
        for (std::size_t r = 0; r < 2; ++r) {
          ImGui::TableNextRow();
          ImGui::TableNextColumn();
          ImGui::AlignTextToFramePadding();
          ImGui::TextUnformatted(rows[r]);
          ImGui::TableNextColumn();
          for (std::size_t c = 0; c < 2; ++c) {
            // Maps row and column to the state's order of min x, min y, max x, max y: the Y of the
            // opposite corner is 1 * 2 + 1 = 3.
            const std::size_t i = r * 2 + c;
            if (c > 0) ImGui::SameLine();
            ImGui::TextUnformatted(c == 0 ? "X" : "Y");
            ImGui::SameLine();
            if (const std::optional<double> v = num_field(app.temp_store, std::pair<std::string_view, std::size_t>{"plot_window", i}, state.window[i])) {
              state.window[i] = *v;
            }
          }
        }
      }
      ImGui::EndTable();
    }
    ImGui::SameLine();
    ImGui::BeginGroup();
    const PlotThumbnail thumbnail = thumbnail_for(app, state);
    sheet_sketch(state.page, thumbnail.texture ? thumbnail.texture->id() : nullptr);
    if (thumbnail.inked > 0) control::record_detail("plot-thumbnail", "image");
    ImGui::EndGroup();
    ImGui::PopStyleVar();
    ImGui::Separator();

    if (!now_model) {
      if (plot_button("Apply to Layout")) {
        // Only recorded here and run at the end. Scale and plot area are not part of it.
        pending = PlotRequest{"pagesetup", JsonValue(JsonObject{{"layout", state.layout},
                                                                {"paper", state.page.paper},
                                                                {"landscape", state.page.landscape},
                                                                {"scaleToFit", state.page.scale_to_fit},
                                                                {"lineweights", state.page.lineweights}})};
      }
      dialogs::tooltip("Save these settings in the layout's page setup");
      ImGui::SameLine();
    }
    ImGui::BeginGroup();
    cancel = plot_button("Cancel");
    ImGui::SameLine();
    ok = plot_button("OK");
    ImGui::EndGroup();
  }
  ImGui::End();

  // Stored before OK is handled, so the state is kept for the frames on which the dialog waits for
  // a path.
  set_temp(app.temp_store, kPlotStateKey, state);
  if (cancel) open = false;
  if (ok) {
    JsonObject args = plot_args(state);
    const std::string layout = state.layout;
    if (app.has_save_dialog()) {
      const engine::DocState* doc = app.session.state();
      const std::string suggested = plot_file_name(doc != nullptr ? doc->title : std::string(), layout);
      // The path comes back on a later frame; cancelling it keeps the dialog.
      // A Plot dialog closed or opened afresh meanwhile was cancelled: its
      // path plots nothing.
      const bool asked = app.ask_path(
          DialogRequest::Kind::Save, suggested, {{"PDF", {"pdf"}}},
          [args, layout, gen](CadApp& a, std::optional<std::string> path) mutable {
            // Runs on a later frame, so it works with copies of the arguments, layout and opening
            // number and takes the app as a parameter. The mark goes first, so it is cleared
            // whatever the outcome.
            a.temp_store.remove(kPlotAskingKey);
            if (!path || a.ui_state.dialog != "plot" || PLOT_GEN.load(std::memory_order_relaxed) != gen) return;
            args.set("path", JsonValue(*path));
            // A failed plot leaves the dialog open with its settings for another try.
            if (run_plot(a, layout, args)) a.ui_state.dialog.reset();
          },
          "Save Plot As PDF");
      // If another file dialog was in the way the mark is not set, and the Plot dialog stays
      // visible.
      if (asked) {
        set_temp(app.temp_store, kPlotAskingKey, gen);
      } else {
        app.session.echo("A file dialog is already open");
      }
    } else {
      // Without a save window the plot runs at once with no path in its arguments; a failure sets
      // the dialog open again.
      open = false;
      if (!run_plot(app, layout, args)) open = true;
    }
  }
  if (pending) (void)app.run(pending->name, pending->args);
}

}  // namespace kavrel::ui::managers
