// STYLESMANAGER: the drawing's plot style tables listed, shown, created,
// edited, deleted, imported and exported. A built-in table is never changed
// in place: editing one stores a copy under its name that hides it. Every
// action works on a copy of the table, so a failing call stores nothing.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/file_io.hpp"
#include "base/json.hpp"
#include "base/utf8.hpp"
#include "commands/layout/plotstyle/plotstyle.hpp"
#include "doc/plot_style.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::layout::plotstyle {

namespace {

using TableResult = std::expected<JsonValue, EngineError>;

constexpr std::string_view kManagerId = "stylesmanager";
// Limit in characters for names and descriptions given by the caller.
constexpr std::size_t kMaxTableText = 255;
// sm_set checks this before it adds a style to a named table.
constexpr std::size_t kMaxNamedStyles = 1024;

EngineError sm_bad(std::string_view message) { return commands::bad(kManagerId, message); }

// Returns at most `chars` whole characters. It stops early at the end of the text or where
// decoding fails, so the result never ends inside a character.
std::string cut(std::string_view s, std::size_t chars) {
  std::size_t pos = 0;
  for (std::size_t i = 0; i < chars && pos < s.size(); ++i) {
    if (!utf8_next(s, pos)) break;
  }
  return std::string(s.substr(0, pos));
}

// Trimming comes first, so surrounding spaces do not use up the limit.
std::string clean_name(std::string_view s) { return cut(trim_white_space(s), kMaxTableText); }

const std::vector<doc::PlotStyleTable>& tables_of(const doc::Drawing& d) { return *d.plot_style_tables; }

// Looks only at tables stored in the drawing, with ASCII case ignored. A built-in table that was
// never edited is not found here, which is how sm_delete refuses it.
bool in_drawing(const doc::Drawing& d, std::string_view name) {
  return std::any_of(tables_of(d).begin(), tables_of(d).end(),
                     [&](const doc::PlotStyleTable& t) { return ascii_iequals(t.name, name); });
}

// `builtin` is true only while the drawing keeps no table of that name: a stored copy of
// monochrome.ctb reports `builtin` false and `inDrawing` true. Callers pass the drawing from
// before their change, so `inDrawing` tells whether the name was already taken.
JsonValue table_summary(const doc::Drawing& d, const doc::PlotStyleTable& t) {
  const bool kept = in_drawing(d, t.name);
  JsonObject o;
  o.set("builtin", JsonValue(!kept && doc::PlotStyleTable::builtin(t.name).has_value()));
  o.set("description", JsonValue(t.description));
  o.set("inDrawing", JsonValue(kept));
  o.set("kind", JsonValue(std::string(doc::json_name(t.kind))));
  o.set("name", JsonValue(t.name));
  o.set("styles", JsonValue(static_cast<std::uint64_t>(t.styles.size())));
  return JsonValue(std::move(o));
}

// Every action but list and load starts here. A missing or blank name is refused, and the result
// is trimmed and cut.
std::expected<std::string, EngineError> table_name(const JsonValue& params) {
  const auto n = commands::str_param(params, "name");
  if (!n || trim_white_space(*n).empty()) return std::unexpected(sm_bad("`name` (the table) is required"));
  return clean_name(*n);
}

// The table is returned by value, so a caller can edit it freely and nothing reaches the drawing
// until store_table.
std::expected<doc::PlotStyleTable, EngineError> find_table(const doc::Drawing& d, std::string_view name) {
  auto t = doc::plotstyle::plot_style_table(tables_of(d), name);
  if (!t) return std::unexpected(sm_bad("no plot style table `" + std::string(name) + "`"));
  return std::move(*t);
}

// Replaces the drawing's table of that name (ASCII case ignored) in place, or
// appends the table.
std::expected<void, EngineError> store_table(Session& session, doc::PlotStyleTable table) {
  // Callers finish all their checks before this, because it is the step that changes the drawing.
  auto m = session.doc_mut();
  if (!m) return std::unexpected(m.error());
  auto& tables = (*m)->plot_style_tables.mut();
  for (doc::PlotStyleTable& t : tables) {
    if (ascii_iequals(t.name, table.name)) {
      // The whole table is replaced, including the spelling of its name.
      t = std::move(table);
      return {};
    }
  }
  tables.push_back(std::move(table));
  return {};
}

// The position of the matching name is cast straight to the enum, so each names array must follow
// the order of its enum's values, starting at 0. Case matters here, unlike for table and style
// names. Anything but a listed string gives nothing.
template <class E, std::size_t N>
std::optional<E> enum_named(const JsonValue& v, const std::array<std::string_view, N>& names) {
  const std::string* s = v.if_string();
  if (s == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (*s == names[i]) return static_cast<E>(i);
  }
  return std::nullopt;
}

// Null, an empty string and "object" in any case all ask for a reset. Colour, linetype and
// description use this test.
bool clears(const JsonValue& v) {
  const std::string* s = v.if_string();
  return v.is_null() || (s != nullptr && (s->empty() || ascii_iequals(*s, "object")));
}

// Changes only the settings whose keys are present, writing each as soon as it is checked. A later
// bad key therefore leaves s half edited, which does no harm as sm_set passes a style of its own
// copy and drops that copy on an error.
std::expected<void, EngineError> edit_style(doc::PlotStyle& s, const JsonValue& edit) {
  if (const JsonValue* c = edit.find("color")) {
    // Resets are tested before parsing because "" and "object" are strings too and would otherwise
    // be read as colours.
    if (clears(*c)) {
      s.color.reset();
    } else if (c->if_string() != nullptr) {
      const auto rgb = color::Rgb::parse_hex(*c->if_string());
      if (!rgb) return std::unexpected(sm_bad("`color` must be \"#rrggbb\" or null"));
      s.color = *rgb;
    } else {
      return std::unexpected(sm_bad("`color` must be a string or null"));
    }
  }
  if (const JsonValue* l = edit.find("linetype")) {
    if (clears(*l)) {
      s.linetype.reset();
    } else if (l->if_string() != nullptr) {
      s.linetype = clean_name(*l->if_string());
    } else {
      return std::unexpected(sm_bad("`linetype` must be a string or null"));
    }
  }
  if (const JsonValue* t = edit.find("description")) {
    if (clears(*t)) {
      s.description.clear();
    } else if (t->if_string() != nullptr) {
      s.description = clean_name(*t->if_string());
    } else {
      return std::unexpected(sm_bad("`description` must be a string or null"));
    }
  }
  if (const JsonValue* g = edit.find("grayscale")) {
    if (g->if_bool() == nullptr) return std::unexpected(sm_bad("`grayscale` must be true or false"));
    s.grayscale = *g->if_bool();
  }
  if (const JsonValue* sc = edit.find("screening")) {
    const auto v = sc->as_f64();
    // The range test must come before the cast: it refuses NaN and keeps the value within what 8
    // bits can hold.
    if (!v || !(*v >= 0 && *v <= 100)) return std::unexpected(sm_bad("`screening` must be 0 to 100"));
    // Fractions are dropped, so 49.9 is stored as 49.
    s.screening = static_cast<std::uint8_t>(std::trunc(*v));
  }
  if (const JsonValue* w = edit.find("lineweight")) {
    // An empty string is not a reset here, so clears() can't be used; it goes on to the number
    // check.
    if (w->is_null() || (w->if_string() != nullptr && ascii_iequals(*w->if_string(), "object"))) {
      s.lineweight.reset();
    } else {
      const auto mm = w->as_f64();
      // At most 2.11 mm, or 211 hundredths, gets through, which fits the 16-bit field.
      if (!mm || !(*mm >= 0 && *mm <= 2.11)) {
        return std::unexpected(sm_bad("`lineweight` must be 0 to 2.11 mm or null"));
      }
      // Hundredths are rounded, not truncated: 0.29 mm is stored as 29.
      s.lineweight = static_cast<std::uint16_t>(std::round(*mm * 100));
    }
  }
  if (const JsonValue* e = edit.find("end")) {
    // The order is part of the meaning: `butt` at position 1 is stored as the EndStyle with value
    // 1. Moving an entry would silently change what is stored.
    constexpr std::array<std::string_view, 5> kEnds{"object", "butt", "square", "round", "diamond"};
    const auto v = enum_named<doc::EndStyle>(*e, kEnds);
    if (!v) return std::unexpected(sm_bad("`end` must be object, butt, square, round or diamond"));
    s.end = *v;
  }
  if (const JsonValue* j = edit.find("join")) {
    // Ordered by the values of JoinStyle; it shares most words with the list for `end`, but
    // positions 1 and 2 mean something else.
    constexpr std::array<std::string_view, 5> kJoins{"object", "miter", "bevel", "round", "diamond"};
    const auto v = enum_named<doc::JoinStyle>(*j, kJoins);
    if (!v) return std::unexpected(sm_bad("`join` must be object, miter, bevel, round or diamond"));
    s.join = *v;
  }
  if (const JsonValue* f = edit.find("fill")) {
    // Ordered by the values of FillStyle, from `object` at 0 to `verticalBars` at 9. The
    // mixed-case names must be given exactly as written here.
    constexpr std::array<std::string_view, 10> kFills{"object",         "solid",     "checkerboard", "crosshatch",
                                                      "diamonds",       "horizontalBars", "slantLeft", "slantRight",
                                                      "squareDots",     "verticalBars"};
    const auto v = enum_named<doc::FillStyle>(*f, kFills);
    if (!v) {
      return std::unexpected(sm_bad("`fill` must be object, solid, checkerboard, crosshatch, diamonds, "
                                    "horizontalBars, slantLeft, slantRight, squareDots or verticalBars"));
    }
    s.fill = *v;
  }
  return {};
}

// The system's part of the atomic writer's or reader's message.
std::string reason_after(const std::filesystem::path& path, std::string_view message) {
  // For the path `a.ctb`, the message `a.ctb: access denied` is cut to `access denied`, so the
  // caller can put its own spelling of the path in front without showing it twice.
  const std::string named = path.string() + ": ";
  const std::size_t at = message.find(named);
  return at == std::string_view::npos ? std::string(message) : std::string(message.substr(at + named.size()));
}

// Each name is looked up again for its summary, and one that gives no table is left out of the
// list.
TableResult sm_list(const doc::Drawing& d) {
  JsonArray out;
  for (const std::string& name : doc::plotstyle::plot_style_table_names(tables_of(d))) {
    if (auto t = doc::plotstyle::plot_style_table(tables_of(d), name)) out.push_back(table_summary(d, *t));
  }
  JsonObject o;
  o.set("tables", JsonValue(std::move(out)));
  return JsonValue(std::move(o));
}

// Returns the full table with the two origin flags added.
TableResult sm_get(const doc::Drawing& d, const JsonValue& params) {
  auto name = table_name(params);
  if (!name) return std::unexpected(name.error());
  auto t = find_table(d, *name);
  if (!t) return std::unexpected(t.error());
  JsonValue v = doc::to_json_value(*t);
  // The flags are copied from the summary rather than worked out here, so get and list can't
  // disagree about a table.
  const JsonValue s = table_summary(d, *t);
  // if_object() is used without a test, so this relies on to_json_value giving an object for a
  // table.
  v.if_object()->set("builtin", *s.find("builtin"));
  v.if_object()->set("inDrawing", *s.find("inDrawing"));
  return v;
}

// Picks a starting table, makes the name's ending agree with its kind, refuses a name already in
// the drawing, then stores the result.
TableResult sm_new(Session& session, const doc::Drawing& d, const JsonValue& params) {
  auto name = table_name(params);
  if (!name) return std::unexpected(name.error());
  doc::PlotStyleTable t;
  // Name and description stay empty here because they are filled in further down for every kind of
  // start.
  const auto fresh = [](doc::PlotStyleKind kind) {
    if (kind == doc::PlotStyleKind::Named) return doc::PlotStyleTable::named("", "", {});
    return doc::PlotStyleTable::color_dependent("", "", [](doc::PlotStyle&) {});
  };
  // `from` wins over `kind`: the new table takes over the source's kind, styles and description,
  // and a `kind` in the same request is not read.
  if (const auto from = commands::str_param(params, "from")) {
    auto found = find_table(d, *from);
    if (!found) return std::unexpected(found.error());
    t = std::move(*found);
  } else if (const auto kind = commands::str_param(params, "kind")) {
    if (ascii_iequals(*kind, "colorDependent") || ascii_iequals(*kind, "ctb")) {
      t = fresh(doc::PlotStyleKind::ColorDependent);
    } else if (ascii_iequals(*kind, "named") || ascii_iequals(*kind, "stb")) {
      t = fresh(doc::PlotStyleKind::Named);
    } else {
      return std::unexpected(sm_bad("`kind` must be colorDependent or named"));
    }
  } else {
    // With neither key the name decides: `walls.stb` starts a named table, while `walls` or
    // `walls.ctb` starts a colour-dependent one.
    t = fresh(ascii_lowercase(*name).ends_with(".stb") ? doc::PlotStyleKind::Named
                                                       : doc::PlotStyleKind::ColorDependent);
  }
  const bool named = t.kind == doc::PlotStyleKind::Named;
  const std::string_view expected = named ? ".stb" : ".ctb";
  const std::string_view other = named ? ".ctb" : ".stb";
  const std::string lower = ascii_lowercase(*name);
  std::string full = *name;
  // A name with the other kind's ending is refused instead of extended; otherwise a named table
  // called `walls.ctb` would become `walls.ctb.stb`.
  if (lower.size() > 3 && lower.ends_with(other)) {
    return std::unexpected(sm_bad(std::string("a ") + (named ? "named" : "colour-dependent") +
                                  " table's name ends in " + std::string(expected)));
  }
  // `Walls` becomes `Walls.ctb` for a colour-dependent table, while `Walls.CTB` is kept as typed
  // because the test uses the lower-case form.
  if (!(lower.size() > 3 && lower.ends_with(expected))) full += expected;
  // Tested with the completed name, so `Walls` collides with a stored `walls.ctb`. Only stored
  // tables count, so a new table may take a built-in one's name and hide it.
  if (in_drawing(d, full)) return std::unexpected(sm_bad("plot style table `" + full + "` already exists"));
  t.name = full;
  if (const auto desc = commands::str_param(params, "description")) t.description = cut(*desc, kMaxTableText);
  // Runs after name and description are set, so that they pass through it too.
  t = std::move(t).sanitized();
  // Made before store_table because the table is moved away there.
  JsonValue summary = table_summary(d, t);
  if (auto ok = store_table(session, std::move(t)); !ok) return std::unexpected(ok.error());
  return summary;
}

// Applies the description, then a removal, then a style edit, all to one copy that is stored at
// the end. Since removal runs first, a request that removes and edits the same style of a named
// table gets a fresh style with just the new settings.
TableResult sm_set(Session& session, const doc::Drawing& d, const JsonValue& params) {
  auto name = table_name(params);
  if (!name) return std::unexpected(name.error());
  auto found = find_table(d, *name);
  if (!found) return std::unexpected(found.error());
  doc::PlotStyleTable t = std::move(*found);
  const bool named = t.kind == doc::PlotStyleKind::Named;
  if (const auto desc = commands::str_param(params, "description")) t.description = cut(*desc, kMaxTableText);
  if (const auto rm = commands::str_param(params, "removeStyle")) {
    if (!named) return std::unexpected(sm_bad("a colour-dependent table always has 255 styles"));
    // The name is trimmed for this test, so Normal is protected in any case and with spaces around
    // it.
    if (ascii_iequals(trim_white_space(*rm), "Normal")) {
      return std::unexpected(sm_bad("the Normal style can't be removed"));
    }
    const std::size_t before = t.styles.size();
    std::erase_if(t.styles, [&](const doc::PlotStyle& s) { return ascii_iequals(s.name, *rm); });
    // An unchanged count means nothing matched, and that is reported as an error rather than
    // passed off as a removal.
    if (t.styles.size() == before) {
      return std::unexpected(sm_bad("`" + t.name + "` has no style `" + std::string(*rm) + "`"));
    }
  }
  if (const JsonValue* edit = params.find("style")) {
    const auto sn = edit->is_object() ? commands::str_param(*edit, "name") : std::nullopt;
    // This also catches a `style` that is not an object, since sn is then empty.
    if (!sn || trim_white_space(*sn).empty()) return std::unexpected(sm_bad("`style.name` is required"));
    const std::string style_name = clean_name(*sn);
    auto it = std::find_if(t.styles.begin(), t.styles.end(),
                           [&](const doc::PlotStyle& s) { return ascii_iequals(s.name, style_name); });
    // An unknown name adds a style to a named table. In a colour-dependent table the set of styles
    // is fixed, so it is an error there.
    if (it == t.styles.end()) {
      if (!named) {
        return std::unexpected(sm_bad("`" + t.name + "` has no style `" + style_name +
                                      "` (colour-dependent styles are Color_1 to Color_255)"));
      }
      // A table with 1024 styles takes no more, but its existing styles can still be edited.
      if (t.styles.size() >= kMaxNamedStyles) return std::unexpected(sm_bad("the table has too many styles"));
      t.styles.push_back(doc::PlotStyle::object(style_name));
      // The iterator is taken again because push_back may have moved the styles, and the old one
      // pointed at the end anyway.
      it = t.styles.end() - 1;
    }
    if (auto ok = edit_style(*it, *edit); !ok) return std::unexpected(ok.error());
  }
  t = std::move(t).sanitized();
  // Unlike the summary that new and load return, the answer is the whole table, built before the
  // move into store_table.
  JsonValue out = doc::to_json_value(t);
  if (auto ok = store_table(session, std::move(t)); !ok) return std::unexpected(ok.error());
  return out;
}

// Removes the stored table only. Layouts that name it keep that name, and if it was an edited copy
// of a built-in table, the built-in one is no longer hidden.
TableResult sm_delete(Session& session, const doc::Drawing& d, const JsonValue& params) {
  auto name = table_name(params);
  if (!name) return std::unexpected(name.error());
  // Tested before doc_mut, so a refused delete never asks for a drawing to change.
  if (!in_drawing(d, *name)) {
    return std::unexpected(
        sm_bad("the drawing keeps no plot style table `" + *name + "` (built-in tables can't be deleted)"));
  }
  auto m = session.doc_mut();
  if (!m) return std::unexpected(m.error());
  // Erases every table whose name matches with case ignored, not just the first.
  std::erase_if((*m)->plot_style_tables.mut(),
                [&](const doc::PlotStyleTable& t) { return ascii_iequals(t.name, *name); });
  JsonObject o;
  o.set("deleted", JsonValue(*name));
  return JsonValue(std::move(o));
}

// Writes the table's file text to `path`, or returns it as `text` without one. Built-in tables can
// be exported too, because find_table is used and not in_drawing.
TableResult sm_save(const doc::Drawing& d, const JsonValue& params) {
  auto name = table_name(params);
  if (!name) return std::unexpected(name.error());
  auto t = find_table(d, *name);
  if (!t) return std::unexpected(t.error());
  const std::string text = t->to_file_text();
  JsonObject o;
  o.set("name", JsonValue(*name));
  if (const auto path = commands::str_param(params, "path")) {
    const std::filesystem::path file{std::string(*path)};
    if (auto w = write_file_atomic(file, text); !w) {
      return std::unexpected(sm_bad(std::string(*path) + ": " + reason_after(file, w.error())));
    }
    o.set("bytes", JsonValue(static_cast<std::uint64_t>(text.size())));
    o.set("path", JsonValue(std::string(*path)));
  } else {
    o.set("text", JsonValue(text));
  }
  return JsonValue(std::move(o));
}

// `text` wins when both sources are given, and `path` is then not read. A table of the same name
// is replaced without an error, unlike in sm_new, and `inDrawing` in the answer shows that this
// happened.
TableResult sm_load(Session& session, const doc::Drawing& d, const JsonValue& params) {
  std::string text;
  if (const auto t = commands::str_param(params, "text")) {
    text = std::string(*t);
  } else if (const auto path = commands::str_param(params, "path")) {
    auto read = read_text_file_limited(std::filesystem::path(std::string(*path)), doc::kPlotStyleTableFileLimit);
    if (!read) {
      // An oversized file gets wording of its own; other read faults use the reader's message with
      // the same limit.
      if (read.error().fault == FileReadFault::TooLarge) {
        return std::unexpected(sm_bad(std::string(*path) + ": the plot style table file is too large"));
      }
      return std::unexpected(sm_bad(std::string(*path) + ": " + read.error().message(doc::kPlotStyleTableFileLimit)));
    }
    // Tested before parsing, so a file in another encoding gets this message instead of one about
    // the table's format.
    if (!is_valid_utf8(*read)) return std::unexpected(sm_bad(std::string(*path) + ": the file is not UTF-8 text"));
    text = std::move(*read);
  } else {
    return std::unexpected(sm_bad("`path` or `text` is required"));
  }
  auto t = doc::PlotStyleTable::from_file_text(text);
  if (!t) return std::unexpected(sm_bad(t.error()));
  // A name from the caller replaces the one in the file, and a blank one is ignored.
  if (const auto n = commands::str_param(params, "name"); n && !trim_white_space(*n).empty()) t->name = clean_name(*n);
  // Tested after the caller's name is applied, so a nameless file can be loaded by passing `name`.
  if (t->name.empty()) return std::unexpected(sm_bad("the table has no name: pass `name`"));
  JsonValue summary = table_summary(d, *t);
  if (auto ok = store_table(session, std::move(*t)); !ok) return std::unexpected(ok.error());
  return summary;
}

}  // namespace

// Chooses the action and gives each one the drawing as it was at the start. Only new, set, delete
// and load also receive the session, so list, get and save have no way to change the drawing.
std::expected<JsonValue, EngineError> run_stylesmanager(Session& session, const JsonValue& params) {
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The drawing before any change: the answers describe the table stored
  // against the drawing as the call found it.
  const doc::Drawing before = *d;
  // Stays in force when `action` is missing or is not a string.
  std::string action = "list";
  if (const JsonValue* a = params.if_object() != nullptr ? params.find("action") : nullptr;
      a != nullptr && a->if_string() != nullptr) {
    // Actions are matched in any ASCII case, and the unknown-action message shows the lower-case
    // form.
    action = ascii_lowercase(*a->if_string());
  }
  if (action == "list") return sm_list(before);
  if (action == "get") return sm_get(before, params);
  if (action == "new") return sm_new(session, before, params);
  if (action == "set") return sm_set(session, before, params);
  if (action == "delete") return sm_delete(session, before, params);
  if (action == "load") return sm_load(session, before, params);
  if (action == "save") return sm_save(before, params);
  return std::unexpected(sm_bad("unknown action `" + action + "` (list, get, new, set, delete, load, save)"));
}

}  // namespace kavrel::commands::layout::plotstyle
