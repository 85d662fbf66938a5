// The window shell's key-value storage: text entries kept in one JSON object
// file in the settings directory, written atomically and privately. A damaged
// file is kept aside beside it ("settings.json.damaged") and the run starts
// from the defaults; one that cannot be read at all is left alone for the
// run (nothing is written over it). Each is told by problems().
#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::ui {

class KeyValueStore {
 public:
  static constexpr std::size_t kMaxBytes = 1 << 20;

  // Reads `path` if it exists; a damaged file is kept aside, and reported
  // in the log and by problems(), as are entries that are not text and a
  // settings folder that cannot take the file.
  static KeyValueStore open(std::filesystem::path path);

  std::optional<std::string> get(std::string_view key) const;
  void set(std::string_view key, std::string value);
  // Writes the entries when they changed since the last write.
  [[nodiscard]] std::expected<void, std::string> flush();
  bool blocked() const noexcept { return blocked_; }
  // What went wrong reading the file, naming it, for the window to show.
  const std::vector<std::string>& problems() const noexcept { return problems_; }

 private:
  std::filesystem::path path_;
  std::map<std::string, std::string, std::less<>> entries_;
  bool dirty_ = false;
  bool blocked_ = false;
  std::vector<std::string> problems_;
};

}  // namespace kavrel::ui
