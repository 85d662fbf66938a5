// Nested modal windows.
#include "ui/dialogs/modal.hpp"

#include <imgui.h>

#include <algorithm>

namespace kavrel::ui::dialogs {

void ModalStack::want(std::string id, int window_flags, Step before, Step body) {
  wanted_.push_back({std::move(id), window_flags, std::move(before), std::move(body)});
}

void ModalStack::draw() {
  std::vector<std::string> next;
  const auto wanted_id = [&](const std::string& id) {
    return std::any_of(wanted_.begin(), wanted_.end(), [&](const Wanted& w) { return w.id == id; });
  };
  for (const std::string& id : order_) {
    if (wanted_id(id)) next.push_back(id);
  }
  for (const Wanted& w : wanted_) {
    if (std::find(next.begin(), next.end(), w.id) == next.end()) next.push_back(w.id);
  }
  order_ = std::move(next);
  // Each modal is begun inside the one below it and all are ended
  // together, so each opens at its own level.
  int begun = 0;
  for (const std::string& id : order_) {
    const auto it = std::find_if(wanted_.begin(), wanted_.end(), [&](const Wanted& w) { return w.id == id; });
    if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());
    if (it->before) it->before();
    if (!ImGui::BeginPopupModal(id.c_str(), nullptr, it->flags)) break;
    ++begun;
    if (it->body) it->body();
  }
  for (; begun > 0; --begun) ImGui::EndPopup();
  wanted_.clear();
}

}  // namespace kavrel::ui::dialogs
