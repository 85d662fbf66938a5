// LINETYPE and -LINETYPE: linetypes from the built-in library or from .lin
// text (a file read through the bounded reader, or text handed in, both
// capped before parsing), reloads, and the current linetype. The scripted
// call works on a copy and commits once, so a refused current linetype
// leaves no half-done load behind.
//
// -LINETYPE: option ─► ? | Load ─► names ─► file ─► [reload questions] | Set ─► name
#include "commands/props/linfile/linfile.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <optional>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/comma_pieces.hpp"
#include "commands/layer/layer.hpp"
#include "commands/props/props.hpp"
#include "commands/props/rename/rename.hpp"
#include "doc/library.hpp"
#include "doc/lin_pat.hpp"
#include "engine/construct.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::props::linfile {

namespace {

// Every refusal here, scripted or prompted, carries this id.
constexpr std::string_view kLtId = "linetype";

// These three names are never taken from .lin text. ascii_iequals ignores case, so "BYLAYER" and
// "bylayer" are caught as well.
bool reserved_linetype(std::string_view name) {
  return ascii_iequals(name, "ByLayer") || ascii_iequals(name, "ByBlock") || ascii_iequals(name, "Continuous");
}

// Loads from the library and sets the current linetype on a copy.
std::expected<void, EngineError> library_step(doc::Drawing& d, const JsonValue& p) {
  // Loading comes before the `current` step, so one call can load a linetype and make it current.
  if (const auto load = commands::str_param(p, "load")) {
    const bool all = *load == "*";
    bool appended = false;
    // The header is passed in, so the definitions offered can depend on the drawing's settings.
    for (const doc::Linetype& lt : doc::library::standard_linetypes_for(*d.header)) {
      if (!all && !ascii_iequals(*load, lt.name)) continue;
      // A linetype the drawing already has is left as it is. This step never overwrites a
      // definition and never adds a second one under the same name.
      if (d.linetype(lt.name) != nullptr) continue;
      d.linetypes.push_back(lt);
      appended = true;
    }
    // Only a single name that is in neither the library nor the drawing is an error. Loading "*"
    // when everything is present appends nothing and still succeeds, as does naming a linetype
    // that is already loaded.
    if (!appended && !all && d.linetype(*load) == nullptr) {
      return std::unexpected(commands::bad(kLtId, "linetype " + quoted(*load) + " not found in the library"));
    }
  }
  if (const auto cur = commands::str_param(p, "current")) {
    // ByLayer and ByBlock need no record in the table; any other name, Continuous included, must
    // be found there.
    if (!ascii_iequals(*cur, "ByLayer") && !ascii_iequals(*cur, "ByBlock") && d.linetype(*cur) == nullptr) {
      return std::unexpected(commands::bad(kLtId, "linetype " + quoted(*cur) + " is not loaded"));
    }
    // mut() is called only when the stored text differs, so setting the same value again leaves
    // the header equal and finish_copy sees no change. The comparison is exact, so a different
    // letter case counts as a change.
    if (d.header->str("CELTYPE", "") != *cur) d.header.mut().set_str("CELTYPE", *cur);
  }
  return {};
}

// The reply gives loaded linetypes with their descriptions, but library entries by name alone.
JsonValue listing(const doc::Drawing& d) {
  JsonArray loaded;
  for (const doc::Linetype& lt : *d.linetypes) {
    loaded.emplace_back(JsonObject{{"name", lt.name}, {"description", lt.description}});
  }
  JsonArray library;
  for (const doc::Linetype& lt : doc::library::standard_linetypes()) library.emplace_back(lt.name);
  return JsonValue(JsonObject{{"loaded", JsonValue(std::move(loaded))}, {"library", JsonValue(std::move(library))}});
}

JsonValue texts(const std::vector<std::string>& list) {
  JsonArray a;
  for (const std::string& s : list) a.emplace_back(s);
  return JsonValue(std::move(a));
}

// The drawing's linetype table changed (compared by value).
bool same_tables(const doc::Drawing& a, const doc::Drawing& b) {
  // Two drawings that still share one table are equal without looking inside it; the comparison by
  // value runs only when the tables are separate objects.
  return a.linetypes.ptr() == b.linetypes.ptr() || *a.linetypes == *b.linetypes;
}

// Shared ending of both scripted branches. It commits only when the linetype table or the header
// differs, so a call that merely asks for the listing makes no commit.
std::expected<JsonValue, EngineError> finish_copy(Session& s, const doc::Drawing& before, doc::Drawing next) {
  const bool changed = !same_tables(before, next) || !(*before.header == *next.header);
  // The listing is built from `next` before the commit moves that drawing away.
  JsonValue out = listing(next);
  if (changed) {
    if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
  }
  return out;
}

}  // namespace

// Parser warnings are passed on first, then each parsed definition goes through the pattern,
// reserved-name and valid-name tests in that order. Since the pattern comes first, a reserved name
// is warned about only when the caller's patterns select it. With "DASH*,HIDDEN", a definition
// needs to match just one of the two pieces.
std::vector<doc::Linetype> read(std::string_view text, std::string_view patterns, Loaded& loaded) {
  doc::files::Parsed<doc::Linetype> parsed = doc::files::parse_lin(text);
  for (std::string& w : parsed.warnings) loaded.warnings.push_back(std::move(w));
  const std::vector<std::string> pieces = comma_pieces(patterns);
  std::vector<doc::Linetype> out;
  for (doc::Linetype& lt : parsed.items) {
    const bool wanted =
        std::ranges::any_of(pieces, [&](const std::string& pat) { return layer::wildcard(pat, lt.name); });
    if (!wanted) continue;
    if (reserved_linetype(lt.name)) {
      loaded.warnings.push_back(lt.name + " is a reserved name; not loaded");
      continue;
    }
    if (!rename::valid_name(lt.name)) {
      loaded.warnings.push_back(lt.name + " is not a valid linetype name; not loaded");
      continue;
    }
    out.push_back(std::move(lt));
  }
  return out;
}

void put(doc::Drawing& d, const doc::Linetype& lt, bool reload, Loaded& loaded) {
  for (const doc::DashElement& el : lt.elements) {
    // Only an element with both a text and a style name can refer to a text style the drawing
    // lacks. The linetype is still stored; the loop stops after the first such element, so each
    // linetype gives at most one of these warnings.
    if (el.text && el.style && d.text_style(*el.style) == nullptr) {
      loaded.warnings.push_back(lt.name + ": text style " + *el.style +
                                " is not in this drawing; its text uses the default style");
      break;
    }
  }
  if (const auto at = d.linetypes.position(lt.name)) {
    // The name is copied out of the table, so no reference into it is held across the mut() call
    // below. The result lists report the drawing's own spelling, not the one in the .lin text.
    const std::string stored = (*d.linetypes)[*at].name;
    if (!reload) {
      loaded.already.push_back(stored);
      return;
    }
    // The record is changed in place: it keeps its position and its name, and only the description
    // and the elements are replaced.
    doc::Linetype& rec = d.linetypes.mut()[*at];
    rec.description = lt.description;
    rec.elements = lt.elements;
    loaded.reloaded.push_back(stored);
    return;
  }
  d.linetypes.push_back(lt);
  loaded.added.push_back(lt.name);
}

// Everything from the text is put on one copy, then the optional current linetype is set on that
// copy, and finish_copy commits both together. Each early return leaves the session's drawing as
// it was.
std::expected<JsonValue, EngineError> run(Session& s, const JsonValue& p) {
  auto text = helpers::support_text(kLtId, p, "file", "text");
  if (!text) return std::unexpected(text.error());
  // A successful result can still be empty, which means that neither parameter was given.
  if (!*text) return refuse(kLtId, "`file` or `text` is required");
  // Without `load`, the pattern "*" selects every definition in the text.
  const std::string patterns(commands::str_param(p, "load").value_or("*"));
  Loaded loaded;
  const std::vector<doc::Linetype> picked = read((*text)->text, patterns, loaded);
  if (picked.empty()) {
    return refuse(kLtId, "no linetype matching " + quoted(patterns) + " in " + (*text)->source);
  }
  const bool reload = commands::bool_or(p, "reload", false);
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  doc::Drawing next = **d;
  for (const doc::Linetype& lt : picked) put(next, lt, reload, loaded);
  // Only `current` is handed on. In this branch `load` is a pattern for the .lin text; if it were
  // passed along, library_step would look for it in the built-in library too and could refuse the
  // call.
  JsonObject rest;
  if (const JsonValue* cur = p.find("current")) rest.set("current", *cur);
  if (auto ok = library_step(next, JsonValue(std::move(rest))); !ok) return std::unexpected(ok.error());
  auto out = finish_copy(s, **d, std::move(next));
  if (!out) return out;
  // finish_copy returns the object built by listing(), so the pointer is not null here.
  JsonObject* o = out->if_object();
  o->set("added", texts(loaded.added));
  o->set("reloaded", texts(loaded.reloaded));
  o->set("alreadyLoaded", texts(loaded.already));
  o->set("warnings", texts(loaded.warnings));
  return out;
}

// A parameter that is present but null counts as not given, so {"file": null, "load": "*"} goes to
// the built-in library. With neither `load` nor `current`, nothing changes and the reply is just
// the listing.
std::expected<JsonValue, EngineError> run_linetype(Session& s, const JsonValue& p) {
  const auto given = [&](std::string_view key) {
    const JsonValue* v = p.find(key);
    return v != nullptr && !v->is_null();
  };
  if (given("file") || given("text")) return run(s, p);
  auto d = drawing_of(s);
  if (!d) return std::unexpected(d.error());
  doc::Drawing next = **d;
  if (auto ok = library_step(next, p); !ok) return std::unexpected(ok.error());
  return finish_copy(s, **d, std::move(next));
}

// [SECTION] -LINETYPE

namespace {

// Each answer is handled by the method for the current stage, which also picks the next stage.
// names_ carries the answer from Names to File, and pending_ carries the questions from File to
// Reload. The Reload stage requires a non-empty pending_, because both the prompt and reload_next
// read its front element.
class DashLinetype final : public Interactive {
 public:
  enum class Stage : std::uint8_t { Option, Names, File, Reload, Current };

  std::string name() const override { return "-LINETYPE"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    s.echo("Current linetype: \"" + d->header->str("CELTYPE", "ByLayer") + "\"");
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    // Enter must be accepted at each stage, since an empty answer means the default or a step
    // back.
    const Accept typed{.text = true, .enter = true};
    switch (stage_) {
      case Stage::Option:
        return Prompt::ask("Enter an option", typed).kw({"?", "Load", "Set"});
      case Stage::Names:
        return Prompt::ask("Enter linetype(s) to load", typed);
      case Stage::File:
        return Prompt::ask("Enter name of linetype file", typed).with_default("built-in library");
      case Stage::Reload:
        return Prompt::ask("Linetype " + pending_.front().name + " is already loaded. Reload it?", typed)
            .kw({"Yes", "No"})
            .with_default("Yes");
      case Stage::Current: {
        const doc::Drawing* d = s.drawing();
        return Prompt::ask("Specify linetype name", typed)
            .kw({"?"})
            .with_default(d != nullptr ? d->header->str("CELTYPE", "ByLayer") : std::string("ByLayer"));
      }
    }
    std::unreachable();
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (in.is<Input::Cancel>()) return Step::Cancelled;
    std::string text;
    if (const auto* k = in.as<Input::Keyword>()) {
      text = k->word;
    } else if (const auto* t = in.as<Input::Text>()) {
      text = t->text;
    } else if (!in.is<Input::Enter>()) {
      // Other kinds of input, such as a selection, are ignored and the same question stays open.
      return Step::Continue;
    }
    // After a plain Enter the text is still empty, and the stages treat blanks alone in the same
    // way.
    text = std::string(trim_white_space(text));
    switch (stage_) {
      case Stage::Option:
        return option(s, text);
      case Stage::Names:
        names_ = text;
        // An empty list of names goes back to the options, so File is reached only with names to
        // look for.
        stage_ = text.empty() ? Stage::Option : Stage::File;
        return Step::Continue;
      case Stage::File:
        return text.empty() ? from_library(s) : from_file(s, text);
      case Stage::Reload:
        return reload_next(s, text);
      case Stage::Current:
        return set_current(s, text);
    }
    std::unreachable();
  }

 private:
  static void list(Session& s) {
    s.echo("Loaded linetypes:");
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return;
    // Names are padded to 20 columns so that descriptions line up; a longer name pushes its
    // description to the right.
    for (const doc::Linetype& lt : *d->linetypes) s.echo(fmt::format("{:<20} {}", lt.name, lt.description));
  }

  std::expected<Step, EngineError> option(Session& s, std::string_view text) {
    if (text.empty()) return Step::Done;
    const std::string low = ascii_lowercase(text);
    if (low == "load" || low == "l") {
      stage_ = Stage::Names;
    } else if (low == "set" || low == "s") {
      stage_ = Stage::Current;
    } else if (low == "?") {
      list(s);
    } else {
      s.echo("Invalid option keyword.");
    }
    return Step::Continue;
  }

  // Each piece is its own scripted call, so a name that is not found is reported and the rest
  // still load. library_step knows only whole names and "*", so other wildcards are not expanded
  // here as they are for a file.
  std::expected<Step, EngineError> from_library(Session& s) {
    for (const std::string& piece : comma_pieces(names_)) {
      const std::size_t before = s.drawing() != nullptr ? s.drawing()->linetypes->size() : 0;
      auto r = run_linetype(s, JsonValue(JsonObject{{"load", piece}}));
      if (!r) {
        s.echo(r.error().display());
        continue;
      }
      // The reply of run_linetype does not say what was added, so the table size decides the
      // message: 3 before and 4 after means loaded, 3 and 3 means it was already there. The
      // drawing is fetched again because the call may have committed a new one.
      const std::size_t after = s.drawing() != nullptr ? s.drawing()->linetypes->size() : 0;
      s.echo(after > before ? "Linetype(s) " + piece + " loaded." : "Linetype " + piece + " is already loaded.");
    }
    stage_ = Stage::Option;
    return Step::Continue;
  }

  // New linetypes are stored at once in a single commit; those whose name is taken wait in
  // pending_ for one question each.
  std::expected<Step, EngineError> from_file(Session& s, const std::string& path) {
    auto text = helpers::support_text(kLtId, JsonValue(JsonObject{{"file", path}}), "file", "text");
    if (!text) return std::unexpected(text.error());
    Loaded loaded;
    std::vector<doc::Linetype> picked = read(text->has_value() ? (*text)->text : std::string(), names_, loaded);
    for (const std::string& w : loaded.warnings) s.echo(w);
    if (picked.empty()) {
      s.echo("No linetype matching " + names_ + " in " + path + ".");
      stage_ = Stage::Option;
      return Step::Continue;
    }
    auto d = drawing_of(s);
    if (!d) return std::unexpected(d.error());
    Loaded stored;
    pending_.clear();
    doc::Drawing next = **d;
    for (doc::Linetype& lt : picked) {
      // The test is against the growing copy, not the session's drawing. If the file defines a new
      // name twice, the first definition is added and the second becomes a reload question.
      if (next.linetype(lt.name) != nullptr) {
        pending_.push_back(std::move(lt));
      } else {
        put(next, lt, /*reload=*/false, stored);
      }
    }
    // When every picked linetype is already loaded, the copy is unchanged and there is nothing to
    // commit.
    if (!stored.added.empty()) {
      if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
    }
    for (const std::string& w : stored.warnings) s.echo(w);
    for (const std::string& n : stored.added) s.echo("Linetype " + n + " loaded.");
    stage_ = pending_.empty() ? Stage::Option : Stage::Reload;
    return Step::Continue;
  }

  // Takes one waiting linetype per answer. Anything that does not start with n or N, Enter
  // included, means yes.
  std::expected<Step, EngineError> reload_next(Session& s, std::string_view text) {
    doc::Linetype lt = std::move(pending_.front());
    pending_.erase(pending_.begin());
    if (text.empty() || (text.front() != 'n' && text.front() != 'N')) {
      auto d = drawing_of(s);
      if (!d) return std::unexpected(d.error());
      // Each yes starts from the session's present drawing, so it builds on the reloads committed
      // by earlier answers.
      doc::Drawing next = **d;
      Loaded ignored;
      put(next, lt, /*reload=*/true, ignored);
      // Reloading an identical definition makes no commit, though the message is still shown.
      if (!(*next.linetypes == *(*d)->linetypes)) {
        if (auto ok = commit(s, std::move(next)); !ok) return std::unexpected(ok.error());
      }
      s.echo("Linetype " + lt.name + " reloaded.");
    }
    if (pending_.empty()) stage_ = Stage::Option;
    return Step::Continue;
  }

  std::expected<Step, EngineError> set_current(Session& s, const std::string& text) {
    if (text == "?") {
      list(s);
      return Step::Continue;
    }
    // The stage is reset before the call, so a refused name also returns to the options after its
    // error is shown. Only "?" keeps this question open.
    stage_ = Stage::Option;
    if (text.empty()) return Step::Continue;
    if (auto r = run_linetype(s, JsonValue(JsonObject{{"current", text}})); !r) s.echo(r.error().display());
    return Step::Continue;
  }

  // Decides both which prompt is shown and how the next answer is read.
  Stage stage_ = Stage::Option;
  std::string names_;
  // Definitions still to be asked about, in file order; the front one is the one in the prompt.
  std::vector<doc::Linetype> pending_;
};

}  // namespace

// Needs no drawing yet; begin() is where a session without one is refused.
std::expected<std::unique_ptr<Interactive>, EngineError> make_dash_linetype(const Session& /*s*/) {
  return std::make_unique<DashLinetype>();
}

}  // namespace kavrel::commands::props::linfile
