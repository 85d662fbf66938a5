// The bound on kept objects, applied line by line as the converter's text
// arrives.
#include "dwg/bounded.hpp"

#include <fmt/core.h>

#include <array>
#include <optional>

#include "base/number.hpp"
#include "base/utf8.hpp"
#include "dwg/bridge.hpp"
#include "dwg/capped_writer.hpp"

namespace kavrel::dwg {

namespace {

// Object types the model reads itself (or that hold what it reads): these
// are kept whatever their size.
constexpr std::array<std::string_view, 14> kModelObjects = {
    "DICTIONARY", "ACDBDICTIONARYWDFLT", "LAYOUT",           "GROUP",           "SORTENTSTABLE",
    "MLEADERSTYLE", "TABLESTYLE",        "MLINESTYLE",       "SCALE",           "DIMASSOC",
    "IMAGEDEF",   "IMAGEDEF_REACTOR",    "RASTERVARIABLES",  "XRECORD",
};

bool model_reads(std::string_view type) {
  for (const std::string_view t : kModelObjects) {
    if (t == type) return true;
  }
  return false;
}

std::string_view without_line_end(std::string_view line) {
  // The newline has to go first, or the carriage return of a "\r\n" ending would not be last and
  // would stay.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

std::expected<void, std::string> ObjectBound::feed(std::string_view data, CappedWriter& out) {
  while (!data.empty()) {
    const std::size_t nl = data.find('\n');
    if (nl == std::string_view::npos) {
      // A line longer than the cap could never be passed on.
      if (carry_.size() + data.size() > out.limit) {
        // convert_dwg looks at this flag before the converter's own outcome, so the user is told
        // of the size limit.
        out.tripped = true;
        return std::unexpected(std::string("DXF size limit reached"));
      }
      carry_.append(data);
      return {};
    }
    // The piece keeps its line end, so what is passed on is byte for byte what came in.
    const std::string_view piece = data.substr(0, nl + 1);
    data.remove_prefix(nl + 1);
    if (carry_.empty()) {
      if (auto ok = line(piece, out); !ok) return ok;
    } else {
      carry_.append(piece);
      // `whole` owns the text while line() works on a view of it, and `carry_` is emptied first so
      // that the next unfinished line starts afresh.
      const std::string whole = std::move(carry_);
      carry_.clear();
      if (auto ok = line(whole, out); !ok) return ok;
    }
  }
  return {};
}

std::expected<void, std::string> ObjectBound::finish(CappedWriter& out) {
  // The last line may lack a newline and may be the value that completes a group, so it is handled
  // before a leftover code line is looked at.
  if (!carry_.empty()) {
    const std::string rest = std::move(carry_);
    carry_.clear();
    if (auto ok = line(rest, out); !ok) return ok;
  }
  if (have_code_) {
    have_code_ = false;
    if (holding_ && !dropping_) {
      record_ += code_line_;
    } else if (!holding_) {
      if (auto ok = out.write_all(code_line_); !ok) return ok;
    }
  }
  return close_record(out);
}

std::expected<void, std::string> ObjectBound::line(std::string_view text, CappedWriter& out) {
  if (!have_code_) {
    // Blank lines where a code is due are passed over by the DXF reader: they
    // belong to no group.
    if (trim_white_space(without_line_end(text)).empty()) {
      // `holding_` stays true while a record is dropped, so `dropping_` has to be tested first
      // here and in close_record.
      if (dropping_) {
        record_bytes_ += text.size();
        return {};
      }
      if (holding_) {
        record_ += text;
        return {};
      }
      return out.write_all(text);
    }
    // Copied, because the value line may arrive in a later feed, when the bytes behind `text` may
    // be gone.
    code_line_.assign(text);
    have_code_ = true;
    return {};
  }
  have_code_ = false;
  return group(code_line_, text, out);
}

std::expected<void, std::string> ObjectBound::close_record(CappedWriter& out) {
  if (!holding_) return {};
  holding_ = false;
  if (dropping_) {
    dropping_ = false;
    // Totals are summed per type, so many dropped objects of one type give a single note.
    Left& l = left_[record_type_];
    ++l.count;
    l.bytes += record_bytes_;
    record_bytes_ = 0;
    return {};
  }
  std::string r = std::move(record_);
  record_.clear();
  return out.write_all(r);
}

std::expected<void, std::string> ObjectBound::group(std::string_view code, std::string_view value,
                                                    CappedWriter& out) {
  // A code that is not a number leaves `n` empty, and the group is then treated as an ordinary one
  // of the current record.
  const std::optional<int> n = parse_int<int>(trim_white_space(without_line_end(code)));
  const std::string_view v = trim_white_space(without_line_end(value));
  if (n && *n == 0) {
    // The previous record is closed before anything else changes, since close_record still needs
    // its `record_type_` and `record_`.
    if (auto ok = close_record(out); !ok) return ok;
    section_name_next_ = v == "SECTION";
    if (v == "ENDSEC" || v == "EOF") in_objects_ = false;
    // Only records whose fate is still open are held; section marks and types the model reads are
    // written at once.
    if (in_objects_ && !section_name_next_ && v != "ENDSEC" && v != "EOF" && !model_reads(v)) {
      holding_ = true;
      record_type_.assign(v);
      record_.assign(code);
      record_ += value;
      return {};
    }
    if (auto ok = out.write_all(code); !ok) return ok;
    return out.write_all(value);
  }
  // Only the group right after "0 SECTION" can name the section: code 2 with OBJECTS turns the
  // bound on, and any other name turns it off.
  if (section_name_next_) {
    section_name_next_ = false;
    if (n && *n == 2) in_objects_ = v == "OBJECTS";
  }
  if (dropping_) {
    record_bytes_ += code.size() + value.size();
    return {};
  }
  if (holding_) {
    record_ += code;
    record_ += value;
    // A record of exactly `max_` bytes is kept. Past that, the count starts from all the text held
    // so far, and the swap gives the memory back, which clear() need not do.
    if (record_.size() > max_) {
      dropping_ = true;
      record_bytes_ = record_.size();
      std::string().swap(record_);
    }
    return {};
  }
  if (auto ok = out.write_all(code); !ok) return ok;
  return out.write_all(value);
}

std::vector<std::string> ObjectBound::notes() const {
  std::vector<std::string> out;
  for (const auto& [type, l] : left_) {
    // A type name is the converter's: letters, digits and underscores; any
    // other byte is not repeated.
    std::string name = utf8_lossy(type.substr(0, 64));
    // Two dropped objects of 5242880 bytes each read as "2 … objects of 10.0 MB".
    out.push_back(fmt::format("{} {} object{} of {} left out (data Kavrel does not use, too large to keep)", l.count,
                              name, l.count == 1 ? "" : "s", size_text(l.bytes)));
  }
  return out;
}

}  // namespace kavrel::dwg
