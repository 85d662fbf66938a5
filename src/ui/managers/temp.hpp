// Window state that must outlive a frame (a chosen list entry, a text being
// typed, a dialog's settings): one slot per text key for the whole run,
// remembering the type of its value; never saved. The toolkit's own storage
// holds only numbers and pointers, so the application owns this one.
#pragma once

#include <any>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kavrel::ui::managers {

class TempStore {
 public:
  // A copy of the value under `key`; none when nothing is stored there or
  // the stored value has another type.
  template <class T>
  std::optional<T> get(std::string_view key) const {
    const auto it = slots_.find(std::string(key));
    if (it == slots_.end()) return std::nullopt;
    if (const T* v = std::any_cast<T>(&it->second)) return *v;
    return std::nullopt;
  }
  // Replaces whatever was stored under `key`.
  template <class T>
  void set(std::string_view key, T value) {
    slots_[std::string(key)] = std::any(std::move(value));
  }
  void remove(std::string_view key) { slots_.erase(std::string(key)); }
  bool contains(std::string_view key) const { return slots_.contains(std::string(key)); }

 private:
  std::unordered_map<std::string, std::any> slots_;
};

template <class T>
std::optional<T> temp(const TempStore& store, std::string_view key) {
  return store.get<T>(key);
}

template <class T>
void set_temp(TempStore& store, std::string_view key, T value) {
  store.set(key, std::move(value));
}

}  // namespace kavrel::ui::managers
