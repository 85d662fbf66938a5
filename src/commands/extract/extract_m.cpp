// The typed DATAEXTRACTION and EATTEXT: block names, combine, where the data
// goes, then the table's point and/or the file name; one extraction runs at
// the end and reports its rows.
//
// Call flow of ExtractM:
//   0 names ─► 1 combine ─► 2 where ─► Table/Both: 3 point ─► (Both) 4 file ─► finish
//                                  ─► File: 4 file ─► finish
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/extract/extract.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::extract {

namespace {

// The last component's extension replaced by (or completed with) "csv".
std::string with_csv(std::string_view path) {
  // The dot counts only behind the first character of the name: "/x/plan.dwg" becomes
  // "/x/plan.csv", while "a.b/plan" and "/x/.plan" just get ".csv" added.
  const std::size_t slash = path.find_last_of('/');
  const std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  if (dot != std::string_view::npos && dot > name_at) return std::string(path.substr(0, dot)) + ".csv";
  return std::string(path) + ".csv";
}

// The answers wait in members while `step_` names the question being asked. prompt() and input()
// switch on the same numbers, so a new step has to go into both. Nothing is written or placed
// before finish(), so leaving early has no effect on the drawing. Input of the wrong kind does not
// move `step_`: it repeats the question or returns an error.
class ExtractM final : public Interactive {
 public:
  std::string name() const override { return "DATAEXTRACTION"; }

  Prompt prompt(const Session& s) const override {
    Accept a;
    a.enter = true;
    Accept text = a;
    text.text = true;
    switch (step_) {
      case 0: return Prompt::ask("Enter block names to extract", text).with_default("*");
      case 1: return Prompt::ask("Combine identical rows?", a).kw({"Yes", "No"}).with_default("Yes");
      case 2: return Prompt::ask("Where should the data go?", a).kw({"Table", "File", "Both"}).with_default("Table");
      case 3: {
        Accept p = a;
        p.point = true;
        return Prompt::ask("Specify insertion point of the table", p);
      }
      // Step 4. input() calls default_file() again on Enter, so the name offered here is the one
      // used.
      default: return Prompt::ask("Enter file name", text).with_default(default_file(s));
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    const auto* kw = in.as<Input::Keyword>();
    const auto* text = in.as<Input::Text>();
    const bool enter = in.is<Input::Enter>();
    switch (step_) {
      case 0: {
        if (text == nullptr && !enter) return Step::Continue;
        const std::string_view t = text != nullptr ? trim_white_space(text->text) : std::string_view();
        // Enter and blank text both take the offered default.
        blocks_ = t.empty() ? std::string("*") : std::string(t);
        step_ = 1;
        return Step::Continue;
      }
      case 1:
        if (kw == nullptr && !enter) return std::unexpected(EngineError::message("Invalid option keyword."));
        // Only the keyword No turns combining off; Enter and Yes leave it on.
        combine_ = !(kw != nullptr && kw->word == "No");
        step_ = 2;
        return Step::Continue;
      case 2:
        if (kw != nullptr && kw->word == "File") {
          file_ = true;
          step_ = 4;
        } else if (kw != nullptr && kw->word == "Both") {
          // `file_` is remembered here so that the point step knows to go on to the file name
          // instead of finishing.
          table_ = file_ = true;
          step_ = 3;
        } else if ((kw != nullptr && kw->word == "Table") || enter) {
          table_ = true;
          step_ = 3;
        } else {
          return std::unexpected(EngineError::message("Invalid option keyword."));
        }
        return Step::Continue;
      case 3: {
        // No default point is offered, so Enter ends the command, even when a file was asked for
        // as well.
        if (enter) return Step::Cancelled;
        const auto* p = in.as<Input::Point>();
        if (p == nullptr) return Step::Continue;
        at_ = p->p;
        if (file_) {
          step_ = 4;
          return Step::Continue;
        }
        // Without a path extract() writes no file.
        return finish(s, std::nullopt);
      }
      default: {
        if (text == nullptr && !enter) return Step::Continue;
        const std::string_view t = text != nullptr ? trim_white_space(text->text) : std::string_view();
        return finish(s, t.empty() ? default_file(s) : std::string(t));
      }
    }
  }

 private:
  // The empty parameters name no handles, so found() goes through model space and every layout.
  // The tag pattern is not asked for and stays at "*".
  std::expected<Step, EngineError> finish(Session& s, const std::optional<std::string>& path) {
    Options options;
    options.blocks = blocks_.value_or("*");
    options.combine = combine_;
    // Without a point extract() skips the table and its size limits, so a File run may produce any
    // number of rows.
    auto r = extract(s, JsonValue(JsonObject{}), options, path, table_ ? at_ : std::nullopt, std::nullopt);
    if (!r) return std::unexpected(r.error());
    const JsonValue* rows = r->find("rows");
    // Counts rows, not references: five identical references that were combined are reported as "1
    // row extracted."
    const std::size_t n = rows != nullptr && rows->is_array() ? rows->if_array()->size() : 0;
    s.echo(std::to_string(n) + " row" + (n == 1 ? "" : "s") + " extracted.");
    // The reply has this key only when a file was written.
    if (const JsonValue* f = r->find("file"); f != nullptr && f->if_string() != nullptr) {
      s.echo("Written to " + *f->if_string() + ".");
    }
    return Step::Done;
  }

  std::optional<geom::Vec2> at_;
  std::optional<std::string> blocks_;
  bool combine_ = false;
  bool table_ = false;
  bool file_ = false;
  std::uint8_t step_ = 0;
};

}  // namespace

std::string default_file(const Session& s) {
  const DocState* doc = s.state();
  if (doc == nullptr) return "extraction.csv";
  // A document without a path lends its title instead, so "Drawing1" gives "Drawing1.csv". The
  // lossy conversion keeps the default valid text for the prompt even if the path holds other
  // bytes.
  return utf8_lossy(with_csv(doc->path ? std::string_view(*doc->path) : std::string_view(doc->title)));
}

std::expected<std::unique_ptr<Interactive>, EngineError> make_extract_machine(const Session& /*s*/) {
  return std::make_unique<ExtractM>();
}

}  // namespace kavrel::commands::extract
