// The ARRAYEDIT machine: one associative array is chosen, then a loop of
// options changes its counts, spacings, elevation, angles, rotation and base
// point, restores or replaces items, or opens its source for editing. Every
// accepted answer regenerates the array at once; the session records the
// whole command as one undo step.
//
// Call flow:
//   begin ─► (one array pre-selected) ─► main | select array ─► main
//   main ─► count ─► spacing ─► (total) ─► [row elevation] ─► main
//        ─► angle / rotate / base point ─► main
//        ─► replacement objects ─► replacement base ─► item to replace* ─► main
//        ─► item to edit ─► open_source ─► Done
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#include "commands/array/edit/edit.hpp"
#include "doc/extents.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::array::edit {

using doc::Handle;
using geom::Vec2;

namespace machine_impl {
namespace {

// Each value is one question. prompt() words it and input() handles the answer, so a new state
// needs a case in both switches, which end in std::unreachable.
enum class St : std::uint8_t {
  SelectArray,
  Main,
  BasePoint,
  Columns,
  ColSpacing,
  ColTotal,
  Rows,
  RowSpacing,
  RowTotal,
  RowElevation,
  Levels,
  LevelSpacing,
  LevelTotal,
  Items,
  AngleBetween,
  FillAngle,
  Rotate,
  ReplaceObjects,
  ReplaceBase,
  ItemToReplace,
  ItemToEdit,
};

constexpr std::string_view kNoArray = "No array selected.";
constexpr std::string_view kNoItemThere = "No array item there; select an item of the array.";
constexpr std::string_view kNoReplacement = "No replacement objects.";

// Goes by the record the drawing finds for the object, so an ordinary block reference is not taken
// for an array.
bool is_array(const doc::Drawing& d, Handle h) {
  const doc::EntityRef e = d.entity(h);
  return e && d.array_params(*e).has_value();
}

using Change = std::function<std::expected<void, EngineError>(doc::ArrayParams&)>;

// Between answers the machine keeps the array's handle and its place in the dialogue, not the
// record. Each regeneration gives the array block a new name, so the record is read again from the
// drawing whenever it is needed.
class EditM final : public Interactive {
 public:
  std::string name() const override { return "ARRAYEDIT"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    // A refusal here ends the command before it starts (the session would
    // keep a machine whose begin failed waiting at its first prompt).
    if (auto ok = refuse_while_editing(s); !ok) {
      s.echo(ok.error().display());
      return Step::Done;
    }
    // Only a selection of exactly one array skips the first question; several objects, or one of
    // another kind, leave the machine asking for an array.
    const std::vector<Handle> sel = s.selection();
    if (sel.size() == 1 && is_array(*s.drawing(), sel.front())) {
      selected_ = sel.front();
      state_ = St::Main;
    }
    return Step::Continue;
  }

  // The record stored on the selected array's block.
  std::optional<doc::ArrayParams> params(const Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr || !selected_) return std::nullopt;
    const doc::EntityRef e = d->entity(*selected_);
    if (!e) return std::nullopt;
    const auto* ins = e->kind.get_if<doc::Insert>();
    if (ins == nullptr) return std::nullopt;
    // Follows the reference's present block name, which is why it finds the new block after each
    // regeneration.
    const auto& b = d->block(ins->block);
    if (!b || !b->array) return std::nullopt;
    return *b->array;
  }

  // Offers the array's present values as defaults. When the record cannot be read or is of another
  // kind, counts fall back to 1 and distances to 0, so the prompt can still be built.
  Prompt prompt(const Session& s) const override {
    const auto rec = params(s);
    const doc::RectArray* rect = rec ? std::get_if<doc::RectArray>(&rec->kind) : nullptr;
    const doc::PolarArray* polar = rec ? std::get_if<doc::PolarArray>(&rec->kind) : nullptr;
    // For a polar array this is the number of items, and the Items question uses it as its
    // default.
    const std::uint64_t cols = rect ? rect->cols : polar ? polar->items : 1;
    const std::uint64_t rows = rect ? rect->rows : polar ? polar->rows : 1;
    const std::uint64_t levels = rec ? rec->levels : 1;
    const double col_sp = rect ? rect->col_spacing : 0;
    const double row_sp = rect ? rect->row_spacing : polar ? polar->row_spacing : 0;
    const double level_sp = rec ? rec->level_spacing : 0;
    const double elev = rect ? rect->row_elevation : polar ? polar->row_elevation : 0;
    const double fill = polar ? polar->fill : rect ? 360 : 0;
    // The total spans the gaps, one fewer than the count: 4 columns at 2.5 give 7.5. A count of 0
    // is caught first, because the unsigned subtraction would wrap.
    auto total = [](double sp, std::uint64_t n) { return sp * static_cast<double>(n == 0 ? 0 : n - 1); };
    auto ask = [](std::string text, bool point, bool number) {
      Accept a;
      a.point = point;
      a.number = number;
      // Enter is accepted by all questions built here, where it takes the default or leaves the
      // question.
      a.enter = true;
      return Prompt::ask(std::move(text), a);
    };
    switch (state_) {
      case St::SelectArray: {
        Accept a;
        a.point = true;
        a.select = true;
        a.enter = true;
        return Prompt::ask("Select array", a);
      }
      case St::Main: {
        Prompt p = ask("Enter an option", false, false);
        if (polar != nullptr) {
          // The words must match those compared in main_option letter for letter, including the
          // capitals; a word changed only here would be refused there as an invalid keyword.
          p = std::move(p).kw({"Source", "REPlace", "Base point", "Items", "Angle between", "Fill angle", "Rows",
                               "Levels", "ROTate items", "RESet", "eXit"});
        } else {
          p = std::move(p).kw({"Source", "REPlace", "Base point", "Rows", "Columns", "Levels", "RESet", "eXit"});
        }
        return std::move(p).with_default("eXit");
      }
      case St::BasePoint: return ask("Specify base point", true, false).kw({"Key point"}).with_default("centroid");
      case St::Columns: return ask("Enter the number of columns", false, true).with_default(std::to_string(cols));
      case St::ColSpacing:
        return ask("Specify the distance between columns", true, true).kw({"Total"}).with_default(fixed4(col_sp));
      case St::ColTotal:
        return ask("Specify the distance between the first and last column", true, true)
            .with_default(fixed4(total(col_sp, cols)));
      case St::Rows: return ask("Enter the number of rows", false, true).with_default(std::to_string(rows));
      case St::RowSpacing:
        return ask("Specify the distance between rows", true, true).kw({"Total"}).with_default(fixed4(row_sp));
      case St::RowTotal:
        return ask("Specify the distance between the first and last row", true, true)
            .with_default(fixed4(total(row_sp, rows)));
      case St::RowElevation:
        return ask("Specify the incrementing elevation between rows", false, true).with_default(fixed4(elev));
      case St::Levels: return ask("Enter the number of levels", false, true).with_default(std::to_string(levels));
      case St::LevelSpacing:
        return ask("Specify the distance between levels", true, true).kw({"Total"}).with_default(fixed4(level_sp));
      case St::LevelTotal:
        return ask("Specify the distance between the first and last level", true, true)
            .with_default(fixed4(total(level_sp, levels)));
      case St::Items: return ask("Enter number of items in array", false, true).with_default(std::to_string(cols));
      case St::AngleBetween: {
        double between = 0;
        if (polar != nullptr) {
          // In a full circle the last item does not fall on the first, so there are as many gaps
          // as items: 360 / 6 = 60. On an open arc there is one gap fewer: 180 over 4 items is 180
          // / 3 = 60. Fewer than two items show the fill angle itself, which also keeps the
          // divisor above zero.
          between = polar->items < 2 ? polar->fill
                    : std::abs(std::abs(polar->fill) - 360) < 1e-9 ? polar->fill / polar->items
                                                                    : polar->fill / (polar->items - 1);
        }
        return ask("Specify the angle between items", false, true).with_default(fixed4(between));
      }
      case St::FillAngle:
        return ask("Specify the angle to fill (+=ccw, -=cw)", false, true).with_default(fixed4(fill));
      case St::Rotate:
        // "No" is offered only for a polar array whose items are not rotated.
        return ask("Rotate arrayed items?", false, false)
            .kw({"Yes", "No"})
            .with_default(polar == nullptr || polar->rotate ? "Yes" : "No");
      case St::ReplaceObjects: {
        // The selection helper decides what is accepted here; only the wording is replaced.
        Prompt p = phase_.prompt();
        p.text = "Select replacement objects";
        return p;
      }
      case St::ReplaceBase:
        return ask("Select base point of replacement objects", true, false).kw({"Key point"}).with_default("centroid");
      case St::ItemToReplace: return ask("Select an item in array to replace", true, false).kw({"Source objects"});
      case St::ItemToEdit: return ask("Select item in array", true, false);
    }
    std::unreachable();
  }

  // Sends the answer to the handler of the current state. The state moves on only after a change
  // has succeeded, so a refused answer leaves the machine at the same question with the array as
  // it was.
  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (state_ == St::SelectArray) return select_array(s, in);
    if (state_ == St::ReplaceObjects) return replace_objects(s, in);
    // The handlers below dereference selected_ without looking, and rely on this test.
    if (!selected_) return std::unexpected(other(kNoArray));
    const auto* kw = in.as<Input::Keyword>();
    const auto* pt = in.as<Input::Point>();
    switch (state_) {
      case St::SelectArray:
      case St::ReplaceObjects: break;
      case St::Main: return main_option(s, in);
      case St::BasePoint: {
        if (pt != nullptr) {
          if (auto ok = do_rebase(s, pt->p); !ok) return std::unexpected(ok.error());
          state_ = St::Main;
        } else if (kw != nullptr) {
          s.echo(std::string(kNoKeyPoints));
        } else if (in.is<Input::Enter>()) {
          auto c = source_centre(s);
          if (!c) return std::unexpected(c.error());
          // A source without a finite centre leaves the base point alone, and the machine just
          // returns to the menu.
          if (c->is_finite()) {
            if (auto ok = do_rebase(s, *c); !ok) return std::unexpected(ok.error());
          }
          state_ = St::Main;
        }
        return Step::Continue;
      }
      case St::Columns:
      case St::Items:
      case St::Rows:
      case St::Levels: return counts(s, in);
      case St::ColSpacing:
      case St::RowSpacing:
      case St::LevelSpacing:
        // The only keyword here is Total, which leads to the matching question about the distance
        // between first and last.
        if (kw != nullptr) {
          state_ = state_ == St::ColSpacing ? St::ColTotal : state_ == St::RowSpacing ? St::RowTotal : St::LevelTotal;
          return Step::Continue;
        }
        return distances(s, in);
      case St::ColTotal:
      case St::RowTotal:
      case St::LevelTotal:
        if (kw != nullptr) return Step::Continue;
        return distances(s, in);
      case St::RowElevation: {
        // Enter keeps the present elevation and does not regenerate the array.
        if (in.is<Input::Enter>()) {
          state_ = St::Main;
          return Step::Continue;
        }
        const auto* t = in.as<Input::Text>();
        if (t == nullptr) return Step::Continue;
        const auto v = units::parse_distance(t->text);
        // Any finite number will do, including zero and negative ones; distance(), which serves
        // the spacings, refuses zero.
        if (!v || !std::isfinite(*v)) return std::unexpected(other(kNumber));
        const double e = *v;
        if (auto ok = change(s, [e](doc::ArrayParams& r) -> std::expected<void, EngineError> {
              // The visitor is generic because the field has the same name in each kind of record.
              std::visit([e](auto& k) { k.row_elevation = e; }, r.kind);
              return {};
            });
            !ok) {
          return std::unexpected(ok.error());
        }
        state_ = St::Main;
        return Step::Continue;
      }
      case St::AngleBetween:
      case St::FillAngle: return angles(s, in);
      case St::Rotate: {
        const auto rec = params(s);
        const auto* polar = rec ? std::get_if<doc::PolarArray>(&rec->kind) : nullptr;
        // The fallback passed here must agree with the default shown by prompt(), since it is what
        // an empty answer means.
        const auto yn = yes_no(in, polar == nullptr || polar->rotate);
        if (!yn) return std::unexpected(other(kYesNo));
        const bool v = *yn;
        if (auto ok = change(s, [v](doc::ArrayParams& r) -> std::expected<void, EngineError> {
              // A record that is not polar has no rotation setting and is regenerated unchanged.
              if (auto* k = std::get_if<doc::PolarArray>(&r.kind)) k->rotate = v;
              return {};
            });
            !ok) {
          return std::unexpected(ok.error());
        }
        state_ = St::Main;
        return Step::Continue;
      }
      case St::ReplaceBase: return replace_base(s, in);
      case St::ItemToReplace: return item_to_replace(s, in);
      case St::ItemToEdit: {
        if (in.is<Input::Enter>()) {
          state_ = St::Main;
          return Step::Continue;
        }
        if (pt == nullptr) return Step::Continue;
        auto item = pick_item(s, pt->p);
        if (!item) return std::unexpected(item.error());
        // open_source works on the session itself and not through change(). Once the copies are
        // placed the command is over, and begin() refuses another ARRAYEDIT until ARRAYCLOSE has
        // ended the edit.
        auto placed = open_source(s, *selected_, *item);
        if (!placed) return std::unexpected(placed.error());
        return Step::Done;
      }
    }
    std::unreachable();
  }

 private:
  std::expected<Step, EngineError> select_array(Session& s, const Input& in) {
    if (in.is<Input::Enter>() || in.is<Input::Cancel>()) return Step::Done;
    const auto* sel = in.as<Input::Selection>();
    // A bare point or other input is passed over, and the question stays.
    if (sel == nullptr) return Step::Continue;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The first array in the selection is taken and the rest ignored. The session's selection is
    // narrowed to it, so what is highlighted is what will be changed.
    for (const Handle h : sel->handles) {
      if (!is_array(*d, h)) continue;
      selected_ = h;
      s.set_selection({h});
      state_ = St::Main;
      return Step::Continue;
    }
    return std::unexpected(other(kNotArray));
  }

  std::expected<Step, EngineError> main_option(Session& s, const Input& in) {
    const auto* kw = in.as<Input::Keyword>();
    if (in.is<Input::Enter>() || (kw != nullptr && kw->word == "eXit")) return Step::Done;
    if (kw == nullptr) return std::unexpected(other(kInvalidKeyword));
    // Options that only lead to another question are in this table. Source goes to ItemToEdit
    // because the user has to point at the item whose objects are to be opened. RESet and REPlace
    // do work of their own and are handled below.
    static constexpr std::pair<std::string_view, St> kNext[] = {
        {"Columns", St::Columns},     {"Rows", St::Rows},           {"Levels", St::Levels},
        {"Items", St::Items},         {"Angle between", St::AngleBetween}, {"Fill angle", St::FillAngle},
        {"ROTate items", St::Rotate}, {"Base point", St::BasePoint}, {"Source", St::ItemToEdit}};
    for (const auto& [word, next] : kNext) {
      if (kw->word == word) {
        state_ = next;
        return Step::Continue;
      }
    }
    if (kw->word == "RESet") {
      if (auto ok = change(s, [](doc::ArrayParams& r) -> std::expected<void, EngineError> {
            // Only the list of replaced items is emptied. The source block named by the record
            // stays, even if the "Source objects" answer changed it earlier.
            r.replaced.clear();
            return {};
          });
          !ok) {
        return std::unexpected(ok.error());
      }
      s.echo("Replaced items were restored.");
      return Step::Continue;
    }
    if (kw->word == "REPlace") {
      // Starts with a fresh selection helper, so objects gathered in an earlier round do not come
      // back.
      phase_ = SelectPhase{};
      state_ = St::ReplaceObjects;
      return Step::Continue;
    }
    return std::unexpected(other(kInvalidKeyword));
  }

  // The largest count allowed when the others multiply to `b`.
  std::uint64_t max_for(const Session& s, std::uint64_t b) const {
    std::uint64_t n = 1;
    if (const auto rec = params(s); rec && s.drawing() != nullptr) {
      // An item costs as many objects as the source block holds. With a MAXARRAY of 100000, 4
      // objects and other counts multiplying to 10, the largest count is 100000 / 40 = 2500.
      if (const auto& src = s.drawing()->block(rec->source)) n = std::max<std::uint64_t>(src->entities.size(), 1);
    }
    std::uint64_t div = 0;
    // A product too large for 64 bits leaves room for no more than a single item.
    if (__builtin_mul_overflow(std::max<std::uint64_t>(b, 1), n, &div)) return 1;
    // Never below 1, so the answer 1 stays within the range even when the array is already over
    // the limit.
    return std::max<std::uint64_t>(s.settings.maxarray / div, 1);
  }

  // Handles columns, items, rows and levels alike: it works out the present value and the product
  // of the other two counts, reads the answer within the range these allow, and regenerates the
  // array before asking the next question.
  std::expected<Step, EngineError> counts(Session& s, const Input& in) {
    const auto rec = params(s);
    const doc::RectArray* rect = rec ? std::get_if<doc::RectArray>(&rec->kind) : nullptr;
    const doc::PolarArray* polar = rec ? std::get_if<doc::PolarArray>(&rec->kind) : nullptr;
    const std::uint64_t cols = rect ? rect->cols : polar ? polar->items : 1;
    const std::uint64_t rows = rect ? rect->rows : polar ? polar->rows : 1;
    const std::uint64_t levels = rec ? rec->levels : 1;
    // Remembered because the lambda and the choice of the next state both depend on the question
    // that was answered.
    const St st = state_;
    const bool col_like = st == St::Columns || st == St::Items;
    const std::uint64_t current = col_like ? cols : st == St::Rows ? rows : levels;
    const std::uint64_t others = col_like ? mul_sat(levels, rows) : st == St::Rows ? mul_sat(levels, cols)
                                                                                     : mul_sat(rows, cols);
    auto c = count(in, current, max_for(s, others));
    if (!c) return std::unexpected(c.error());
    // An inner empty value means the input was not an answer to this question, so it is asked
    // again.
    if (!*c) return Step::Continue;
    const auto v = static_cast<std::uint32_t>(std::min<std::uint64_t>(**c, std::numeric_limits<std::uint32_t>::max()));
    auto ok = change(s, [v, st, col_like](doc::ArrayParams& r) -> std::expected<void, EngineError> {
      // Columns and Items share this branch; whichever kind the record holds is the one that gets
      // the value.
      if (col_like) {
        if (auto* k = std::get_if<doc::RectArray>(&r.kind)) k->cols = v;
        if (auto* k = std::get_if<doc::PolarArray>(&r.kind)) k->items = v;
      } else if (st == St::Rows) {
        std::visit([v](auto& k) { k.rows = v; }, r.kind);
      } else {
        r.levels = v;
      }
      return {};
    });
    if (!ok) return std::unexpected(ok.error());
    // Columns, rows and levels go on to their spacing. Items have none, as their distance follows
    // from the fill angle, so that answer returns to the menu.
    state_ = st == St::Columns ? St::ColSpacing : st == St::Rows ? St::RowSpacing
                                              : st == St::Levels ? St::LevelSpacing
                                                                 : St::Main;
    return Step::Continue;
  }

  // Serves the six spacing and total questions. It finds the spacing and count of the direction
  // asked about, reads a distance, and stores a spacing in either case, as the record has no field
  // for a total.
  std::expected<Step, EngineError> distances(Session& s, const Input& in) {
    const auto rec = params(s);
    if (!rec) return std::unexpected(other(kNoArray));
    const St st = state_;
    const bool cols = st == St::ColSpacing || st == St::ColTotal;
    const bool rows = st == St::RowSpacing || st == St::RowTotal;
    const bool totals = st == St::ColTotal || st == St::RowTotal || st == St::LevelTotal;
    // Starts from the level values, which the branches below replace when the question was about
    // columns or rows.
    double sp = rec->level_spacing;
    std::uint64_t n = rec->levels;
    if (const auto* r = std::get_if<doc::RectArray>(&rec->kind)) {
      if (cols) {
        sp = r->col_spacing;
        n = r->cols;
      } else if (rows) {
        sp = r->row_spacing;
        n = r->rows;
      }
    } else if (const auto* p = std::get_if<doc::PolarArray>(&rec->kind); rows) {
      sp = p->row_spacing;
      n = p->rows;
    }
    const double def = totals ? sp * static_cast<double>(n == 0 ? 0 : n - 1) : sp;
    auto d = distance(s, in, def);
    if (!d) return std::unexpected(d.error());
    if (!*d) return Step::Continue;
    // A total is divided by the number of gaps: 12 across 4 columns gives 4. With a single column,
    // row or level there is no gap, the divisor is held at 1, and the total is stored as the
    // spacing.
    const double v = totals ? **d / static_cast<double>(std::max<std::uint64_t>(n == 0 ? 0 : n - 1, 1)) : **d;
    auto ok = change(s, [v, cols, rows](doc::ArrayParams& r) -> std::expected<void, EngineError> {
      if (cols) {
        if (auto* k = std::get_if<doc::RectArray>(&r.kind)) k->col_spacing = v;
      } else if (rows) {
        std::visit([v](auto& k) { k.row_spacing = v; }, r.kind);
      } else {
        r.level_spacing = v;
      }
      return {};
    });
    if (!ok) return std::unexpected(ok.error());
    // Rows have one more question, their elevation step; the other directions are finished.
    state_ = rows ? St::RowElevation : St::Main;
    return Step::Continue;
  }

  // A distance answer: a picked point's length in the array's own
  // coordinates, typed text, or Enter for the default.
  std::expected<std::optional<double>, EngineError> distance(const Session& s, const Input& in, double def) const {
    double v = 0;
    if (const auto* p = in.as<Input::Point>()) {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      auto a = array_of(*d, *selected_);
      if (!a) return std::unexpected(a.error());
      // The pick is taken back through the array's placement, because spacings are stored before
      // its scale applies. In an array scaled by 2, a point 10 units from the origin of the
      // array's coordinates gives 5. A placement without an inverse gives no usable length and is
      // refused.
      const auto inv = a->placement().inverse();
      if (!inv) return std::unexpected(other(kNonzeroDistance));
      const Vec2 local = inv->apply(p->p);
      v = std::hypot(local.x, local.y);
    } else if (const auto* t = in.as<Input::Text>()) {
      const auto parsed = units::parse_distance(t->text);
      if (!parsed) return std::unexpected(other(kNonzeroDistance));
      v = *parsed;
    } else if (in.is<Input::Enter>()) {
      v = def;
    } else {
      // An empty value tells the caller that the input was not an answer, which is different from
      // an error.
      return std::optional<double>();
    }
    // This test applies to picked, typed and default values alike. The sign is kept, so a negative
    // typed distance is accepted.
    if (!std::isfinite(v) || !(std::abs(v) > 1e-12)) return std::unexpected(other(kNonzeroDistance));
    return std::optional<double>(v);
  }

  // Both angle questions end in the fill angle, since that is the value the record keeps. Enter
  // leaves it as it is without regenerating.
  std::expected<Step, EngineError> angles(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      state_ = St::Main;
      return Step::Continue;
    }
    auto a = angle(in, s.angle_settings(), 0);
    if (!a) return std::unexpected(a.error());
    if (!*a) return Step::Continue;
    // The angle is in degrees, as is the fill it becomes.
    const double deg = **a;
    const bool fill = state_ == St::FillAngle;
    auto ok = change(s, [deg, fill](doc::ArrayParams& r) -> std::expected<void, EngineError> {
      auto* k = std::get_if<doc::PolarArray>(&r.kind);
      if (k == nullptr) return {};
      // The angle between items is converted with the item count of the record being changed.
      // Either conversion can refuse the angle, and the working copy is then dropped.
      auto f = fill ? fill_angle(deg) : fill_from_between(k->items, deg);
      if (!f) return std::unexpected(f.error());
      k->fill = *f;
      return {};
    });
    if (!ok) return std::unexpected(ok.error());
    state_ = St::Main;
    return Step::Continue;
  }

  std::expected<Step, EngineError> replace_objects(Session& s, const Input& in) {
    auto fed = phase_.feed(s, in);
    if (!fed) return std::unexpected(fed.error());
    switch (fed->kind) {
      case SelectPhase::Fed::Kind::Continue: return Step::Continue;
      case SelectPhase::Fed::Kind::Nothing: state_ = St::Main; return Step::Continue;
      case SelectPhase::Fed::Kind::Done:
        // The handles are kept here for the base point question, and the session's selection is
        // cleared so that the gathered objects do not stay selected.
        objects_ = fed->handles;
        s.set_selection({});
        state_ = St::ReplaceBase;
        return Step::Continue;
    }
    std::unreachable();
  }

  // The replacement block is checked here but made only when an item or the
  // source takes it, so a replacement nothing uses leaves no block behind.
  std::expected<Step, EngineError> replace_base(Session& s, const Input& in) {
    std::optional<Vec2> base;
    if (const auto* p = in.as<Input::Point>()) {
      base = p->p;
    } else if (in.is<Input::Enter>()) {
      const doc::Drawing* d = s.drawing();
      if (d == nullptr) return std::unexpected(EngineError::no_document());
      base = centroid(*d, objects_);
    } else if (in.is<Input::Keyword>()) {
      // The keyword brings only a message; the question about the base point stays open.
      s.echo(std::string(kNoKeyPoints));
      return Step::Continue;
    } else {
      return Step::Continue;
    }
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The block is built once on a throwaway copy, just to have a refusal come now and not after
    // an item has been picked. The copy disappears at the end of this method, and so does the
    // block in it.
    doc::Drawing trial = *d;
    auto made = block_from(trial, *selected_, objects_, *base);
    if (!made) return std::unexpected(made.error());
    pending_ = Pending{objects_, *base};
    // Forgets the block of an earlier replacement. If it were kept, with_block would use it again
    // in place of the objects just chosen.
    block_.reset();
    state_ = St::ItemToReplace;
    return Step::Continue;
  }

  // Makes the pending replacement block (once) and applies `use` to the
  // record with its name, in one regeneration.
  std::expected<void, EngineError> with_block(Session& s, const std::function<void(doc::ArrayParams&, const std::string&)>& use) {
    const std::uint64_t limit = s.settings.maxarray;
    const Handle h = *selected_;
    // The name goes into block_ only after on_copy has succeeded. Set earlier, it could name a
    // block that was discarded with the failed copy.
    std::optional<std::string> made;
    auto ok = on_copy(s, [&](doc::Drawing& w) -> std::expected<void, EngineError> {
      std::string name;
      // The block made for the first item is used again for the next ones, provided it is still in
      // the drawing; otherwise it is built anew from the pending objects.
      if (block_ && w.block(*block_)) {
        name = *block_;
      } else if (pending_) {
        auto b = block_from(w, h, pending_->objects, pending_->base);
        if (!b) return std::unexpected(b.error());
        name = *b;
      } else {
        return std::unexpected(other(kNoReplacement));
      }
      auto a = array_of(w, h);
      if (!a) return std::unexpected(a.error());
      // The caller's function only edits the record; the new block and the regenerated array are
      // then committed together, as one change.
      use(a->record, name);
      made = name;
      return rebuild(w, limit, h, std::move(a->record), std::nullopt);
    });
    if (!ok) return std::unexpected(ok.error());
    block_ = made;
    return {};
  }

  std::expected<Step, EngineError> item_to_replace(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) {
      state_ = St::Main;
      return Step::Continue;
    }
    // "Source objects" makes the replacement the source of the array itself, so it affects the
    // items not replaced one by one, and then returns to the menu.
    if (in.is<Input::Keyword>()) {
      if (!block_ && !pending_) return std::unexpected(other(kNoReplacement));
      auto ok = with_block(s, [](doc::ArrayParams& r, const std::string& name) { r.source = name; });
      if (!ok) return std::unexpected(ok.error());
      state_ = St::Main;
      return Step::Continue;
    }
    const auto* pt = in.as<Input::Point>();
    if (pt == nullptr) return Step::Continue;
    auto item = pick_item(s, pt->p);
    if (!item) return std::unexpected(item.error());
    if (!block_ && !pending_) return std::unexpected(other(kNoReplacement));
    const Item it = *item;
    // The state is left as it is after this, so further items can be picked for the same
    // replacement until Enter ends the round.
    auto ok = with_block(s, [it](doc::ArrayParams& r, const std::string& name) {
      r.replaced.push_back(doc::ReplacedItem{it[0], it[1], it[2], name});
    });
    if (!ok) return std::unexpected(ok.error());
    return Step::Continue;
  }

  std::expected<Item, EngineError> pick_item(const Session& s, Vec2 p) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The pick box is a size in pixels, so it is turned into drawing units at the present zoom: a
    // box of 4 at 0.5 units per pixel reaches 2 units.
    const auto item = item_at(*d, *selected_, p, s.pixel_size() * s.settings.pickbox);
    if (!item) return std::unexpected(other(kNoItemThere));
    return *item;
  }

  std::expected<Vec2, EngineError> source_centre(const Session& s) const {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    auto a = array_of(*d, *selected_);
    if (!a) return std::unexpected(a.error());
    const auto& src = d->block(a->record.source);
    if (!src) return std::unexpected(other(kSourceMissing));
    geom::Bounds2 box;
    // The box is built from the source block's members, so it is in that block's coordinates and
    // not in the world's.
    for (const auto& e : src->entities.iter()) box = geom::Bounds2::union_(box, doc::extents::entity_bounds(*d, *e, 1));
    // Takes off the source block's base point and applies the array's placement, which leads from
    // source coordinates to the world as for an item with no offset or rotation.
    const geom::Mat3 t =
        a->placement().then_before(geom::Mat3::translate(-src->base.x, -src->base.y));
    return t.apply(box.center());
  }

  std::expected<void, EngineError> do_rebase(Session& s, Vec2 p) {
    const std::uint64_t limit = s.settings.maxarray;
    const Handle h = *selected_;
    // The new base point is worked out on a copy like the other changes, so a refusal leaves the
    // array in place.
    return on_copy(s, [&](doc::Drawing& w) { return rebase(w, limit, h, p); });
  }

  // Applies a change to the array's record and regenerates it.
  std::expected<void, EngineError> change(Session& s, const Change& f) {
    if (!selected_) return std::unexpected(other(kNoArray));
    if (s.drawing() == nullptr) return std::unexpected(EngineError::no_document());
    const std::uint64_t limit = s.settings.maxarray;
    const Handle h = *selected_;
    // The record is read from the working copy, edited by `f` and passed to rebuild, which gets
    // the MAXARRAY limit as well. An error from any of the three steps discards the copy.
    return on_copy(s, [&](doc::Drawing& w) -> std::expected<void, EngineError> {
      auto a = array_of(w, h);
      if (!a) return std::unexpected(a.error());
      if (auto ok = f(a->record); !ok) return std::unexpected(ok.error());
      return rebuild(w, limit, h, std::move(a->record), std::nullopt);
    });
  }

  // A replacement that has passed its check but may not have a block yet. It holds handles and not
  // copies, so the block is built from the objects as they are when an item first takes it.
  struct Pending {
    std::vector<Handle> objects;
    Vec2 base;
  };

  // Stays good for the whole command, because regenerating points the same reference at a new
  // block.
  std::optional<Handle> selected_;
  SelectPhase phase_;
  // Carries the picked objects from the selection question to the base point question.
  std::vector<Handle> objects_;
  std::optional<Pending> pending_;
  // The name of the replacement block once an item or the source has taken it; empty until then.
  std::optional<std::string> block_;
  St state_ = St::SelectArray;
};

}  // namespace
}  // namespace machine_impl

// The session is not needed here, since begin() looks at the selection when the command starts.
MachinePtr make_edit(const Session&) { return std::make_unique<machine_impl::EditM>(); }

}  // namespace kavrel::commands::array::edit
