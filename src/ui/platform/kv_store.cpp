// The key-value storage file.
#include "ui/platform/kv_store.hpp"

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/log.hpp"

namespace kavrel::ui {

KeyValueStore KeyValueStore::open(std::filesystem::path path) {
  KeyValueStore store;
  store.path_ = std::move(path);
  auto text = read_text_file_limited(store.path_, kMaxBytes);
  if (!text) {
    if (text.error().fault != FileReadFault::NotFound) {
      store.blocked_ = true;
      log_warn("kavrel::ui", "{}: {}; settings of this run are not saved", store.path_.string(),
               text.error().message(kMaxBytes));
    }
    return store;
  }
  auto v = parse_json(*text);
  const JsonObject* o = v ? v->if_object() : nullptr;
  if (!o) {
    store.blocked_ = true;
    log_warn("kavrel::ui", "{}: {}; settings of this run are not saved", store.path_.string(),
             v ? std::string("not a JSON object") : v.error().what());
    return store;
  }
  for (const JsonMember& m : *o) {
    if (auto s = m.value.as_string()) store.entries_.emplace(m.key, std::string(*s));
  }
  return store;
}

std::optional<std::string> KeyValueStore::get(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void KeyValueStore::set(std::string_view key, std::string value) {
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second == value) return;
  entries_.insert_or_assign(std::string(key), std::move(value));
  dirty_ = true;
}

std::expected<void, std::string> KeyValueStore::flush() {
  if (!dirty_ || blocked_) return {};
  JsonObject o;
  for (const auto& [k, v] : entries_) o.set(k, v);
  if (auto made = ensure_private_dir(path_.parent_path()); !made) return std::unexpected(made.error());
  if (auto ok = write_file_atomic(path_, to_json_pretty(JsonValue(std::move(o))), FileAccess::Private); !ok) {
    return std::unexpected(ok.error());
  }
  dirty_ = false;
  return {};
}

}  // namespace kavrel::ui
