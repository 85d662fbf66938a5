// The scripted -VPORTS and vports.activate, the tiling geometry and the live
// layout. Every check runs before the drawing is taken for writing, so a
// refusal leaves neither a change nor an undo step.
#include "commands/view/view.hpp"
#include "commands/view/vports/vports.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "commands/layer/layer.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::view::vports {

namespace {

// Carries out the viewport commands on JSON parameters. run_vports reads the option, takes a
// snapshot of the live layout and passes both to one function per option; those that alter the
// layout compute a new tile list and give it to apply(), which alone writes the "*Active"
// configuration and the document's tile state. The tile list keeps a fixed order rule: the current
// tile comes first after each apply(). Saved configurations sit in the same vport_configs list as
// "*Active", so code that walks the list for saved ones has to skip that name. Tile numbers count
// from 1 in parameters and results and from 0 inside.
constexpr std::string_view kId = "-vports";
// Compared without regard to case through is_active_name. The leading asterisk keeps it apart from
// names that save() accepts, as valid_name rejects that character.
constexpr std::string_view kActive = "*Active";
constexpr std::size_t kMaxPatterns = 1000;
// An absolute distance in canvas units, where the whole Model tab measures 1 by 1. It absorbs the
// rounding left by dividing into thirds.
constexpr double kJoinTolerance = 1e-6;

using Run = std::expected<JsonValue, EngineError>;

std::unexpected<EngineError> refuse(std::string text) { return std::unexpected(EngineError::message(std::move(text))); }
std::unexpected<EngineError> invalid(std::string_view id, std::string_view text) {
  return std::unexpected(commands::bad(id, text));
}

// JSON has no notation for infinity or NaN, so such a value is reported as null.
JsonValue num(double v) { return std::isfinite(v) ? JsonValue(v) : JsonValue(nullptr); }
JsonValue pair_json(geom::Vec2 p) { return JsonValue(JsonArray{num(p.x), num(p.y)}); }

TileBox box_of(const doc::VportTile& t) { return TileBox{t.lower_left, t.upper_right}; }

bool is_active_name(std::string_view name) { return ascii_iequals(name, kActive); }

// The option as text: a number's JSON text (so 2.0 stays "2.0" and is
// refused), a text trimmed and lower-cased; "list" when there is none.
std::string option_text(const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("option") : nullptr;
  if (v == nullptr) return "list";
  if (v->is_number()) return to_json(*v);
  if (const std::string* s = v->if_string()) return ascii_lowercase(trim_white_space(*s));
  // A value of another type, such as true or null, also reads as a listing, the option that
  // changes nothing.
  return "list";
}

// 1 for the single forms, 2 to 4 for the divides; none otherwise.
std::optional<std::uint64_t> option_count(std::string_view option) {
  if (option == "1" || option == "si" || option == "single") return 1;
  if (option == "2") return 2;
  if (option == "3") return 3;
  if (option == "4") return 4;
  return std::nullopt;
}

// A missing name and a blank one both give an empty string, which save() refuses as invalid and
// restore() fails to find.
std::string name_param(const JsonValue& params) {
  const auto s = commands::str_param(params, "name");
  return s ? std::string(trim_white_space(*s)) : std::string();
}

// An empty pattern list matches nothing, which is why list() puts in "*" and remove() refuses
// first.
bool matches_any(std::span<const std::string> patterns, std::string_view name) {
  return std::ranges::any_of(patterns, [&](const std::string& p) { return layer::wildcard(p, name); });
}

// The tile with its rectangle replaced.
doc::VportTile with_box(const doc::VportTile& view_of, const TileBox& b) {
  doc::VportTile t = view_of;
  t.lower_left = b.lower_left;
  t.upper_right = b.upper_right;
  return t;
}

// The drawing's "*Active" entries change: any to remove, or a tiled list to add.
bool configs_change(const doc::Drawing& d, std::size_t tile_count) {
  return tile_count > 1 || std::ranges::any_of(*d.vport_configs, [](const doc::VportConfig& c) {
           return is_active_name(c.name);
         });
}

std::string rect_text(const doc::VportTile& t) {
  return fmt_fixed(t.lower_left.x, 4) + "," + fmt_fixed(t.lower_left.y, 4) + "  " + fmt_fixed(t.upper_right.x, 4) +
         "," + fmt_fixed(t.upper_right.y, 4);
}

// [SECTION] Options

Run single(Session& session, const tiles::Live& now) {
  const doc::VportTile& cur = now.tiles[now.current];
  if (auto ok = apply(session, {with_box(cur, TileBox{{0, 0}, {1, 1}})}, 0); !ok) return std::unexpected(ok.error());
  return summary(session);
}

// Replaces the current tile, or the whole display, by n tiles that all start with the current
// tile's view. For example, dividing the right half (0.5,0)-(1,1) in two vertically gives
// (0.5,0)-(0.75,1) and (0.75,0)-(1,1), and the left half stays as it was.
Run divide(Session& session, const JsonValue& params, const tiles::Live& now, std::size_t n) {
  const doc::VportTile& cur = now.tiles[now.current];
  const auto apply_to = commands::str_param(params, "applyTo");
  // An applyTo other than "display" is not refused; it means the current tile.
  const bool display = apply_to && ascii_iequals(*apply_to, "display");
  const TileBox base = display ? TileBox{{0, 0}, {1, 1}} : box_of(cur);
  const std::string arrangement(commands::str_param(params, "arrangement").value_or(""));
  const auto boxes = split(base, n, arrangement);
  // n is 2 to 4 here and a count of 4 accepts whatever arrangement is given, so an empty result
  // can only mean an arrangement that does not fit 2 or 3.
  if (!boxes) {
    return invalid(kId, "unknown arrangement `" + arrangement + "` for " + std::to_string(n) + " viewports");
  }
  for (const TileBox& b : *boxes) {
    // Written as a negated >= so that a NaN side is refused too. A side of 1 halved six times is
    // 0.015625 and still passes; a seventh halving gives 0.0078125 and is refused.
    if (!(b.upper_right.x - b.lower_left.x >= kMinTileSide) || !(b.upper_right.y - b.lower_left.y >= kMinTileSide)) {
      return refuse("The current viewport is too small to divide.");
    }
  }
  std::vector<doc::VportTile> next;
  // With "display" the list stays empty, so the new tiles replace the whole layout.
  if (!display) {
    for (std::size_t i = 0; i < now.tiles.size(); ++i) {
      if (i != now.current) next.push_back(now.tiles[i]);
    }
  }
  // Also the index of the first new box once the boxes are appended, and so the tile that becomes
  // current. Three tiles with the current one divided in three give kept = 2 and five tiles in
  // all.
  const std::size_t kept = next.size();
  if (kept + boxes->size() > doc::kMaxVportTiles) {
    return refuse("At most " + std::to_string(doc::kMaxVportTiles) + " viewports can be shown.");
  }
  for (const TileBox& b : *boxes) next.push_back(with_box(cur, b));
  if (auto ok = apply(session, std::move(next), kept); !ok) return std::unexpected(ok.error());
  return summary(session);
}

// Merges two tiles into one that keeps the dominant tile's view. Joining the last two tiles leaves
// a single one, and apply() then returns the tab to its untiled form.
Run join(Session& session, const JsonValue& params, const tiles::Live& now) {
  if (auto ok = model_only(session); !ok) return std::unexpected(ok.error());
  const std::size_t n = now.tiles.size();
  auto dominant = tile_param(params, "dominant", n, kId);
  if (!dominant) return std::unexpected(dominant.error());
  auto other = tile_param(params, "join", n, kId);
  if (!other) return std::unexpected(other.error());
  // Two layers of result: a bad value was an error above, while an empty optional means the key is
  // absent. That is fine for `dominant`, which falls back to the current tile, but `join` has no
  // default.
  if (!*other) return invalid(kId, "`join` (the viewport to join) is required");
  const std::size_t a = dominant->value_or(now.current);
  const std::size_t b = **other;
  if (a >= n || b >= n) return refuse("There is only one viewport.");
  if (a == b) return refuse("Select a different viewport to join.");
  const auto box = joined(box_of(now.tiles[a]), box_of(now.tiles[b]));
  if (!box) return refuse("The selected viewports do not form a rectangle.");
  std::vector<doc::VportTile> next;
  for (std::size_t i = 0; i < n; ++i) {
    if (i != a && i != b) next.push_back(now.tiles[i]);
  }
  // The merged tile goes to the end and its index is passed to apply(), which brings it to the
  // front and makes it current.
  next.push_back(with_box(now.tiles[a], *box));
  const std::size_t at = next.size() - 1;
  if (auto ok = apply(session, std::move(next), at); !ok) return std::unexpected(ok.error());
  return summary(session);
}

// Stores a copy of the live layout, views included, under a name. The live layout itself is left
// alone, so apply() is not involved.
Run save(Session& session, const JsonValue& params, const tiles::Live& now) {
  if (auto ok = model_only(session); !ok) return std::unexpected(ok.error());
  const std::string name = name_param(params);
  if (!valid_name(name)) return refuse("\"" + name + "\" is not a valid viewport configuration name.");
  std::vector<doc::VportTile> saved = now.tiles;
  // Moves the current tile to the front and keeps the order of the rest: with index 2 current, A B
  // C D becomes C A B D. restore() relies on this, as it always makes the first tile current.
  std::rotate(saved.begin(), saved.begin() + static_cast<std::ptrdiff_t>(now.current),
              saved.begin() + static_cast<std::ptrdiff_t>(now.current) + 1);
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  std::vector<doc::VportConfig>& configs = (*d)->vport_configs.mut();
  // Saving under an existing name replaces it without regard to case, so "Plan" takes the place of
  // "PLAN" and goes to the end of the list with its new spelling.
  std::erase_if(configs, [&](const doc::VportConfig& c) { return ascii_iequals(c.name, name); });
  configs.push_back(doc::VportConfig{name, std::move(saved)});
  return JsonValue(JsonObject{{"message", "Viewport configuration \"" + name + "\" saved."}, {"name", name}});
}

// Looks the name up without wildcards. "*Active" is passed over, so asking for it gives the same
// refusal as an unknown name.
Run restore(Session& session, const JsonValue& params) {
  if (auto ok = model_only(session); !ok) return std::unexpected(ok.error());
  const std::string name = name_param(params);
  const doc::Drawing& d = *session.drawing();
  const auto found = std::ranges::find_if(*d.vport_configs, [&](const doc::VportConfig& c) {
    return !is_active_name(c.name) && ascii_iequals(c.name, name);
  });
  if (found == d.vport_configs->end()) return refuse("Could not find viewport configuration \"" + name + "\".");
  // A copy, because apply() reorders the list it receives and the saved configuration has to stay
  // as stored.
  std::vector<doc::VportTile> tiles = found->tiles;
  if (auto ok = apply(session, std::move(tiles), 0); !ok) return std::unexpected(ok.error());
  return summary(session);
}

// Deletes saved configurations only. The "*Active" entry is excluded both when matching and when
// erasing, so the pattern "*" leaves the live layout in place.
Run remove(Session& session, const JsonValue& params) {
  const std::vector<std::string> patterns = names(params);
  if (patterns.empty()) return invalid(kId, "`names` is required");
  // Matched before the drawing is taken for writing: a delete that finds
  // nothing leaves no copy and no undo step behind.
  std::vector<std::string> matched;
  for (const doc::VportConfig& c : *session.drawing()->vport_configs) {
    if (!is_active_name(c.name) && matches_any(patterns, c.name)) matched.push_back(c.name);
  }
  if (matched.empty()) return refuse("No matching viewport configurations found.");
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  std::erase_if((*d)->vport_configs.mut(), [&](const doc::VportConfig& c) {
    return !is_active_name(c.name) && std::ranges::find(matched, c.name) != matched.end();
  });
  JsonArray deleted;
  for (const std::string& n : matched) deleted.emplace_back(n);
  const std::string count = std::to_string(matched.size());
  return JsonValue(JsonObject{{"deleted", JsonValue(std::move(deleted))},
                              {"message", count + " viewport configuration(s) deleted."}});
}

// Reads only. The patterns filter the saved configurations; the live tiles are shown whatever was
// asked for.
Run list(Session& session, const JsonValue& params, const tiles::Live& now) {
  std::vector<std::string> patterns = names(params);
  if (patterns.empty()) patterns.emplace_back("*");
  std::string message = "Current configuration:";
  for (std::size_t i = 0; i < now.tiles.size(); ++i) {
    // The numbers are the ones `dominant`, `join` and `index` accept, and an asterisk marks the
    // current tile.
    message += "\n  " + std::to_string(i + 1) + (i == now.current ? "*" : " ") + "  " + rect_text(now.tiles[i]);
  }
  message += "\nSaved configurations:";
  JsonArray configs;
  for (const doc::VportConfig& c : *session.drawing()->vport_configs) {
    if (is_active_name(c.name) || !matches_any(patterns, c.name)) continue;
    message += "\n  " + c.name + ": " + std::to_string(c.tiles.size()) + " viewport(s)";
    configs.emplace_back(JsonObject{{"name", c.name}, {"viewports", static_cast<std::uint64_t>(c.tiles.size())}});
  }
  if (configs.empty()) message += "\n  (none)";
  auto out = summary(session);
  if (!out) return out;
  // Extends the object built by summary(), so a listing carries the same "tiles" as a divide or
  // join.
  out->if_object()->set("configurations", JsonValue(std::move(configs)));
  out->if_object()->set("message", std::move(message));
  return out;
}

// The same parameters with `option` swapped for `count`, for MVIEW.
Run hand_to_mview(Session& session, const JsonValue& params, std::uint64_t count) {
  const CommandSpec* row = commands::find_command("mview");
  if (row == nullptr || row->run == nullptr) return std::unexpected(EngineError::unknown_command("mview"));
  JsonObject copy = params.is_object() ? *params.if_object() : JsonObject{};
  copy.erase("option");
  copy.set("count", count);
  return row->run(session, JsonValue(std::move(copy)));
}

}  // namespace

// [SECTION] Geometry

std::optional<std::vector<TileBox>> split(const TileBox& base, std::size_t count, std::string_view arrangement) {
  // Accepts full words and one-letter forms in either case. An empty arrangement means vertical
  // for two tiles and right for three.
  const std::string a = ascii_lowercase(trim_white_space(arrangement));
  const double x0 = base.lower_left.x;
  const double y0 = base.lower_left.y;
  const double x1 = base.upper_right.x;
  const double y1 = base.upper_right.y;
  const double mx = (x0 + x1) * 0.5;
  const double my = (y0 + y1) * 0.5;
  const double t = x1 - x0;
  const double u = y1 - y0;
  const double xa = x0 + t / 3;
  // Computed from the base each time, not by adding to xa, so both thirds lines carry a single
  // division's rounding.
  const double xb = x0 + (t + t) / 3;
  const double ya = y0 + u / 3;
  const double yb = y0 + (u + u) / 3;
  const auto r = [](double ax, double ay, double bx, double by) { return TileBox{{ax, ay}, {bx, by}}; };
  using Boxes = std::vector<TileBox>;
  // Order matters, because divide() makes the first box current: the left tile for vertical, the
  // top one for horizontal.
  if (count == 2) {
    if (a.empty() || a == "v" || a == "vertical") return Boxes{r(x0, y0, mx, y1), r(mx, y0, x1, y1)};
    if (a == "h" || a == "horizontal") return Boxes{r(x0, my, x1, y1), r(x0, y0, x1, my)};
    return std::nullopt;
  }
  if (count == 3) {
    // For these four the word tells where the large tile lies, and that tile comes first. On the
    // unit square "right" gives (0.5,0)-(1,1), then (0,0.5)-(0.5,1) and (0,0)-(0.5,0.5).
    if (a == "a" || a == "above") return Boxes{r(x0, my, x1, y1), r(x0, y0, mx, my), r(mx, y0, x1, my)};
    if (a == "b" || a == "below") return Boxes{r(x0, y0, x1, my), r(x0, my, mx, y1), r(mx, my, x1, y1)};
    if (a == "l" || a == "left") return Boxes{r(x0, y0, mx, y1), r(mx, my, x1, y1), r(mx, y0, x1, my)};
    if (a.empty() || a == "r" || a == "right") return Boxes{r(mx, y0, x1, y1), r(x0, my, mx, y1), r(x0, y0, mx, my)};
    // Rows run from top to bottom. On the unit square they span 2/3 to 1, 1/3 to 2/3 and 0 to 1/3
    // in y; vertical columns run from left to right.
    if (a == "h" || a == "horizontal") return Boxes{r(x0, yb, x1, y1), r(x0, ya, x1, yb), r(x0, y0, x1, ya)};
    if (a == "v" || a == "vertical") return Boxes{r(x0, y0, xa, y1), r(xa, y0, xb, y1), r(xb, y0, x1, y1)};
    return std::nullopt;
  }
  // The arrangement is ignored. The order is top left, top right, bottom left, bottom right.
  if (count == 4) return Boxes{r(x0, my, mx, y1), r(mx, my, x1, y1), r(x0, y0, mx, my), r(mx, y0, x1, my)};
  return std::nullopt;
}

std::optional<TileBox> joined(const TileBox& a, const TileBox& b) {
  const auto same = [](double p, double q) { return std::abs(p - q) <= kJoinTolerance; };
  // Both ends of the shared edge must agree, otherwise the union would cover area belonging to
  // neither tile. (0,0)-(0.5,1) and (0.5,0)-(1,1) join to the unit square; (0.5,0)-(1,1) and
  // (0,0.5)-(0.5,1) do not, as their lower sides are at 0 and 0.5.
  const bool side_by_side = same(a.lower_left.y, b.lower_left.y) && same(a.upper_right.y, b.upper_right.y) &&
                            (same(a.upper_right.x, b.lower_left.x) || same(b.upper_right.x, a.lower_left.x));
  const bool stacked = same(a.lower_left.x, b.lower_left.x) && same(a.upper_right.x, b.upper_right.x) &&
                       (same(a.upper_right.y, b.lower_left.y) || same(b.upper_right.y, a.lower_left.y));
  if (!side_by_side && !stacked) return std::nullopt;
  // Taking the outer corners makes the result independent of argument order and closes a gap or
  // overlap within the tolerance.
  return TileBox{{std::min(a.lower_left.x, b.lower_left.x), std::min(a.lower_left.y, b.lower_left.y)},
                 {std::max(a.upper_right.x, b.upper_right.x), std::max(a.upper_right.y, b.upper_right.y)}};
}

// [SECTION] The live layout

tiles::Live live(const DocState& doc, std::uint32_t width_px, std::uint32_t height_px) {
  return tiles::live(doc, width_px, height_px);
}

const doc::VportConfig* active_config(const doc::Drawing& drawing) { return tiles::active_config(drawing); }

// The one place where the live layout is replaced. The drawing is updated first and the document
// state second, from the same list in the same order, so index i means the same tile in "*Active",
// tile_rects and tile_views.
std::expected<void, EngineError> apply(Session& session, std::vector<doc::VportTile> tiles, std::size_t current) {
  if (tiles.empty()) return std::unexpected(EngineError::message("A viewport configuration needs a viewport."));
  // An index past the end selects the last tile. Rotating just the front part keeps the other
  // tiles in order: with index 2, A B C D becomes C A B D.
  const std::size_t front = std::min(current, tiles.size() - 1);
  std::rotate(tiles.begin(), tiles.begin() + static_cast<std::ptrdiff_t>(front),
              tiles.begin() + static_cast<std::ptrdiff_t>(front) + 1);
  if (!session.has_document()) return std::unexpected(EngineError::no_document());
  // A single tile over an untiled Model tab changes nothing in the drawing.
  if (configs_change(*session.drawing(), tiles.size())) {
    auto d = session.doc_mut();
    if (!d) return std::unexpected(d.error());
    std::vector<doc::VportConfig>& configs = (*d)->vport_configs.mut();
    // Old entries go before the new one is added, so at most one "*Active" remains. A single tile
    // is expressed by having no such entry.
    std::erase_if(configs, [](const doc::VportConfig& c) { return is_active_name(c.name); });
    // The list is copied, not moved, because the document state below is still built from it.
    if (tiles.size() > 1) configs.insert(configs.begin(), doc::VportConfig{std::string(kActive), tiles});
  }
  auto s = session.state_mut();
  if (!s) return std::unexpected(s.error());
  DocState& doc = **s;
  // Starting from a fresh value drops the rectangles and views remembered for the previous tiles.
  // With one tile both lists stay empty.
  doc.tiles = ModelTiles{};
  if (tiles.size() > 1) {
    for (const doc::VportTile& t : tiles) {
      doc.tiles.tile_rects.push_back(TileRect{t.lower_left, t.upper_right});
      doc.tiles.tile_views.push_back(View{t.view_center, t.view_height});
    }
  }
  const View front_view{tiles.front().view_center, tiles.front().view_height};
  // The front tile's view also becomes the Model view, but only when no layout and no active
  // viewport is in use and the view is usable; otherwise the stored view is kept.
  if (!doc.layout && !doc.active_viewport() && usable_view(front_view)) {
    doc.store_view(doc::Space::model(), front_view);
  }
  // Raised on each successful call, also when the drawing itself did not change, since the tile
  // state and perhaps the view did.
  ++doc.revision;
  return {};
}

// Recomputes the live layout from the session, so callers run it after apply() to report the new
// state. The numbering starts at 1, ready to be sent back as a parameter.
std::expected<JsonValue, EngineError> summary(const Session& session) {
  const DocState* doc = session.state();
  if (doc == nullptr) return std::unexpected(EngineError::no_document());
  const tiles::Live now = live(*doc, session.canvas_width, session.canvas_height);
  JsonArray out;
  for (std::size_t i = 0; i < now.tiles.size(); ++i) {
    const doc::VportTile& t = now.tiles[i];
    out.emplace_back(JsonObject{{"center", pair_json(t.view_center)},
                                {"current", i == now.current},
                                {"height", num(t.view_height)},
                                {"index", static_cast<std::uint64_t>(i + 1)},
                                {"max", pair_json(t.upper_right)},
                                {"min", pair_json(t.lower_left)}});
  }
  return JsonValue(JsonObject{{"tiles", JsonValue(std::move(out))}});
}

// [SECTION] Parameters

std::vector<std::string> names(const JsonValue& params) { return view::name_patterns(params, kMaxPatterns); }

// Rejects the wildcard characters * and ? along with the others, so a name accepted here is never
// mistaken for the typed "?" or for "*Active".
bool valid_name(std::string_view name) {
  if (name.empty() || name.front() == '*') return false;
  if (utf8_length(name) > 255) return false;
  return name.find_first_of("<>/\\\":;?*|,=`") == std::string_view::npos;
}

// Accepts a number or a text of digits and checks it against 1 to n. Absence is left to the
// caller, who may have a default, whereas an empty text counts as a wrong value and is refused.
std::expected<std::optional<std::size_t>, EngineError> tile_param(const JsonValue& params, std::string_view key,
                                                                  std::size_t n, std::string_view id) {
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr || v->is_null()) return std::nullopt;
  std::optional<std::uint64_t> value;
  if (v->is_number()) {
    value = v->as_u64();
  } else if (const std::string* s = v->if_string()) {
    std::string_view t = trim_white_space(*s);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so std::stoull
    // cannot throw for overflow. One leading plus sign is allowed: "+3" is 3, while "++3" and "-1"
    // are refused.
    if (!t.empty() && t.size() <= 19 && std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; })) {
      value = std::stoull(std::string(t));
    }
  }
  if (!value || *value < 1 || *value > n) {
    return invalid(id, "`" + std::string(key) + "` must be a viewport number from 1 to " + std::to_string(n));
  }
  // The range check above rules out 0, so the subtraction cannot wrap.
  return static_cast<std::size_t>(*value - 1);
}

std::expected<void, EngineError> model_only(const Session& session) {
  const DocState* doc = session.state();
  // A missing document passes; callers have to report that case themselves.
  if (doc != nullptr && doc->layout) {
    return std::unexpected(EngineError::message("Tiled viewports are for the Model tab; use MVIEW in a layout."));
  }
  return {};
}

// [SECTION] Commands

std::expected<JsonValue, EngineError> run_vports(Session& session, const JsonValue& params) {
  const std::string option = option_text(params);
  const std::optional<std::uint64_t> count = option_count(option);
  const DocState* doc = session.state();
  const bool in_layout = doc != nullptr && doc->layout.has_value();
  // Tested before the check for a document, because a `layout` parameter sends the request to
  // MVIEW whichever tab is current.
  if (count && (in_layout || (params.is_object() && params.find("layout") != nullptr))) {
    return hand_to_mview(session, params, *count);
  }
  if (doc == nullptr) return std::unexpected(EngineError::no_document());
  // One snapshot serves the whole command, so indices checked against it stay valid until apply()
  // installs the new list.
  const tiles::Live now = live(*doc, session.canvas_width, session.canvas_height);
  if (count) return *count == 1 ? single(session, now) : divide(session, params, now, *count);
  if (option == "?" || option == "list") return list(session, params, now);
  if (option == "d" || option == "delete") return remove(session, params);
  if (option == "j" || option == "join") return join(session, params, now);
  if (option == "r" || option == "restore") return restore(session, params);
  if (option == "s" || option == "save") return save(session, params, now);
  return invalid(kId, "option must be single, 2, 3, 4, join, save, restore, delete or list");
}

// Makes a tile current without changing the set of tiles. An untiled Model tab counts as one tile,
// so index 1 is accepted there.
std::expected<JsonValue, EngineError> run_activate(Session& session, const JsonValue& params) {
  constexpr std::string_view id = "vports.activate";
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const doc::VportConfig* config = active_config(*d);
  const std::size_t n = config != nullptr ? config->tiles.size() : 1;
  auto index = tile_param(params, "index", n, id);
  if (!index) return std::unexpected(index.error());
  if (!*index) return invalid(id, "`index` is required");
  if (auto ok = session.activate_tile(**index); !ok) return std::unexpected(ok.error());
  session.touch();
  return summary(session);
}

// Overwrites an `option` already in the parameters. The count is not limited here: 5 becomes the
// option "5", which run_vports refuses as unknown.
std::expected<JsonValue, EngineError> tile_model(Session& session, const JsonValue& params, std::uint64_t count) {
  JsonObject copy = params.is_object() ? *params.if_object() : JsonObject{};
  copy.set("option", count > 1 ? std::to_string(count) : std::string("single"));
  return run_vports(session, JsonValue(std::move(copy)));
}

}  // namespace kavrel::commands::view::vports
