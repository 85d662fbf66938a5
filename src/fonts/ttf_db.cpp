// The font database: the scan of the font folders and the font files read on
// demand, within fixed limits.
#include "fonts/ttf.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/ascii.hpp"
#include "base/saturate.hpp"
#include "base/utf8.hpp"

namespace kavrel::fonts {

// Only an object that map() marked as mapped owns pages to release; a FontFile made for an empty
// file has none. The pages go when the last shared pointer to the object does.
FontFile::~FontFile() {
  if (mapped_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::shared_ptr<const FontFile> FontFile::map(const char* path, std::uint64_t limit) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path turns out to be a FIFO; the
  // S_ISREG test below then rejects it.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Type and size come from the open descriptor rather than the path, so they describe the file
  // that gets mapped even if the name is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return nullptr;
  if (static_cast<std::uint64_t>(st.st_size) > limit) return nullptr;
  // An empty file has nothing to map (and no face to offer).
  if (st.st_size == 0) return std::make_shared<const FontFile>();
  const auto size = static_cast<std::size_t>(st.st_size);
  // The mapping outlives the descriptor, so Closer may close fd on return.
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) return nullptr;
  auto file = std::make_shared<FontFile>();
  file->data_ = static_cast<const std::uint8_t*>(at);
  file->size_ = size;
  file->mapped_ = true;
  return file;
}

}  // namespace kavrel::fonts

namespace kavrel::fonts::ttf {

namespace fs = std::filesystem;

namespace {

// Position of the extension's dot, or npos when the name has none (a name
// whose only dot is its first character has none).
std::size_t extension_dot(std::string_view name) noexcept {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string_view::npos;
  return dot;
}

bool is_font_file_name(std::string_view name) {
  const std::size_t dot = extension_dot(name);
  if (dot == std::string_view::npos) return false;
  const std::string ext = ascii_lowercase(name.substr(dot + 1));
  return ext == "ttf" || ext == "otf" || ext == "ttc" || ext == "otc";
}

}  // namespace

// "DejaVu.Sans.TTF" loses only its last suffix and becomes "dejavu.sans". Files that differ just
// in folder, letter case or font extension share a key.
std::string file_key(const fs::path& path) {
  const std::string name = utf8_lossy(path.filename().native());
  const std::size_t dot = extension_dot(name);
  return ascii_lowercase(dot == std::string::npos ? std::string_view(name)
                                                  : std::string_view(name).substr(0, dot));
}

std::vector<fs::path> default_font_roots(const char* home) {
  std::vector<fs::path> roots{"/usr/share/fonts", "/usr/local/share/fonts"};
  // An empty HOME is treated as unset rather than as the current folder.
  if (home && *home) {
    roots.push_back(fs::path(home) / ".fonts");
    roots.push_back(fs::path(home) / ".local/share/fonts");
  }
  return roots;
}

std::unordered_map<std::string, Source> scan_folders(std::span<const fs::path> roots,
                                                     std::size_t max_entries) {
  std::unordered_map<std::string, Source> found;
  std::vector<fs::path> stack(roots.begin(), roots.end());
  std::size_t entries = 0;
  while (!stack.empty()) {
    // Subfolders go on top of the stack, so a root's whole subtree is walked before the root
    // listed ahead of it. Together with try_emplace below, this lets a user's font shadow a system
    // font of the same key.
    const fs::path dir = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // Folders and files of other types count too: with a limit of 20,000, entry 20,001 ends the
      // scan and what was found so far is kept. As status() follows links, this also bounds a
      // cycle of linked folders.
      if (++entries > max_entries) return found;
      const fs::path& path = it->path();
      std::error_code sec;
      const fs::file_status st = fs::status(path, sec);
      if (sec) continue;
      if (fs::is_directory(st)) {
        stack.push_back(path);
        continue;
      }
      if (!is_font_file_name(path.filename().native())) continue;
      found.try_emplace(file_key(path), Source{path});
    }
  }
  return found;
}

void Db::ensure_scanned() {
  if (scanned) return;
  scanned = true;
  sources = scan_folders(roots, limits.max_entries);
}

FontBytes Db::file(std::string_view name) {
  const std::string key(name);
  // Repeated requests must give the same buffer, because Face equality and the per-thread FreeType
  // slots compare buffer pointers, not contents.
  if (const auto it = loaded.find(key); it != loaded.end()) return it->second;
  if (loaded_bytes >= limits.max_loaded_bytes || sources.empty()) return nullptr;
  const auto src = sources.find(key);
  if (src == sources.end()) return nullptr;
  FontBytes mapped = FontFile::map(src->second.path.c_str(), limits.max_file_bytes);
  if (!mapped) return nullptr;
  loaded_bytes = saturating_add<std::uint64_t>(loaded_bytes, mapped->size());
  loaded.emplace(key, mapped);
  return mapped;
}

const std::string& Db::norm_key(const std::string& key) {
  auto it = norm_keys.find(key);
  if (it == norm_keys.end()) it = norm_keys.emplace(key, norm(key)).first;
  return it->second;
}

const Db::FileFaces* Db::faces_of(const std::string& key) {
  if (const auto it = file_faces.find(key); it != file_faces.end()) return &it->second;
  FontBytes bytes = file(key);
  if (!bytes) return nullptr;
  FileFaces ff;
  // A readable file without a usable face is still recorded, with an empty list, so a non-null
  // answer does not promise a face.
  ff.faces = faces(bytes);
  ff.names.resize(ff.faces.size());
  ff.bytes = std::move(bytes);
  return &file_faces.emplace(key, std::move(ff)).first->second;
}

const std::vector<std::string>& Db::names_of(const std::string& key, std::size_t i) {
  FileFaces& ff = file_faces.at(key);
  // Names are decoded on first request, per face. A key that faces_of() has not answered makes
  // at() throw; i itself is not checked.
  if (!ff.names[i]) ff.names[i] = ff.faces[i].names();
  return *ff.names[i];
}

DbGuard lock() {
  static std::mutex mutex;
  static Db* db = [] {  // lives for the process
    auto* d = new Db;
    d->roots = default_font_roots(std::getenv("HOME"));
    return d;
  }();
  // The mutex is taken before the scan because the scanned flag is a plain bool. It is not
  // recursive: a thread that still holds a DbGuard must not call lock() again.
  std::unique_lock guard(mutex);
  db->ensure_scanned();
  return DbGuard(std::move(guard), *db);
}

}  // namespace kavrel::fonts::ttf
