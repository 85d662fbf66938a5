// Data links: a table filled from a comma-, semicolon- or tab-separated file.
// The path of a link can arrive inside a drawing file, so such a link is read
// only after the user confirms it (typed: a yes/no question naming the path;
// scripted: "confirm": true); a link named in this session is read at once.
// Either way only a regular file is read, through the bounded reader, a
// relative path is taken from the drawing's folder, and messages never quote
// the file's bytes.
#include <algorithm>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/select_feed.hpp"
#include "commands/table/breaks.hpp"
#include "commands/table/table.hpp"
#include "engine/prompt.hpp"
#include "engine/select/select_phase.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::table::breaks {

namespace {

constexpr std::string_view kUpdateId = "datalinkupdate";

}  // namespace

// Writes the records into the table from start_row down and makes the table end with them: rows
// and columns beyond the data are cut off, missing ones are added. With a title row, start_row 1
// and three records of at most four fields, c is 4, k is 1 and n is 4, so row 0 keeps its text and
// rows 1 to 3 are overwritten.
void fill(doc::Table& t, std::uint64_t start_row, const Records& records) {
  // Starts at 1 so that empty input still leaves one column; the row count below likewise counts
  // at least one record, which gives one blank row.
  std::size_t c = 1;
  for (const auto& r : records) c = std::max(c, r.size());
  c = std::min(c, kMaxFields);
  // Taken before anything is resized, since the merges are rebuilt from the old layout further
  // down.
  const std::vector<Span> old_spans = anchors(t);
  const std::uint64_t rows_before = t.row_heights.size();
  const std::uint64_t n =
      std::min<std::uint64_t>(std::min(start_row, rows_before) + std::max<std::size_t>(records.size(), 1), kMaxRows);
  // First row to overwrite. A start row past the old end is pulled back to it, so the data follows
  // the last row without a gap, and n keeps k inside the row limit.
  const std::uint64_t k = std::min({start_row, rows_before, n});
  // New rows take the height of the last row and new columns the width of the last column; the
  // fixed values serve only a table that has none.
  const double last_h = rows_before > 0 ? t.row_heights.back() : t.text_height * 5.0 / 3.0;
  t.row_heights.resize(n, last_h);
  const double last_w = t.col_widths.empty() ? 2.5 : t.col_widths.back();
  t.col_widths.resize(c, last_w);
  // Row styles are only cut, never extended, so the list may stay shorter than the row count.
  if (t.row_styles.size() > n) t.row_styles.resize(n);
  // Rows and cells must have their full size before the loops below index them.
  t.cells.resize(n);
  for (auto& row : t.cells) row.resize(c);
  for (std::uint64_t r = k; r < n; ++r) {
    const std::size_t i = r - k;
    for (std::size_t j = 0; j < c; ++j) {
      doc::TableCell& cell = t.cells[r][j];
      // Short records are padded with empty text, so no cell in the filled area keeps its old
      // content. Formula and merge are cleared too, as the cell is now plain data.
      cell.text = i < records.size() && j < records[i].size() ? records[i][j] : std::string();
      cell.formula.reset();
      cell.merged.reset();
    }
  }
  std::vector<Span> kept;
  for (const Span& sp : old_spans) {
    // Only merges that start above the data and inside the new width survive.
    if (sp.row < k && sp.col < c) kept.push_back(sp);
  }
  rebuild_merges(t, kept);
  // A title row above the data is stretched over all columns, whatever width it had before. A
  // single column needs no merge, so the mark is removed. This must follow rebuild_merges, which
  // works from the old spans.
  if (k >= 1 && t.title) {
    if (c > 1) t.cells[0][0].merged = std::pair<std::uint32_t, std::uint32_t>{1, static_cast<std::uint32_t>(c)};
    else t.cells[0][0].merged.reset();
  }
}

// A relative path is joined to the folder of the drawing's own file. When the drawing has no path,
// or its path has no folder part, the link path comes back as it is and is then taken from the
// process's working directory.
std::string resolve_link_path(const Session& s, std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  if (p.is_absolute()) return p.string();
  const DocState* st = s.state();
  if (st != nullptr && st->path) {
    const std::filesystem::path folder = std::filesystem::path(*st->path).parent_path();
    if (!folder.empty()) return (folder / p).string();
  }
  return p.string();
}

// Reads the linked file and refills the table, returning its new row and column counts. All
// checks, the read and the parsing come before the edit, so a failure in any of them leaves the
// table as it was.
std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> update(Session& s, doc::Handle h, bool confirm) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::Table* t = table_at(*d, h);
  if (t == nullptr) return std::unexpected(commands::bad(kUpdateId, "object is not a table"));
  if (!t->data_link) return std::unexpected(commands::bad(kUpdateId, "the table has no data link"));
  // A copy, because the table is changed through edit_handle further down while the path and start
  // row are still needed.
  const doc::DataLink link = *t->data_link;
  // Must stay ahead of any access to the file: an unconfirmed link is refused here before its path
  // is even resolved.
  if (!link.confirmed && !confirm) {
    return std::unexpected(commands::bad(kUpdateId, "the data link of table " + h.hex() + " to " + link.path +
                                                   " came with the drawing file; confirm it to read the file"));
  }
  const std::string resolved = resolve_link_path(s, link.path);
  auto bytes = read_text_file_limited(resolved, kMaxLinkFile);
  if (!bytes) {
    if (bytes.error().fault == FileReadFault::TooLarge) {
      return std::unexpected(commands::bad(kUpdateId, link.path + ": larger than 8 MB"));
    }
    return std::unexpected(commands::bad(kUpdateId, link.path + ": " + bytes.error().message(kMaxLinkFile)));
  }
  const std::string text = utf8_lossy(*bytes);
  // Only the file name and the first line matter for the separator, so the path as written in the
  // link is enough.
  const Records records = parse_records(text, separator_for(link.path, text));
  std::pair<std::uint64_t, std::uint64_t> size;
  auto ok = edit_handle(s, h, kUpdateId, [&](doc::Table& tt) -> std::expected<void, std::string> {
    fill(tt, link.start_row, records);
    // Once read, the link counts as confirmed, and later updates go ahead without the question.
    if (tt.data_link) tt.data_link->confirmed = true;
    // Taken inside the edit, from the table as filled; the counts may differ from those of the
    // records when the start row is above 0 or a limit applies.
    size = {tt.row_heights.size(), tt.col_widths.size()};
    return {};
  });
  if (!ok) return std::unexpected(ok.error());
  return size;
}

// Either removes the link of a table or sets one and reads it at once. Setting and filling are two
// separate edits, so when the file cannot be read the caller gets an error although the link has
// already been stored.
std::expected<JsonValue, EngineError> run_datalink(Session& s, const JsonValue& p) {
  constexpr std::string_view id = "datalink";
  // Only a literal true removes; false or another type falls through to setting a link.
  if (const JsonValue* r = p.find("remove"); r != nullptr && r->is_bool() && *r->if_bool()) {
    auto out = edit(s, p, id, [](doc::Table& t) -> std::expected<void, std::string> {
      t.data_link.reset();
      return {};
    });
    if (!out) return out;
    out->if_object()->set("removed", true);
    return out;
  }
  const auto raw = commands::str_param(p, "path");
  if (!raw || trim_white_space(*raw).empty()) return std::unexpected(commands::bad(id, "`path` of a CSV file is required"));
  const std::string path(trim_white_space(*raw));
  const JsonValue* sr = p.find("startRow");
  const std::optional<std::uint64_t> start = sr != nullptr ? sr->as_u64() : std::nullopt;
  auto linked = edit(s, p, id, [&](doc::Table& t) -> std::expected<void, std::string> {
    // Row index counted from 0. Without a usable startRow the data begins below the title, or at
    // the top if there is none; a value past the end is lowered to the row count, which appends.
    const std::uint64_t row = std::min<std::uint64_t>(start.value_or(t.title ? 1 : 0), t.row_heights.size());
    // The path was named in this session, so the link starts out confirmed.
    t.data_link = doc::DataLink{path, row, /*confirmed=*/true};
    return {};
  });
  if (!linked) return linked;
  const std::string hex(*linked->find("handle")->as_string());
  auto size = update(s, *doc::Handle::parse_hex(hex), /*confirm=*/true);
  if (!size) return std::unexpected(size.error());
  return JsonValue(JsonObject{{"handle", hex}, {"rows", size->first}, {"cols", size->second}});
}

namespace {

// Handles of linked tables in model space and in each layout. They are collected first and updated
// later, so no store is changed while it is being walked.
std::vector<doc::Handle> linked_tables(const doc::Drawing& d) {
  std::vector<doc::Handle> out;
  const auto walk = [&](const doc::EntityStore& store) {
    for (const doc::EntityRef& e : store.iter()) {
      if (const doc::Table* t = e->kind.get_if<doc::Table>(); t != nullptr && t->data_link) out.push_back(e->handle);
    }
  };
  walk(*d.model);
  for (const doc::Layout& l : *d.layouts) walk(l.entities);
  return out;
}

}  // namespace

// Updates the tables named by `handles` or `handle`, or else every linked table found. One failing
// table does not stop the others: its error text is collected and the count covers successes only.
std::expected<JsonValue, EngineError> run_update(Session& s, const JsonValue& p) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  std::vector<doc::Handle> targets;
  if (const JsonValue* hs = p.find("handles"); hs != nullptr && hs->is_array()) {
    for (const JsonValue& v : *hs->if_array()) {
      // Entries that are not strings or not valid handles are skipped without an error.
      if (const auto t = v.as_string()) {
        if (const auto h = doc::Handle::parse_hex(*t)) targets.push_back(*h);
      }
    }
  } else if (const auto one = commands::str_param(p, "handle"); one && doc::Handle::parse_hex(*one)) {
    targets.push_back(*doc::Handle::parse_hex(*one));
  } else {
    targets = linked_tables(*d);
  }
  // Handles that are not linked tables are dropped here, so they neither count nor show up among
  // the errors.
  std::erase_if(targets, [&](doc::Handle h) {
    const doc::Table* t = table_at(*d, h);
    return t == nullptr || !t->data_link;
  });
  const JsonValue* cv = p.find("confirm");
  // Confirmation covers the whole call; without it, each unconfirmed link ends up as an error
  // naming its path.
  const bool confirm = cv != nullptr && cv->as_bool().value_or(false);
  std::uint64_t updated = 0;
  JsonArray errors;
  std::string message;
  for (const doc::Handle h : targets) {
    auto r = update(s, h, confirm);
    if (r) {
      ++updated;
    } else {
      errors.emplace_back(r.error().display());
    }
  }
  message = std::to_string(updated) + " data link(s) updated.";
  // The message has to be built before the errors are moved into the result.
  for (const JsonValue& e : errors) message += "\n" + std::string(*e.as_string());
  return JsonValue(JsonObject{{"updated", updated}, {"errors", JsonValue(std::move(errors))}, {"message", message}});
}

// [SECTION] DATALINKUPDATE typed

namespace {

// Select objects, then ask once per link that came with the drawing file.
class UpdateM final : public Interactive {
 public:
  std::string name() const override { return "DATALINKUPDATE"; }

  Prompt prompt(const Session& /*s*/) const override {
    if (asking_ < questions_.size()) {
      Accept a;
      a.text = true;
      a.enter = true;
      return Prompt::ask("Read the data link file " + questions_[asking_].second + " that came with the drawing?", a)
          .kw({"Yes", "No"})
          .with_default("No");
    }
    return phase_.prompt();
  }

  std::expected<Step, EngineError> begin(Session& s) override {
    const std::vector<doc::Handle> chosen = s.selection();
    if (s.settings.pickfirst && !chosen.empty()) return chosen_tables(s, chosen);
    return Step::Continue;
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (asking_ < questions_.size()) {
      if (in.is<Input::Cancel>()) return Step::Cancelled;
      // Stays empty for Enter and for text that matches no keyword, and anything but "Yes" counts
      // as a refusal.
      std::string word;
      if (const auto* k = in.as<Input::Keyword>()) word = k->word;
      else if (const auto* t = in.as<Input::Text>()) word = prompt(s).match_keyword(t->text).value_or("");
      else if (!in.is<Input::Enter>()) return Step::Continue;
      if (word == "Yes") {
        approved_.push_back(questions_[asking_].first);
      } else {
        s.echo("Data link " + questions_[asking_].second + " not read.");
      }
      ++asking_;
      return asking_ < questions_.size() ? Step::Continue : run(s);
    }
    Selected picked = feed_select(phase_, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return *picked.answer;
    return chosen_tables(s, picked.handles);
  }

 private:
  // Sorts the selection into links that may be read and links to ask about; other objects are
  // ignored. With nothing to ask it runs at once, even if that means reporting 0 updates.
  std::expected<Step, EngineError> chosen_tables(Session& s, const std::vector<doc::Handle>& handles) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    for (const doc::Handle h : handles) {
      const doc::Table* t = table_at(*d, h);
      if (t == nullptr || !t->data_link) continue;
      if (t->data_link->confirmed) approved_.push_back(h);
      else questions_.emplace_back(h, t->data_link->path);
    }
    if (questions_.empty()) return run(s);
    return Step::Continue;
  }

  std::expected<Step, EngineError> run(Session& s) {
    std::uint64_t updated = 0;
    std::vector<std::string> errors;
    for (const doc::Handle h : approved_) {
      // Confirming is right for the whole list, as approved_ holds only links already confirmed or
      // answered with "Yes".
      auto r = update(s, h, /*confirm=*/true);
      if (r) ++updated;
      else errors.push_back(r.error().display());
    }
    s.echo(std::to_string(updated) + " data link(s) updated.");
    for (std::string& e : errors) s.echo(std::move(e));
    s.set_selection({});
    return Step::Done;
  }

  SelectPhase phase_;
  std::vector<std::pair<doc::Handle, std::string>> questions_;
  std::size_t asking_ = 0;
  std::vector<doc::Handle> approved_;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_update(const Session& /*s*/) {
  return std::make_unique<UpdateM>();
}

}  // namespace kavrel::commands::table::breaks
