// The key-value storage file.
#include "ui/platform/kv_store.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/log.hpp"

namespace kavrel::ui {

namespace {

// A damaged file is moved out of the way under this name beside it: the
// run starts from the defaults and saves its own settings, and the user's
// file is still there to look at.
std::filesystem::path damaged_name(const std::filesystem::path& path) {
  std::filesystem::path out = path;
  out += ".damaged";
  return out;
}

constexpr std::string_view kNotSaved =
    "Settings could not be read; the file was left unchanged and this run's settings are not saved.";

}  // namespace

KeyValueStore KeyValueStore::open(std::filesystem::path path) {
  KeyValueStore store;
  store.path_ = std::move(path);
  const std::string shown = store.path_.string();
  const auto tell = [&](std::string text) {
    log_warn("kavrel::ui", "{}", text);
    store.problems_.push_back(std::move(text));
  };
  // A folder that cannot take the file is told now, not only when the
  // first save fails unseen at the end of the run.
  const std::filesystem::path folder = store.path_.parent_path();
  std::error_code ec;
  const auto folder_status = std::filesystem::status(folder, ec);
  if (!ec && std::filesystem::exists(folder_status)) {
    if (!std::filesystem::is_directory(folder_status)) {
      store.blocked_ = true;
      tell(fmt::format("Settings are not saved this run: the settings folder {} is not a folder.", folder.string()));
      return store;
    }
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      store.blocked_ = true;
      tell(fmt::format("Settings are not saved this run: the settings folder {} cannot be written ({}).",
                       folder.string(), std::strerror(errno)));
    }
  }
  const auto damaged = [&](const std::string& why) {
    const std::filesystem::path aside = damaged_name(store.path_);
    // What the user must know comes first: a status line shows the start.
    if (!store.blocked_ && std::rename(store.path_.c_str(), aside.c_str()) == 0) {
      tell(fmt::format("Settings could not be read; the file was kept as {} and the defaults apply. {}: {}",
                       aside.filename().string(), shown, why));
    } else {
      store.blocked_ = true;
      tell(fmt::format("{} {}: {}", kNotSaved, shown, why));
    }
  };
  auto text = read_text_file_limited(store.path_, kMaxBytes);
  if (!text) {
    const FileReadFault fault = text.error().fault;
    if (fault == FileReadFault::NotFound) return store;
    if (fault == FileReadFault::TooLarge) {
      damaged(text.error().message(kMaxBytes));
      return store;
    }
    // A file that cannot be read is left as it is, and nothing is written over it.
    store.blocked_ = true;
    tell(fmt::format("{} {}: {}", kNotSaved, shown, text.error().message(kMaxBytes)));
    return store;
  }
  auto v = parse_json(*text);
  const JsonObject* o = v ? v->if_object() : nullptr;
  if (!o) {
    damaged(v ? std::string("not a JSON object") : v.error().what());
    return store;
  }
  std::vector<std::string> not_text;
  for (const JsonMember& m : *o) {
    if (auto s = m.value.as_string()) {
      store.entries_.emplace(m.key, std::string(*s));
    } else {
      not_text.push_back(to_json(JsonValue(m.key)));
    }
  }
  // Only the program writes this file, so an entry that is not text is
  // damage; it is dropped at the next save, which the user should know.
  if (!not_text.empty()) {
    tell(fmt::format("Settings: {} {} not text and {} left out; the defaults apply. {}", fmt::join(not_text, ", "),
                     not_text.size() == 1 ? "is" : "are", not_text.size() == 1 ? "was" : "were", shown));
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
