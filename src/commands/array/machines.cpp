// The ARRAY, ARRAYRECT and ARRAYPOLAR machines: objects are chosen, the
// array is shown at once with defaults taken from them, one setting changes
// at a time from the main prompt, and eXit (or Enter) makes it. Nothing is
// written to the drawing before that last step.
//
// Call flow:
//   ArrayM: begin ─► (PICKFIRST selection) ─► type ─► RectM | PolarM | PathArrayM
//                └► { SelectPhase::feed }* ─► type
//   RectM:  select ─► ready ─► main(0) ⇄ option states ─► finish ─► Done
//   PolarM: select ─► ready ─► centre(0) ─► main(2) ⇄ option states ─► finish ─► Done
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "commands/array/array.hpp"
#include "commands/reshape/arraypath.hpp"
#include "commands/select_feed.hpp"
#include "doc/extents.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::array {

using doc::Handle;
using geom::Vec2;

namespace machines_impl {
namespace {

// Enter is let through for each question built here. Where a prompt has no default, `input`
// decides: the polar centre question refuses Enter, and the unit cell question takes it as leaving
// the option.
Accept acc(bool point, bool number) {
  Accept a;
  a.point = point;
  a.number = number;
  a.enter = true;
  return a;
}

struct ObjectBox {
  double w = 0;
  double h = 0;
  Vec2 centre;
};

// Measures the common box of the objects, skipping handles that no longer resolve. Without a valid
// box the result is zero size at the origin, and a side that is not finite becomes 0, so the
// callers' `> 1e-9` tests fall back to other defaults.
ObjectBox object_box(const doc::Drawing& d, std::span<const Handle> handles) {
  geom::Bounds2 box;
  for (const Handle h : handles) {
    if (const doc::EntityRef e = d.entity(h)) box = geom::Bounds2::union_(box, doc::extents::entity_bounds(d, *e, 0));
  }
  ObjectBox out;
  if (!box.is_valid()) return out;
  out.w = std::isfinite(box.width()) ? box.width() : 0;
  out.h = std::isfinite(box.height()) ? box.height() : 0;
  const Vec2 c = box.center();
  out.centre = c.is_finite() ? c : Vec2{0, 0};
  return out;
}

// A distance answer: a point measured from `from`, typed text, or Enter for
// the default; it must be finite and not zero.
std::expected<std::optional<double>, EngineError> distance_answer(const Input& in, Vec2 from, double def) {
  // There are three outcomes: an error for a refused answer, a value, or an empty optional for
  // input that is no answer here, such as a keyword; callers then keep the question open.
  double v = 0;
  if (const auto* p = in.as<Input::Point>()) {
    // A point gives a length without direction: from (2,1) to (5,5) is 5. Typed text keeps its
    // sign, so a spacing can be made negative by typing it.
    v = std::hypot(p->p.x - from.x, p->p.y - from.y);
  } else if (const auto* t = in.as<Input::Text>()) {
    const auto d = units::parse_distance(t->text);
    if (!d) return std::unexpected(other(kNonzeroDistance));
    v = *d;
  } else if (in.is<Input::Enter>()) {
    v = def;
  } else {
    return std::optional<double>();
  }
  // The default passes through this test as well, so Enter cannot bring in a zero or infinite
  // distance.
  if (!std::isfinite(v) || !(std::abs(v) > 1e-12)) return std::unexpected(other(kNonzeroDistance));
  return std::optional<double>(v);
}

// Clamps instead of wrapping: 4294967297 becomes 4294967295, where a plain cast would make it 1.
std::uint32_t u32_of(std::uint64_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

// The number of gaps between n rows, columns or levels. The guard matters because 0 - 1 on an
// unsigned count would wrap to a huge number.
std::uint64_t less_one(std::uint64_t n) { return n == 0 ? 0 : n - 1; }

doc::Line rubber(Vec2 a, Vec2 b) { return doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}}; }

// The selection step shared by the three machines: PICKFIRST objects at
// begin, else the "Select objects" phase.
struct Objects {
  SelectPhase phase;
  std::vector<Handle> handles;
  // True once `handles` holds the objects to array. Objects handed over by ARRAY set it at
  // construction, so the started machine skips its own selection step.
  bool chosen = false;

  // The objects ARRAY chose before starting this machine, if any.
  explicit Objects(std::vector<Handle> given = {}) : handles(std::move(given)), chosen(!handles.empty()) {}

  // Returns false and changes nothing when no objects are selected or the PICKFIRST setting is
  // off; the machine then goes on to ask for objects.
  bool take_pickfirst(Session& s) {
    const std::vector<Handle> sel = s.selection();
    if (sel.empty() || !s.settings.pickfirst) return false;
    s.remember_selection(sel);
    handles = sel;
    chosen = true;
    return true;
  }
  // Continue while selecting; Done when the phase ended without objects;
  // none once objects were chosen by this input.
  std::optional<std::expected<Step, EngineError>> feed(Session& s, const Input& in) {
    // An answer from the phase, be it a refusal or a step, is passed on as it is and leaves
    // `handles` alone. The empty return tells the machine to go on with its own setup.
    Selected picked = feed_select(phase, s, in, /*nothing=*/Step::Done);
    if (picked.answer) return picked.answer;
    handles = std::move(picked.handles);
    chosen = true;
    return std::nullopt;
  }
};

// The rows and levels of a rectangular or polar array and the questions of
// its ROWs and Levels options, which both machines ask alike, one after the
// other from `step` 0: the row count, the distance between rows (Total:
// between the first and last), the elevation increment; from 4 the level
// count and the distance between levels (Total likewise). A distance given
// as a point measures from `from`; `across` is the number of columns or
// items.
struct RowsLevels {
  // Counts stay 64-bit while the user edits them, so products for the MAXARRAY checks are formed
  // from the full numbers; `record` narrows them at the end.
  std::uint64_t rows = 1, levels = 1;
  // Spacings are kept as the distance between neighbours, also when the user answered with a
  // total, so a later change of the count keeps the gap and not the overall length.
  double row_sp = 1, row_elev = 0, level_sp = 1;

  // RectM's COUnt option borrows this one question but handles the answer itself, because it
  // returns to the main prompt instead of going on to the row distance.
  static constexpr int kRowCount = 0;

  // The step numbers here and in `input` are one list and must change together. Both machines also
  // reach the steps by offset, as their kRows plus the step.
  Prompt prompt(int step, Vec2 from) const {
    const auto ask = [](std::string text, bool point, bool number) {
      return Prompt::ask(std::move(text), acc(point, number));
    };
    const auto measured = [&](Prompt p) {
      p.base = from;
      return p;
    };
    switch (step) {
      case 0: return ask("Enter the number of rows", false, true).with_default(std::to_string(rows));
      case 1:
        return measured(ask("Specify the distance between rows", true, true).kw({"Total"}))
            .with_default(fixed4(row_sp));
      case 2:
        // Shows the total that the present spacing amounts to: 3 rows at 2.5 give a default of 5.
        return measured(ask("Specify the distance between the first and last row", true, true))
            .with_default(fixed4(row_sp * static_cast<double>(less_one(rows))));
      case 3:
        return ask("Specify the incrementing elevation between rows", false, true).with_default(fixed4(row_elev));
      case 4: return ask("Enter the number of levels", false, true).with_default(std::to_string(levels));
      case 5:
        return measured(ask("Specify the distance between levels", true, true).kw({"Total"}))
            .with_default(fixed4(level_sp));
      default:
        return measured(ask("Specify the distance between the first and last level", true, true))
            .with_default(fixed4(level_sp * static_cast<double>(less_one(levels))));
    }
  }

  // Answers the question of `step` and moves it on, to -1 once the option
  // is done; a refused answer leaves it.
  std::expected<Step, EngineError> input(Session& s, const Input& in, int& step, Vec2 from, std::uint64_t objects,
                                         std::uint64_t across, bool assoc) {
    // Writes the field and moves the step together, after the answer has passed. On a refusal or
    // on input that is no answer both stay, so the same question is asked again.
    const auto distance = [&](double& field, double def, double divide, int next) -> std::expected<Step, EngineError> {
      auto d = distance_answer(in, from, def);
      if (!d) return std::unexpected(d.error());
      if (!*d) return Step::Continue;
      field = **d / divide;
      step = next;
      return Step::Continue;
    };
    // At least 1, so a total given for a single row or level is divided by 1 and not by zero.
    const auto gaps = [](std::uint64_t n) { return static_cast<double>(std::max<std::uint64_t>(less_one(n), 1)); };
    // Total is the one keyword these questions offer, so a keyword of whatever spelling is taken
    // for it at steps 1 and 5.
    const bool total = in.is<Input::Keyword>();
    switch (step) {
      case 0:
      case 4: {
        std::uint64_t& field = step == 0 ? rows : levels;
        // What one more row or level costs in the other directions: with 4 columns and 2 levels,
        // each row adds 8 copies of the objects. count_limit turns this into the highest count to
        // accept.
        const std::uint64_t others = mul_sat(across, step == 0 ? levels : rows);
        auto c = count(in, field, count_limit(s.settings.maxarray, objects, others));
        if (!c) return std::unexpected(c.error());
        if (!*c) return Step::Continue;
        field = **c;
        // Moves from 0 to 1 or from 4 to 5, the distance question that belongs to the count just
        // given.
        ++step;
        return Step::Continue;
      }
      case 1:
        if (total) {
          step = 2;
          return Step::Continue;
        }
        return distance(row_sp, row_sp, 1, 3);
      // A total of 10 over 3 rows is divided by its 2 gaps and stored as 5. Enter divides the
      // default total the same way and gets the old spacing back.
      case 2: return distance(row_sp, row_sp * static_cast<double>(less_one(rows)), gaps(rows), 3);
      // Does not use distance_answer, since an elevation of zero is a valid answer here and a
      // point is not one. Enter keeps the present value and ends the option.
      case 3: {
        if (in.is<Input::Enter>()) {
          step = -1;
          return Step::Continue;
        }
        const auto* t = in.as<Input::Text>();
        if (t == nullptr) return Step::Continue;
        const auto v = units::parse_distance(t->text);
        if (!v || !std::isfinite(*v)) return std::unexpected(other(kNumber));
        row_elev = *v;
        if (std::abs(*v) > 1e-12 && !assoc) s.echo(std::string(kElevationEcho));
        step = -1;
        return Step::Continue;
      }
      case 5: {
        if (total) {
          step = 6;
          return Step::Continue;
        }
        auto r = distance(level_sp, level_sp, 1, -1);
        // `distance` also returns success for input it ignored, with the step still at 5. Testing
        // for -1 keeps the message from appearing before a distance was really given.
        if (r && step == -1 && !assoc && levels >= 2) s.echo(std::string(kLevelsEcho));
        return r;
      }
      default: return distance(level_sp, level_sp * static_cast<double>(less_one(levels)), gaps(levels), -1);
    }
  }

  // The record of an array of `kind` with these rows and levels; a
  // non-associative array keeps one level (its preview shows them all).
  template <class Kind>
  doc::ArrayParams record(Kind kind, bool all_levels) const {
    // Works on its own copy of `kind`. RectArray and PolarArray both have these three row fields,
    // while columns or items are filled in by the machine beforehand.
    kind.rows = u32_of(rows);
    kind.row_spacing = row_sp;
    kind.row_elevation = row_elev;
    doc::ArrayParams r;
    r.source = "*";
    r.kind = kind;
    // Callers pass true for an associative array or a preview. The user's level count itself is
    // left alone, so switching back to associative brings the levels back.
    r.levels = all_levels ? u32_of(levels) : 1;
    r.level_spacing = level_sp;
    return r;
  }

  // Refuses more than MAXARRAY copies of the objects (`across` columns or
  // items to a row) and tells a non-associative array it keeps one level.
  std::expected<void, EngineError> check_total(Session& s, std::uint64_t across, std::size_t objects,
                                               bool assoc) const {
    // For 3 rows, 4 columns, 2 levels and 2 objects this gives 48 when associative and 24 when
    // not, because the record then keeps one level. The size counted here has to follow the same
    // rule as `record`.
    const std::uint64_t total =
        mul_sat(mul_sat(mul_sat(rows, across), assoc ? levels : 1), std::max<std::uint64_t>(objects, 1));
    if (auto ok = check_array_size(total, s.settings.maxarray); !ok) return std::unexpected(ok.error());
    if (!assoc && levels > 1) s.echo(std::string(kLevelsEcho));
    return {};
  }
};

// [SECTION] RectM

class RectM final : public Interactive {
 public:
  explicit RectM(std::vector<Handle> objects = {}) : obj_(std::move(objects)) {}

  std::string name() const override { return "ARRAYRECT"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    // `chosen` is tested first, so objects passed in by ARRAY are used without looking at the
    // current selection.
    if (obj_.chosen || obj_.take_pickfirst(s)) {
      if (auto ok = ready(s); !ok) return std::unexpected(ok.error());
    }
    return Step::Continue;
  }

  // Defaults from the objects' box.
  std::expected<void, EngineError> ready(Session& s) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    const ObjectBox box = object_box(*d, obj_.handles);
    col_sp_ = box.w > 1e-9 ? 1.5 * box.w : box.h > 1e-9 ? 1.5 * box.h : 1;
    rl_.row_sp = box.h > 1e-9 ? 1.5 * box.h : box.w > 1e-9 ? 1.5 * box.w : 1;
    rl_.level_sp = rl_.row_sp;
    rl_.row_elev = 0;
    cols_ = 4;
    rl_.rows = 3;
    rl_.levels = 1;
    assoc_ = associativity(s);
    // `centroid_` keeps the centre of the objects' box for the rest of the command, so that Enter
    // at the base point question can return to it after `base_` was moved.
    base_ = centroid_ = box.centre;
    state_ = 0;
    // Set last: as long as this is false, `prompt` and `input` serve the selection step and
    // `preview` shows nothing.
    ready_ = true;
    s.echo(std::string("Type = Rectangular  Associative = ") + (assoc_ ? "Yes" : "No"));
    return {};
  }

  Prompt prompt(const Session&) const override {
    if (!ready_) return obj_.phase.prompt();
    auto ask = [&](std::string text, bool point, bool number) {
      Prompt p = Prompt::ask(std::move(text), acc(point, number));
      return p;
    };
    auto with_base = [&](Prompt p) {
      p.base = base_;
      return p;
    };
    switch (state_) {
      case 0:
        return ask("Select grip to edit array", true, false)
            .kw({"ASsociative", "Base point", "COUnt", "Spacing", "COLumns", "Rows", "Levels", "eXit"})
            .with_default("eXit");
      case 1: return assoc_prompt(assoc_);
      case 2: return ask("Specify base point", true, false).kw({"Key point"}).with_default("centroid");
      // States 3 and 8 share the question and differ in what follows: 3 comes from COUnt and leads
      // to the row count, 8 comes from COLumns and leads to the column distance.
      case 3:
      case 8: return ask("Enter the number of columns", false, true).with_default(std::to_string(cols_));
      case 4: return rl_.prompt(RowsLevels::kRowCount, base_);
      case 5:
        return with_base(ask("Specify the distance between columns", true, true).kw({"Unit cell"}))
            .with_default(fixed4(col_sp_));
      case 6: return with_base(ask("Specify the distance between rows", true, true)).with_default(fixed4(rl_.row_sp));
      case 7: {
        // One state asks for both corners; whether `corner_` is set tells which one is wanted, and
        // also where the rubber line starts.
        Prompt p = ask(corner_ ? "Specify other corner" : "Specify first corner of the unit cell", true, false);
        p.base = corner_ ? *corner_ : base_;
        return p;
      }
      case 9:
        return with_base(ask("Specify the distance between columns", true, true).kw({"Total"}))
            .with_default(fixed4(col_sp_));
      case 10:
        return with_base(ask("Specify the distance between the first and last column", true, true))
            .with_default(fixed4(col_sp_ * static_cast<double>(less_one(cols_))));
      // States 11 to 17 are steps 0 to 6 of the shared rows and levels questions.
      default: return rl_.prompt(state_ - kRows, base_);
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!ready_) {
      // The input that completes the selection is used up here. Defaults are then taken from the
      // objects, and the main prompt comes with the next input.
      if (auto answer = obj_.feed(s, in)) return *answer;
      if (auto ok = ready(s); !ok) return std::unexpected(ok.error());
      return Step::Continue;
    }
    const auto* kw = in.as<Input::Keyword>();
    const std::uint64_t n = obj_.handles.size();
    const std::uint64_t lv = rl_.levels;
    switch (state_) {
      case 0: {
        if (in.is<Input::Point>()) return std::unexpected(other(kNoGrips));
        if (in.is<Input::Enter>() || (kw != nullptr && kw->word == "eXit")) return finish(s);
        if (kw == nullptr) return std::unexpected(other(kInvalidKeyword));
        // The words must be spelled exactly as in the keyword list of `prompt`, or an offered
        // option would be refused. Rows is kRows itself and Levels is kRows + 4, the level count
        // step, so moving kRows means changing both numbers and the states listed in `preview`.
        static constexpr std::pair<std::string_view, int> kNext[] = {
            {"ASsociative", 1}, {"Base point", 2}, {"COUnt", 3}, {"Spacing", 5},
            {"COLumns", 8},     {"Rows", 11},      {"Levels", 15}};
        for (const auto& [word, next] : kNext) {
          if (kw->word == word) {
            state_ = next;
            if (next == 5) corner_.reset();
            return Step::Continue;
          }
        }
        return std::unexpected(other(kInvalidKeyword));
      }
      case 1: {
        const auto yn = yes_no(in, assoc_);
        if (!yn) return std::unexpected(other(kYesNo));
        assoc_ = *yn;
        state_ = 0;
        return Step::Continue;
      }
      case 2:
        if (const auto* p = in.as<Input::Point>()) {
          base_ = p->p;
          state_ = 0;
        } else if (kw != nullptr) {
          s.echo(std::string(kNoKeyPoints));
        } else if (in.is<Input::Enter>()) {
          // The default shown as "centroid" is the centre of the objects' box.
          base_ = centroid_;
          state_ = 0;
        }
        return Step::Continue;
      case 3:
      case 8: {
        // The limit depends on the present rows, levels and number of objects, so the same column
        // count may be accepted with 1 row and refused with 100.
        auto c = count(in, cols_, count_limit(s.settings.maxarray, n, mul_sat(rl_.rows, lv)));
        if (!c) return std::unexpected(c.error());
        if (!*c) return Step::Continue;
        cols_ = **c;
        // COUnt goes on to the rows, COLumns to the distance between columns.
        state_ = state_ == 3 ? 4 : 9;
        return Step::Continue;
      }
      case 4: {
        auto c = count(in, rl_.rows, count_limit(s.settings.maxarray, n, mul_sat(cols_, lv)));
        if (!c) return std::unexpected(c.error());
        if (!*c) return Step::Continue;
        rl_.rows = **c;
        state_ = 0;
        return Step::Continue;
      }
      case 5:
        // Unit cell is the one keyword offered here. It replaces both spacing questions, so state
        // 6 is passed over.
        if (kw != nullptr) {
          corner_.reset();
          state_ = 7;
          return Step::Continue;
        }
        return spacing(in, col_sp_, col_sp_, 1, 6);
      case 9:
        if (kw != nullptr) {
          state_ = 10;
          return Step::Continue;
        }
        return spacing(in, col_sp_, col_sp_, 1, 0);
      case 6: return spacing(in, rl_.row_sp, rl_.row_sp, 1, 0);
      case 7: {
        // Enter leaves the option with both spacings unchanged, even when the first corner was
        // already given.
        if (in.is<Input::Enter>()) {
          corner_.reset();
          state_ = 0;
          return Step::Continue;
        }
        const auto* p = in.as<Input::Point>();
        if (p == nullptr) return Step::Continue;
        if (!corner_) {
          corner_ = p->p;
          return Step::Continue;
        }
        // The differences keep their signs, so the second corner sets the direction too: from
        // (0,0) to (-5,3) the columns run left, 5 apart, and the rows up, 3 apart.
        const Vec2 dd = p->p - *corner_;
        // A refused second corner leaves `corner_` set, so the user is asked for that corner again
        // and not for both.
        if (!(std::abs(dd.x) > 1e-12) || !(std::abs(dd.y) > 1e-12)) {
          return std::unexpected(other("The unit cell must have a width and a height."));
        }
        col_sp_ = dd.x;
        rl_.row_sp = dd.y;
        corner_.reset();
        state_ = 0;
        return Step::Continue;
      }
      case 10:
        // With 4 columns, a total of 45 is divided by 3 gaps and stored as 15. One column divides
        // by 1.
        return spacing(in, col_sp_, col_sp_ * static_cast<double>(less_one(cols_)),
                       static_cast<double>(std::max<std::uint64_t>(less_one(cols_), 1)), 0);
      default: {
        // The shared code works on a local step, and -1 means the option is done, which is state 0
        // here. After an error the step is unchanged, so writing the state back repeats the
        // question.
        int step = state_ - kRows;
        auto r = rl_.input(s, in, step, base_, n, cols_, assoc_);
        state_ = step < 0 ? 0 : kRows + step;
        return r;
      }
    }
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    if (!ready_) return out;
    // Asks for the record with its levels even when the array is not associative, so what is shown
    // can have more levels than what `finish` makes.
    const auto items = record(/*for_preview=*/true).items();
    if (items) {
      const auto mats = item_mats(*items, base_);
      out = preview_copies(s, obj_.handles, mats);
    }
    switch (state_) {
      // These are the states where a point is measured from the base point. 12 and 13 are the row
      // distance and its total, 16 and 17 the same for levels; each is kRows plus the step.
      case 5: case 6: case 9: case 10: case 12: case 13: case 16: case 17:
        out.push_back(doc::EntityKind(rubber(base_, cursor)));
        break;
      case 7:
        if (corner_) out.push_back(doc::EntityKind(rubber(*corner_, cursor)));
        break;
      default: break;
    }
    return out;
  }

 private:
  std::expected<Step, EngineError> spacing(const Input& in, double& field, double def, double divide, int next) {
    // The counterpart of the `distance` helper in RowsLevels, for questions numbered by `state_`:
    // a refused or ignored input changes neither the field nor the state.
    auto d = distance_answer(in, base_, def);
    if (!d) return std::unexpected(d.error());
    if (!*d) return Step::Continue;
    field = **d / divide;
    state_ = next;
    return Step::Continue;
  }

  doc::ArrayParams record(bool for_preview) const {
    doc::RectArray k;
    k.cols = u32_of(cols_);
    k.col_spacing = col_sp_;
    return rl_.record(k, assoc_ || for_preview);
  }

  std::expected<Step, EngineError> finish(Session& s) {
    // The default counts were never typed and so never met a limit, which makes this check of the
    // whole product necessary. A refusal leaves state 0 in place, and the user can lower a count
    // and try again.
    if (auto ok = rl_.check_total(s, cols_, obj_.handles.size(), assoc_); !ok) return std::unexpected(ok.error());
    auto made = create(s, obj_.handles, record(false), assoc_, base_);
    if (!made) return std::unexpected(made.error());
    s.set_selection({});
    return Step::Done;
  }

  // States from here on are the ROWs and Levels questions.
  static constexpr int kRows = 11;

  Objects obj_;
  bool ready_ = false;
  std::uint64_t cols_ = 4;
  double col_sp_ = 1;
  RowsLevels rl_{.rows = 3};
  Vec2 base_, centroid_;
  bool assoc_ = true;
  std::optional<Vec2> corner_;
  // The number of the open question, with 0 the main prompt. COUnt runs 3, 4; Spacing runs 5, 6 or
  // 5, 7; COLumns runs 8, 9 and, for Total, 10. All of them end at 0. `prompt`, `input` and
  // `preview` read the same numbers.
  int state_ = 0;
};

// [SECTION] PolarM

class PolarM final : public Interactive {
 public:
  explicit PolarM(std::vector<Handle> objects = {}) : obj_(std::move(objects)) {}

  std::string name() const override { return "ARRAYPOLAR"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    if (obj_.chosen || obj_.take_pickfirst(s)) ready(s);
    return Step::Continue;
  }

  // Unlike RectM's, this step cannot fail: without a drawing or a measurable box the row and level
  // spacing simply stay at 1.
  void ready(Session& s) {
    state_ = 0;
    assoc_ = associativity(s);
    if (const doc::Drawing* d = s.drawing(); d != nullptr && !obj_.handles.empty()) {
      const ObjectBox box = object_box(*d, obj_.handles);
      // The larger side serves for rows and levels alike: a 10 by 4 box gives 15 for both.
      const double m = std::max(box.w, box.h);
      if (std::isfinite(m) && m > 1e-9) rl_.row_sp = rl_.level_sp = 1.5 * m;
    }
    ready_ = true;
    s.echo(std::string("Type = Polar  Associative = ") + (assoc_ ? "Yes" : "No"));
  }

  // The user's base point comes first, then the centre of the box of the first object alone, not
  // of the whole selection. When neither can be had, the array centre itself is returned, which
  // puts the items at distance zero from it.
  Vec2 base_point(const Session& s, Vec2 centre) const {
    if (base_) return *base_;
    const doc::Drawing* d = s.drawing();
    if (d == nullptr || obj_.handles.empty()) return centre;
    const doc::EntityRef e = d->entity(obj_.handles.front());
    if (!e) return centre;
    const Vec2 c = doc::extents::entity_bounds(*d, *e, 0).center();
    return c.is_finite() ? c : centre;
  }

  // On a full circle the last item must not land on the first, so 6 items over 360 are 60 apart.
  // On a partial fill the end is occupied, so 4 items over 90 are 30 apart. With fewer than 2
  // items the fill angle itself is returned.
  double between() const {
    if (items_ < 2) return fill_;
    return std::abs(std::abs(fill_) - 360) < 1e-9 ? fill_ / static_cast<double>(items_)
                                                  : fill_ / static_cast<double>(items_ - 1);
  }

  Prompt prompt(const Session&) const override {
    if (!ready_) return obj_.phase.prompt();
    auto ask = [](std::string text, bool point, bool number) { return Prompt::ask(std::move(text), acc(point, number)); };
    switch (state_) {
      case 0: return ask("Specify center point of array", true, false).kw({"Base point", "Axis of rotation"});
      case 1:
      case 4: return ask("Specify base point", true, false).kw({"Key point"}).with_default("centroid");
      case 2:
        return ask("Select grip to edit array", true, false)
            .kw({"ASsociative", "Base point", "Items", "Angle between", "Fill angle", "ROWs", "Levels",
                 "ROTate items", "eXit"})
            .with_default("eXit");
      case 3: return assoc_prompt(assoc_);
      case 5: return ask("Enter number of items in array", false, true).with_default(std::to_string(items_));
      case 6: return ask("Specify the angle between items", false, true).with_default(fixed4(between()));
      case 7: return ask("Specify the angle to fill (+=ccw, -=cw)", false, true).with_default(fixed4(fill_));
      case 8: {
        Accept a;
        a.enter = true;
        return Prompt::ask("Rotate arrayed items?", a).kw({"Yes", "No"}).with_default(rotate_ ? "Yes" : "No");
      }
      default: return rl_.prompt(state_ - kRows, centre_);
    }
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (!ready_) {
      if (auto answer = obj_.feed(s, in)) return *answer;
      ready(s);
      return Step::Continue;
    }
    const auto* kw = in.as<Input::Keyword>();
    const auto* pt = in.as<Input::Point>();
    const std::uint64_t n = obj_.handles.size();
    switch (state_) {
      case 0:
        // The centre is settled here once: no option of the main prompt leads back to state 0.
        if (pt != nullptr) {
          centre_ = pt->p;
          state_ = 2;
          return Step::Continue;
        }
        if (kw != nullptr && kw->word == "Base point") {
          state_ = 1;
          return Step::Continue;
        }
        if (kw != nullptr) {
          s.echo("A rotation axis (3D) is not available yet; specify the center point.");
          return Step::Continue;
        }
        // Enter ends up here too, since this question has no default to fall back on.
        return std::unexpected(other("Requires a point or an option keyword."));
      case 1:
      case 4: {
        // State 1 was entered from the centre question and returns to it; state 4 came from the
        // main prompt.
        const int back = state_ == 1 ? 0 : 2;
        if (pt != nullptr) {
          base_ = pt->p;
          state_ = back;
        } else if (kw != nullptr) {
          s.echo(std::string(kNoKeyPoints));
        } else if (in.is<Input::Enter>()) {
          // Clearing the point, rather than storing a computed one, hands the choice back to
          // base_point.
          base_.reset();
          state_ = back;
        }
        return Step::Continue;
      }
      case 2: {
        if (pt != nullptr) return std::unexpected(other(kNoGrips));
        if (in.is<Input::Enter>() || (kw != nullptr && kw->word == "eXit")) return finish(s);
        if (kw == nullptr) return std::unexpected(other(kInvalidKeyword));
        // ROWs is kRows and Levels is kRows + 4, the first steps of the two shared option runs;
        // these numbers have to move along with kRows.
        static constexpr std::pair<std::string_view, int> kNext[] = {
            {"ASsociative", 3},  {"Base point", 4}, {"Items", 5}, {"Angle between", 6},
            {"Fill angle", 7},   {"ROTate items", 8}, {"ROWs", 9}, {"Levels", 13}};
        for (const auto& [word, next] : kNext) {
          if (kw->word == word) {
            state_ = next;
            return Step::Continue;
          }
        }
        return std::unexpected(other(kInvalidKeyword));
      }
      case 3:
      case 8: {
        // Both questions are plain Yes or No; the state picks which flag gives the default and
        // takes the answer.
        const auto yn = yes_no(in, state_ == 3 ? assoc_ : rotate_);
        if (!yn) return std::unexpected(other(kYesNo));
        (state_ == 3 ? assoc_ : rotate_) = *yn;
        state_ = 2;
        return Step::Continue;
      }
      case 5: {
        auto c = count(in, items_, count_limit(s.settings.maxarray, n, mul_sat(rl_.rows, rl_.levels)));
        if (!c) return std::unexpected(c.error());
        if (!*c) return Step::Continue;
        items_ = **c;
        state_ = 2;
        return Step::Continue;
      }
      case 6: {
        // Enter leaves `fill_` exactly as it is, instead of working it out again from the angle
        // shown.
        if (in.is<Input::Enter>()) {
          state_ = 2;
          return Step::Continue;
        }
        auto a = angle(in, s.angle_settings(), between());
        if (!a) return std::unexpected(a.error());
        if (!*a) return Step::Continue;
        const double b = **a;
        if (std::abs(b) < 1e-9) return std::unexpected(other(kNonzeroAngle));
        const double items = static_cast<double>(items_);
        // 30 degrees with 4 items fills 3 gaps, so 90. When the items close the circle, as 60 with
        // 6 does, the fill is stored as 360 and not 300, so a later change of the item count still
        // spreads the items around the full circle. copysign keeps a clockwise answer clockwise.
        const double f = std::abs(std::abs(b) * items - 360) < 1e-9
                             ? std::copysign(360.0, b)
                             : b * static_cast<double>(std::max<std::uint64_t>(less_one(items_), 1));
        // Tested on the resulting fill, so it depends on the item count: 90 degrees passes with 5
        // items and is refused with 6, which would fill 450.
        if (std::abs(f) > 360.000000001) return std::unexpected(other(kSpan360));
        fill_ = f;
        state_ = 2;
        return Step::Continue;
      }
      case 7: {
        auto a = angle(in, s.angle_settings(), fill_);
        if (!a) return std::unexpected(a.error());
        if (!*a) return Step::Continue;
        const double f = **a;
        // The small allowance lets a typed full turn through despite rounding; the clamp below
        // then brings it back within 360 either way.
        if (std::abs(f) < 1e-9 || std::abs(f) > 360.000000001) return std::unexpected(other(kFillRange));
        fill_ = std::clamp(f, -360.0, 360.0);
        state_ = 2;
        return Step::Continue;
      }
      default: {
        int step = state_ - kRows;
        auto r = rl_.input(s, in, step, centre_, n, items_, assoc_);
        // A finished option returns to state 2, the main prompt of this machine; 0 would ask for
        // the centre again.
        state_ = step < 0 ? 2 : kRows + step;
        return r;
      }
    }
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    if (!ready_) return {};
    // Until the centre is given, the cursor stands in for it, so the array follows the cursor
    // through states 0 and 1.
    const Vec2 centre = state_ <= 1 ? cursor : centre_;
    const Vec2 base = base_point(s, centre);
    const auto items = record(centre, base, /*for_preview=*/true).items();
    if (!items) return {};
    return preview_copies(s, obj_.handles, item_mats(*items, base));
  }

 private:
  doc::ArrayParams record(Vec2 centre, Vec2 base, bool for_preview) const {
    doc::PolarArray k;
    // The centre is stored relative to the base point: centre (10,5) with base (4,5) gives (6,0).
    // Whoever uses the record must therefore be given the same base.
    k.center = centre - base;
    k.items = u32_of(items_);
    k.fill = fill_;
    k.rotate = rotate_;
    return rl_.record(k, assoc_ || for_preview);
  }

  std::expected<Step, EngineError> finish(Session& s) {
    if (auto ok = rl_.check_total(s, items_, obj_.handles.size(), assoc_); !ok) return std::unexpected(ok.error());
    // Worked out once and used for both the record and `create`, so the relative centre and the
    // base point agree.
    const Vec2 base = base_point(s, centre_);
    auto made = create(s, obj_.handles, record(centre_, base, false), assoc_, base);
    if (!made) return std::unexpected(made.error());
    s.set_selection({});
    return Step::Done;
  }

  // States from here on are the ROWs and Levels questions.
  static constexpr int kRows = 9;

  Objects obj_;
  bool ready_ = false;
  Vec2 centre_;
  // Empty means that base_point derives the point from the objects when it is needed.
  std::optional<Vec2> base_;
  std::uint64_t items_ = 6;
  double fill_ = 360;
  RowsLevels rl_;
  bool assoc_ = true;
  bool rotate_ = true;
  int state_ = 0;
};

// [SECTION] ArrayM

class ArrayM final : public Interactive {
 public:
  std::string name() const override { return "ARRAY"; }

  std::expected<Step, EngineError> begin(Session& s) override {
    // The result can be ignored: `chosen` records it, and `prompt` and `input` go by that.
    obj_.take_pickfirst(s);
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    // Once a type is chosen, `prompt`, `input` and `preview` all pass straight to the inner
    // machine, while `name` stays ARRAY.
    if (inner_) return inner_->prompt(s);
    if (!obj_.chosen) return obj_.phase.prompt();
    Accept a;
    a.enter = true;
    return Prompt::ask("Enter array type", a).kw({"Rectangular", "PAth", "POlar"}).with_default("Rectangular");
  }

  std::expected<Step, EngineError> input(Session& s, Input in) override {
    if (inner_) return inner_->input(s, std::move(in));
    if (!obj_.chosen) {
      if (auto answer = obj_.feed(s, in)) return *answer;
      return Step::Continue;
    }
    const auto* kw = in.as<Input::Keyword>();
    if (kw == nullptr && !in.is<Input::Enter>()) return std::unexpected(other(kInvalidKeyword));
    std::unique_ptr<Interactive> next;
    if (kw != nullptr && kw->word == "PAth") {
      next = reshape::PathArrayM::with_objects(obj_.handles);
    } else if (kw != nullptr && kw->word == "POlar") {
      next = std::make_unique<PolarM>(obj_.handles);
    } else {
      // Reached by Rectangular and by Enter, whose default it is.
      next = std::make_unique<RectM>(obj_.handles);
    }
    // The inner machine is stored after its `begin` has succeeded; on a refusal the type question
    // stays open with the objects kept. Its first step is returned unchanged, so a machine that is
    // done at once ends ARRAY as well.
    auto started = next->begin(s);
    if (!started) return std::unexpected(started.error());
    inner_ = std::move(next);
    return *started;
  }

  std::vector<doc::EntityKind> preview(const Session& s, Vec2 cursor) const override {
    return inner_ ? inner_->preview(s, cursor) : std::vector<doc::EntityKind>{};
  }

 private:
  Objects obj_;
  std::unique_ptr<Interactive> inner_;
};

}  // namespace
}  // namespace machines_impl

MachinePtr make_array(const Session&) { return std::make_unique<machines_impl::ArrayM>(); }
MachinePtr make_rect(const Session&) { return std::make_unique<machines_impl::RectM>(); }
MachinePtr make_polar(const Session&) { return std::make_unique<machines_impl::PolarM>(); }

}  // namespace kavrel::commands::array
