// The DWG bridge: caps, the converter's run and its messages, the header
// patch, and the DWG-writing answers.
#include "dwg/bridge.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/log.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "dwg/bounded.hpp"
#include "dwg/corrections.hpp"
#include "dwg/damaged.hpp"
#include "dwg/empty_records.hpp"
#include "dwg/header_patch.hpp"
#include "dwg/partial.hpp"
#include "dwg/surfaces.hpp"
#include "dwg/warm.hpp"

namespace kavrel::dwg {

namespace {

constexpr std::string_view kLog = "kavrel::dwg";
constexpr std::string_view kReaderFailed = "the DWG reader failed on this file";
constexpr std::string_view kNotInstalled = "DWG: the DWG converter is not installed (run tools/setup)";
// The most the converter's record lines may take (a line per layer and per
// aligned text of the drawing).
constexpr std::uint64_t kMaxRecordLines = 256ull << 20;
// The longest converter text a message quotes, in bytes.
constexpr std::size_t kQuoteBytes = 240;

// A private folder (0700) that is removed with everything in it when the
// conversion ends, however it ends.
class PrivateTemp {
 public:
  static std::expected<PrivateTemp, std::string> make(const std::filesystem::path& root) {
    std::filesystem::path base = root;
    if (base.empty()) {
      const char* env = std::getenv("TMPDIR");
      base = env != nullptr && env[0] == '/' ? env : "/tmp";
    }
    std::string pattern = (base / "kavrel-dwg-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::string(std::strerror(errno)));
    return PrivateTemp(pattern);
  }
  PrivateTemp(PrivateTemp&& other) noexcept : dir_(std::move(other.dir_)) { other.dir_.clear(); }
  PrivateTemp& operator=(PrivateTemp&&) = delete;
  ~PrivateTemp() {
    if (dir_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    if (ec) log_warn(kLog, "cannot remove the temporary folder {}: {}", dir_.string(), ec.message());
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  explicit PrivateTemp(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

// Writes the bytes to a new file (never through a link, never over one).
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return std::unexpected(std::string(std::strerror(err)));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

// The first line of the converter's text, valid UTF-8 and short enough for a
// message line.
std::string first_line(std::string_view text) {
  std::string_view line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string out = utf8_lossy(line.substr(0, kQuoteBytes));
  if (line.size() > kQuoteBytes) {
    // Cut at a character boundary of the decoded text, then mark the cut.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    out += "…";
  }
  return std::string(trim_white_space(out));
}

// The notes for the records the converter's writer trapped on and left out:
// its lines "LEFT type count", a type named in letters, digits and
// underscores (any other line, or type, is not shown).
std::vector<std::string> left_out_notes(std::string_view err) {
  std::map<std::string, std::uint64_t> left;
  std::size_t at = 0;
  while (at < err.size() && left.size() < 64) {
    std::size_t end = err.find('\n', at);
    if (end == std::string_view::npos) end = err.size();
    const std::string_view line = trim_white_space(err.substr(at, end - at));
    at = end + 1;
    if (!line.starts_with("LEFT ")) continue;
    const std::string_view rest = line.substr(5);
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) continue;
    const std::string_view type = rest.substr(0, space);
    const auto count = parse_int<std::uint64_t>(trim_white_space(rest.substr(space + 1)));
    const bool named = !type.empty() && type.size() <= 64 && std::ranges::all_of(type, [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!count || *count == 0) continue;
    left[named ? std::string(type) : std::string()] += *count;
  }
  std::vector<std::string> out;
  for (const auto& [type, n] : left) {
    const std::string what = type.empty() ? std::string() : type + " ";
    out.push_back(n == 1 ? fmt::format("1 {}record left out (the DWG converter could not write it as DXF)", what)
                         : fmt::format("{} {}records left out (the DWG converter could not write them as DXF)", n,
                                       what));
  }
  return out;
}

std::string too_much_output(std::uint64_t input, std::uint64_t max_output) {
  return fmt::format(
      "DWG: converting this {} file produced more than {} of drawing data (the limit); the file is probably "
      "damaged, or uses objects the DWG reader misreads",
      size_text(input), size_text(max_output));
}

// A fault of the converter: the fixed message of the side that failed, what
// went wrong in a user's words and what may still work; the converter's own
// text goes to the log only (it may quote the drawing's bytes).
std::unexpected<std::string> fault(std::string_view message, std::string_view reason, std::string_view log_text) {
  log_warn(kLog, "the DWG converter failed ({}): {}", reason, log_text);
  return std::unexpected(fmt::format("{}: {}; saved as DXF by the program that made it, the drawing may open (the "
                                     "converter's report is in the log)",
                                     message, reason));
}

std::unexpected<std::string> reader_fault(std::string_view reason, std::string_view log_text) {
  return fault(kReaderFailed, reason, log_text);
}

// The converter's standard error for the log: valid UTF-8, bounded.
std::string log_text(std::string_view text) {
  return utf8_lossy(text.substr(0, std::min<std::size_t>(text.size(), 4096)));
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  const double mb = static_cast<double>(bytes) / 1048576.0;
  return fmt_fixed(mb, mb < 100.0 ? 1 : 0) + " MB";
}

std::expected<std::string, std::string> dwg_to_dxf_with(std::string_view dwg, std::uint64_t max_input,
                                                        std::uint64_t max_output) {
  return dwg_to_dxf_with(dwg, max_input, max_output, Converter::installed());
}

std::expected<std::string, std::string> dwg_to_dxf_with(std::string_view dwg, std::uint64_t max_input,
                                                        std::uint64_t max_output, const Converter& converter) {
  auto c = convert_dwg(dwg, max_input, max_output, converter);
  if (!c) return std::unexpected(std::move(c.error()));
  return std::move(c->text);
}

std::expected<Converted, std::string> convert_dwg(std::string_view dwg, std::uint64_t max_input,
                                                  std::uint64_t max_output, const Converter& converter,
                                                  const std::atomic<bool>* cancel) {
  if (dwg.size() > max_input) {
    return std::unexpected(fmt::format("DWG: the file is {}, larger than the {} Kavrel opens", size_text(dwg.size()),
                                       size_text(max_input)));
  }
  if (!converter.present()) return std::unexpected(std::string(kNotInstalled));

  if (cancel != nullptr && cancel->load()) return std::unexpected(std::string(kCancelled));
  auto temp = PrivateTemp::make(converter.temp_root);
  if (!temp) return std::unexpected(fmt::format("DWG: no temporary folder for the conversion ({})", temp.error()));
  // The converter sees only names of ours: the user's path never reaches its
  // command line, so no file name can change what runs.
  const std::filesystem::path input = temp->dir() / "in.dwg";
  if (auto ok = write_new_file(input, dwg); !ok) {
    return std::unexpected(fmt::format("DWG: cannot write the temporary copy of the file ({})", ok.error()));
  }
  std::vector<std::string> argv = converter.argv;
  argv.push_back(input.string());
  argv.push_back((temp->dir() / "header.txt").string());
  argv.push_back((temp->dir() / "records.txt").string());
  const std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "LC_ALL=C", "HOME=" + temp->dir().string(),
                                        "TMPDIR=" + temp->dir().string()};
  ObjectBound bound;
  CappedWriter out{.buf = {}, .limit = max_output, .tripped = false, .bound = &bound};
  // The warm converter when it can take the conversion; a converter of its
  // own otherwise (another conversion holds the warm one).
  const auto began = std::chrono::steady_clock::now();
  std::optional<std::expected<ChildOutcome, int>> warm =
      run_warm(converter, input, temp->dir() / "header.txt", temp->dir() / "records.txt", out, cancel);
  auto run = warm ? std::move(*warm) : run_child(argv, env, temp->dir(), out, converter.limits, cancel);
  const auto converted = std::chrono::steady_clock::now();
  if (run && run->end == ChildOutcome::End::Exited && (run->status == 0 || run->status == 6 || run->status == 7) &&
      !bound.finish(out)) {
    return std::unexpected(too_much_output(dwg.size(), max_output));
  }
  // The output cap wins over whatever else the converter did.
  if (out.tripped) return std::unexpected(too_much_output(dwg.size(), max_output));
  if (!run) {
    if (run.error() == ENOENT || run.error() == EACCES) {
      return std::unexpected(std::string(kNotInstalled));
    }
    return reader_fault("the converter could not be started", std::strerror(run.error()));
  }
  const ChildOutcome& o = *run;
  const std::string said = first_line(o.stderr_text);
  switch (o.end) {
    case ChildOutcome::End::TimedOut:
      return reader_fault(
          fmt::format("the converter found no result within {} s",
                      fmt_real(static_cast<double>(converter.limits.timeout.count()) / 1000.0)),
          "time limit reached; its processes were killed");
    case ChildOutcome::End::Signalled:
      return reader_fault("the converter stopped unexpectedly",
                          fmt::format("ended by signal {}: {}", o.status, log_text(o.stderr_text)));
    case ChildOutcome::End::OutputCapped:
      return std::unexpected(too_much_output(dwg.size(), max_output));
    case ChildOutcome::End::Cancelled:
      return std::unexpected(std::string(kCancelled));
    case ChildOutcome::End::Exited:
      break;
  }
  std::vector<std::string> notes;
  if (o.status == 6) {
    // The writer stopped on an object: the records before it open.
    std::optional<KeptPart> kept = keep_whole_records(std::move(out.buf));
    out.buf.clear();
    if (!kept) {
      return said.empty() ? fault("the DWG→DXF conversion failed on this file",
                                  "the converter could not write one of the drawing's objects as DXF",
                                  fmt::format("exit status 6: {}", log_text(o.stderr_text)))
                          : std::unexpected(fmt::format("DWG→DXF: {}", said));
    }
    log_warn(kLog, "the DWG converter's writer stopped part-way: {}", log_text(o.stderr_text));
    out.buf = std::move(kept->text);
    notes.push_back(std::move(kept->note));
  }
  if (o.status == 2 && !said.empty()) return std::unexpected(fmt::format("DWG: {}", said));
  if (o.status == 3 && !said.empty()) return std::unexpected(fmt::format("DWG→DXF: {}", said));
  if (o.status == 3 || o.status == 5) {
    return fault("the DWG→DXF conversion failed on this file",
                 "the converter could not write one of the drawing's objects as DXF",
                 fmt::format("exit status {}: {}", o.status, log_text(o.stderr_text)));
  }
  if (o.status == 4) {
    return reader_fault("the converter's reader met data it cannot read",
                        fmt::format("exit status 4: {}", log_text(o.stderr_text)));
  }
  if (o.status == 7) {
    // Converted without the records its writer trapped on.
    for (std::string& note : left_out_notes(o.stderr_text)) notes.push_back(std::move(note));
  }
  if (o.status != 0 && o.status != 6 && o.status != 7) {
    return reader_fault("the converter stopped unexpectedly",
                        fmt::format("exit status {}: {}", o.status, log_text(o.stderr_text)));
  }

  HeaderValues values;
  if (auto header = read_text_file_limited(temp->dir() / "header.txt", 4096)) values = parse_header_values(*header);
  RecordFacts facts;
  if (auto records = read_text_file_limited(temp->dir() / "records.txt", kMaxRecordLines)) {
    facts = parse_record_facts(*records);
  }
  Cleaned cleaned = drop_damaged_records(std::move(out.buf));
  Cleaned surfaces = drop_unreadable_surfaces(std::move(cleaned.text));
  cleaned.text = std::move(surfaces.text);
  for (std::string& note : surfaces.notes) cleaned.notes.push_back(std::move(note));
  Cleaned empty = drop_empty_records(std::move(cleaned.text));
  cleaned.text = std::move(empty.text);
  for (std::string& note : empty.notes) cleaned.notes.push_back(std::move(note));
  for (std::string& note : bound.notes()) cleaned.notes.push_back(std::move(note));
  for (std::string& note : notes) cleaned.notes.push_back(std::move(note));
  for (const std::string& note : cleaned.notes) log_warn(kLog, "{}", note);
  std::string text = correct_converted(std::move(cleaned.text), dwg_version_of(dwg), facts);
  Converted done{patch_header(std::move(text), values), std::move(cleaned.notes)};
  // Where a slow open spends its time: in the converter, or in what is done
  // to its text here.
  const auto ms = [](auto from, auto to) { return std::chrono::duration<double, std::milli>(to - from).count(); };
  log_info(kLog, "converted {} of DWG in {} ms ({}), {} of text mended in {} ms", size_text(dwg.size()),
           fmt_fixed(ms(began, converted), 0), warm ? "converter kept warm" : "converter of its own",
           size_text(done.text.size()), fmt_fixed(ms(converted, std::chrono::steady_clock::now()), 0));
  return done;
}

std::span<const std::string_view> written_versions() noexcept {
  // The converter (a DWG reader) has no DWG writer, and no other component
  // here writes DWG.
  return {};
}

std::string unsupported(std::string_view version) {
  const std::span<const std::string_view> years = written_versions();
  if (years.empty()) return fmt::format("DWG version `{}` can't be written: this build writes no DWG version", version);
  std::string list;
  for (const std::string_view y : years) {
    if (!list.empty()) list += ", ";
    list += y;
  }
  return fmt::format("DWG version `{}` can't be written (Kavrel writes {})", version, list);
}

std::expected<std::string, std::string> dxf_to_dwg_as(std::string_view dxf, std::string_view version) {
  const std::string v = ascii_uppercase(trim_white_space(version));
  for (const std::string_view known : {"AC1015", "AC1018", "AC1021", "AC1024", "AC1027", "AC1032"}) {
    if (v == known) return convert(dxf, v);
  }
  return std::unexpected(unsupported(version));
}

std::expected<std::string, std::string> convert(std::string_view /*dxf*/, std::string_view version) {
  return std::unexpected(unsupported(version));
}

}  // namespace kavrel::dwg
