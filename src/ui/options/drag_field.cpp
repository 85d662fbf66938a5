// Drag-end fields for the live windows.
#include "ui/options/drag_field.hpp"

#include <imgui.h>

#include <string>

namespace kavrel::ui::options {

namespace {

// The prefix keeps these entries apart from others in the shared store. The result is also pushed
// as the ImGui ID.
std::string held_key(std::string_view id) { return "drag_field\x1f" + std::string(id); }

// After the item is drawn: keeps the value while the item is active, forgets
// it otherwise, and hands it back in the frame the edit ends.
template <class T>
std::optional<T> settle(managers::TempStore& store, const std::string& key, T shown, T value) {
  // Asks about the item drawn last, so settle must directly follow the widget.
  const bool ended = ImGui::IsItemDeactivatedAfterEdit();
  if (ImGui::IsItemActive()) {
    store.set(key, shown);
  } else {
    // Also runs in the frame the edit ends, so the next frame starts from the caller's value
    // again.
    store.remove(key);
  }
  // A drag from 10 to 14 and back to 10 ends with nothing to report.
  if (!ended || shown == value) return std::nullopt;
  return shown;
}

}  // namespace

std::optional<int> slider_int(managers::TempStore& store, std::string_view id, int value, int min, int max,
                              const char* format) {
  const std::string key = held_key(id);
  // During a drag the caller still passes the old setting. The held value wins over it; otherwise
  // a slider dragged from 10 to 25 would fall back to 10.
  int shown = store.get<int>(key).value_or(value);
  ImGui::PushID(key.c_str());
  ImGui::SliderInt("##slider", &shown, min, max, format, ImGuiSliderFlags_AlwaysClamp);
  std::optional<int> out = settle(store, key, shown, value);
  ImGui::PopID();
  return out;
}

std::optional<std::int64_t> drag_int(managers::TempStore& store, std::string_view id, std::int64_t value,
                                     float speed, std::int64_t min, std::int64_t max, const char* format) {
  const std::string key = held_key(id);
  std::int64_t shown = store.get<std::int64_t>(key).value_or(value);
  ImGui::PushID(key.c_str());
  // The format must suit a 64-bit integer, such as "%lld".
  ImGui::DragScalar("##drag", ImGuiDataType_S64, &shown, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
  std::optional<std::int64_t> out = settle(store, key, shown, value);
  ImGui::PopID();
  return out;
}

std::optional<double> drag_real(managers::TempStore& store, std::string_view id, double value, float speed,
                                double min, double max, const char* format) {
  const std::string key = held_key(id);
  // Held unrounded, so settle compares exact doubles.
  double shown = store.get<double>(key).value_or(value);
  ImGui::PushID(key.c_str());
  ImGui::DragScalar("##drag", ImGuiDataType_Double, &shown, speed, &min, &max, format, ImGuiSliderFlags_AlwaysClamp);
  std::optional<double> out = settle(store, key, shown, value);
  ImGui::PopID();
  return out;
}

}  // namespace kavrel::ui::options
