// The TRIM and EXTEND machine: picks applied one at a time in quick or
// standard mode, edge selection, the mode and edge-extension options, erase
// from within TRIM, and an undo of the last step that keeps the command
// running.
#include <algorithm>
#include <span>
#include <string>

#include "base/ascii.hpp"
#include "commands/modify/work.hpp"
#include "commands/trimextend/trimextend.hpp"
#include "doc/header.hpp"
#include "engine/curves.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::trimextend {

namespace {

// Runs TRIM and EXTEND as one state machine, where the current stage decides both what prompt()
// asks and which handler input() passes the answer to. Pick is the hub: the other stages lead back
// to it, and Enter there ends the command. Work on objects goes through step(), which keeps the
// previous drawing for Undo and echoes a refusal instead of stopping. Mode, edge extension and
// projection are held in the drawing header and read afresh on each use, so a change made midway
// governs the next pick.
enum class TrimStage : std::uint8_t { Pick, Edges, Fence, Crossing, Mode, Projection, EdgeMode, Erase };

// Falls back to `def` when there is no drawing, no such variable, or a value that does not convert
// to an integer, so callers need no error path.
std::int64_t header_int(const Session& s, std::string_view name, std::int64_t def) {
  const doc::Drawing* d = s.drawing();
  if (d == nullptr) return def;
  const doc::HVal* v = d->header->get(name);
  if (v == nullptr) return def;
  return v->as_i64().value_or(def);
}

// An absent TRIMEXTENDMODE counts as quick, and so does every value but 0.
bool quick_mode(const Session& s) { return header_int(s, "TRIMEXTENDMODE", 1) != 0; }
bool edge_extension(const Session& s) { return header_int(s, "EDGEMODE", 0) != 0; }
// Only 0 and 2 have their own names; 1 and anything out of range read as "UCS".
std::string projection_name(std::int64_t v) { return v == 0 ? "None" : v == 2 ? "View" : "UCS"; }

// Only the coordinates of a Picked input are kept. on_pick looks the object up again from them, so
// typed points and picks behave alike.
std::optional<geom::Vec2> trim_point_of(const Input& in) {
  if (const auto* pt = in.as<Input::Point>()) return pt->p;
  if (const auto* pk = in.as<Input::Picked>()) return pk->hit.point;
  return std::nullopt;
}

// The first letter of a keyword or typed answer; none for Enter or blank.
std::optional<char> answer_letter(const Input& in) {
  std::string_view text;
  if (const auto* kw = in.as<Input::Keyword>()) text = kw->word;
  if (const auto* tx = in.as<Input::Text>()) text = tx->text;
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Just the first letter decides, so "No extend" gives 'n' and "Ucs" gives 'u'. on_option checks
  // the letter against the set its stage allows.
  return ascii_lower(text.front());
}

// Keeps first-seen order and drops repeats, so picking the same object twice during a selection
// adds it once.
void add_unique(std::vector<doc::Handle>& to, std::span<const doc::Handle> hs) {
  for (doc::Handle h : hs) {
    if (std::ranges::find(to, h) == to.end()) to.push_back(h);
  }
}

class TrimM final : public Interactive {
 public:
  explicit TrimM(bool is_extend) : is_extend_(is_extend) {}

  std::string name() const override { return is_extend_ ? "EXTEND" : "TRIM"; }

  [[nodiscard]] std::expected<Step, EngineError> begin(Session& s) override {
    // Drops whatever was selected before the command, so it is not mistaken for edges. Quick mode
    // then starts straight at Pick with no edges chosen, while standard mode asks for them first.
    s.set_selection({});
    s.echo("Current settings: Projection=" + projection_name(header_int(s, "PROJMODE", 1)) +
           ", Edge=" + (edge_extension(s) ? "Extend" : "None") + ", Mode=" + (quick_mode(s) ? "Quick" : "Standard"));
    if (!quick_mode(s)) select_edges(s);
    return Step::Continue;
  }

  Prompt prompt(const Session& s) const override {
    const Accept pick{.point = true, .enter = true};
    const Accept sel{.point = true, .select = true, .enter = true};
    const Accept text{.text = true, .enter = true};
    switch (stage_) {
      case TrimStage::Pick: {
        // on_pick matches these labels whole after lowercasing, so "cuTting edges" must still read
        // "cutting edges" there. Rewording a label means changing both places.
        std::vector<std::string> kws{is_extend_ ? "Boundary edges" : "cuTting edges", "Fence", "Crossing", "mOde",
                                     "Project"};
        // Offered in standard mode only, because spec() ignores edge extension in quick mode.
        if (!quick_mode(s)) kws.push_back("Edge");
        if (!is_extend_) kws.push_back("eRase");
        kws.push_back("Undo");
        return Prompt::ask(is_extend_ ? "Select object to extend or shift-select to trim"
                                      : "Select object to trim or shift-select to extend",
                           pick)
            .kw(std::span<const std::string>(kws));
      }
      case TrimStage::Edges: return Prompt::ask("Select objects", sel).kw({"select all"});
      case TrimStage::Fence:
        if (fence_.empty()) return Prompt::ask("Specify first fence point", pick);
        // This Undo takes back the last fence point; the one offered at Pick takes back a whole
        // step.
        return Prompt::ask("Specify next fence point", pick).kw({"Undo"});
      case TrimStage::Crossing:
        return Prompt::ask(corner_ ? "Specify opposite corner" : "Specify first corner", pick);
      case TrimStage::Mode:
        return Prompt::ask(is_extend_ ? "Enter an extend mode option" : "Enter a trim mode option", text)
            .kw({"Quick", "Standard"})
            .with_default(quick_mode(s) ? "Quick" : "Standard");
      case TrimStage::Projection: {
        const std::int64_t v = header_int(s, "PROJMODE", 1);
        return Prompt::ask("Enter a projection option", text)
            .kw({"None", "Ucs", "View"})
            .with_default(v == 0 ? "None" : v == 2 ? "View" : "Ucs");
      }
      case TrimStage::EdgeMode:
        return Prompt::ask("Enter an implied edge extension mode", text)
            .kw({"Extend", "No extend"})
            .with_default(edge_extension(s) ? "Extend" : "No extend");
      case TrimStage::Erase: return Prompt::ask("Select objects to erase", sel).kw({"exit"});
    }
    return Prompt::ask("", pick);
  }

  // Draws the fence or window as it would be if the cursor were the next point. With fence points
  // A and B it returns the lines A-B and B-cursor.
  std::vector<doc::EntityKind> preview(const Session&, geom::Vec2 cursor) const override {
    std::vector<doc::EntityKind> out;
    if (stage_ == TrimStage::Fence && !fence_.empty()) {
      for (std::size_t i = 0; i < fence_.size(); ++i) {
        const geom::Vec2 a = fence_[i];
        const geom::Vec2 b = i + 1 < fence_.size() ? fence_[i + 1] : cursor;
        out.emplace_back(doc::Line{{a.x, a.y, 0}, {b.x, b.y, 0}});
      }
    } else if (stage_ == TrimStage::Crossing && corner_) {
      const geom::Vec2 c = *corner_;
      doc::LwPolyline box;
      box.closed = true;
      // The corners run around the rectangle, alternating x and y from the two known points;
      // listing them out of turn would draw crossed diagonals.
      box.vertices = {{c, 0, 0, 0}, {{cursor.x, c.y}, 0, 0, 0}, {cursor, 0, 0, 0}, {{c.x, cursor.y}, 0, 0, 0}};
      out.emplace_back(std::move(box));
    }
    return out;
  }

  [[nodiscard]] std::expected<Step, EngineError> input(Session& s, Input in) override {
    switch (stage_) {
      case TrimStage::Pick: return on_pick(s, in);
      case TrimStage::Edges:
        if (const auto* sel = in.as<Input::Selection>()) {
          add_unique(collected_, sel->handles);
          s.set_selection(collected_);
        } else if (in.is<Input::Enter>()) {
          s.set_selection({});
          // Enter with nothing collected stores nullopt, the same state as before any edge
          // selection, rather than an empty list.
          edges_ = collected_.empty() ? std::nullopt : std::optional(collected_);
          stage_ = TrimStage::Pick;
        }
        return Step::Continue;
      case TrimStage::Fence: return on_fence(s, in);
      case TrimStage::Crossing: {
        const auto p = trim_point_of(in);
        if (p && !corner_) {
          // Reached when the keyword opened this stage. A pick in empty space has already set the
          // corner, so there the next point closes the window at once.
          corner_ = *p;
        } else if (p) {
          // The stage changes before the work runs, so a refused window also lands back at Pick.
          // corner_ keeps its old value, which is harmless to the next window because both ways in
          // set or reset it.
          stage_ = TrimStage::Pick;
          const geom::Vec2 first = *corner_;
          const bool quick = quick_mode(s);
          const auto sp = spec(s);
          step(s, [&]() -> std::expected<void, EngineError> {
            auto n = crossing(s, first, *p, is_extend_, sp, quick);
            if (!n) return std::unexpected(n.error());
            return {};
          });
        } else if (in.is<Input::Enter>()) {
          stage_ = TrimStage::Pick;
        }
        return Step::Continue;
      }
      case TrimStage::Erase:
        if (const auto* sel = in.as<Input::Selection>()) {
          add_unique(collected_, sel->handles);
          s.set_selection(collected_);
        } else if (in.is<Input::Enter>()) {
          s.set_selection({});
          stage_ = TrimStage::Pick;
          const auto list = collected_;
          step(s, [&]() -> std::expected<void, EngineError> { return erase_unlocked(s, list); });
        }
        return Step::Continue;
      // Mode, Projection and EdgeMode share one handler, as each is a single answer written to a
      // header variable.
      default: return on_option(s, in);
    }
  }

 private:
  // Entered from begin(), from the edges keyword and from a switch to standard mode. edges_ keeps
  // its former value until Enter closes the selection.
  void select_edges(Session& s) {
    s.echo(is_extend_ ? "Select boundary edges ..." : "Select cutting edges ...");
    s.set_selection({});
    collected_.clear();
    stage_ = TrimStage::Edges;
  }

  modify::EdgeSpec spec(const Session& s) const {
    // Built anew for each operation, so it carries the latest edges and settings. Implied edge
    // extension needs both EDGEMODE set and standard mode.
    return modify::EdgeSpec{edges_, edge_extension(s) && !quick_mode(s)};
  }

  // Runs one drawing-changing step; the drawing before it is kept for Undo
  // when the step wrote to it. A refusal is echoed.
  template <class F>
  void step(Session& s, F&& run) {
    const SharedDrawing before = s.state() != nullptr ? s.state()->drawing : nullptr;
    auto r = std::forward<F>(run)();
    // A changed drawing pointer is the sign of a write, so a step that touched nothing adds no
    // undo entry. The result `r` is not consulted: a step that wrote and then failed can still be
    // undone.
    if (s.state() != nullptr && before && s.state()->drawing != before) undo_.push_back(before);
    if (!r) s.echo(r.error().display());
  }

  static std::expected<void, EngineError> erase_unlocked(Session& s, std::span<const doc::Handle> hs) {
    const doc::Drawing* d = s.drawing();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // Works on a copy and commits once, so the whole selection is one change to the drawing and
    // one Undo entry.
    doc::Drawing w = *d;
    bool any = false;
    for (doc::Handle h : hs) {
      const doc::EntityRef e = w.entity(h);
      if (!e || modify::work::locked(w, *e)) continue;
      w.remove_entity(h);
      any = true;
    }
    // With every handle missing or locked there is nothing to commit; the drawing pointer stays
    // the same and step() records nothing.
    if (!any) return {};
    return modify::work::commit(s, std::move(w));
  }

  std::expected<Step, EngineError> on_fence(Session& s, const Input& in) {
    if (const auto p = trim_point_of(in)) {
      // Points beyond kMaxFencePoints are ignored, and the fence keeps those it has.
      if (fence_.size() < kMaxFencePoints) fence_.push_back(*p);
    } else if (in.as<Input::Keyword>() != nullptr) {
      // Any keyword counts as Undo here, since the prompt offers no other.
      if (!fence_.empty()) fence_.pop_back();
    } else if (in.is<Input::Enter>()) {
      stage_ = TrimStage::Pick;
      const auto points = std::move(fence_);
      // A moved-from vector has no guaranteed content, so it is cleared explicitly before the next
      // fence.
      fence_.clear();
      // One point makes no segment, so Enter then simply returns to Pick.
      if (points.size() >= 2) {
        const bool quick = quick_mode(s);
        const auto sp = spec(s);
        step(s, [&]() -> std::expected<void, EngineError> {
          auto n = fence(s, points, is_extend_, sp, quick);
          if (!n) return std::unexpected(n.error());
          return {};
        });
      }
    }
    return Step::Continue;
  }

  std::expected<Step, EngineError> on_pick(Session& s, const Input& in) {
    if (in.is<Input::Enter>()) return Step::Done;
    if (const auto p = trim_point_of(in)) {
      const auto hit = curves::pick_at(s, p->x, p->y);
      if (!hit) {
        // Empty space opens a crossing window there.
        corner_ = *p;
        stage_ = TrimStage::Crossing;
        return Step::Continue;
      }
      const bool quick = quick_mode(s);
      const auto sp = spec(s);
      step(s, [&]() -> std::expected<void, EngineError> {
        // Shift-pick does the other operation, as the prompt offers.
        auto r = apply(s, *hit, is_extend_ != in.shift, sp, quick, *p);
        if (!r) return std::unexpected(r.error());
        return {};
      });
      return Step::Continue;
    }
    const auto* kw = in.as<Input::Keyword>();
    if (kw == nullptr) return Step::Continue;
    const std::string w = ascii_lowercase(kw->word);
    if (w == "fence") {
      fence_.clear();
      stage_ = TrimStage::Fence;
    } else if (w == "crossing") {
      // The corner of an earlier window may still be stored; without the reset the first point
      // given would be taken as the opposite corner.
      corner_.reset();
      stage_ = TrimStage::Crossing;
    } else if (w == "mode") {
      stage_ = TrimStage::Mode;
    } else if (w == "edge") {
      stage_ = TrimStage::EdgeMode;
    } else if (w == "project") {
      stage_ = TrimStage::Projection;
    } else if (w == "erase") {
      s.set_selection({});
      // The list is shared with edge selection. Clearing it leaves the chosen edges alone, because
      // edges_ holds its own copy.
      collected_.clear();
      stage_ = TrimStage::Erase;
    } else if (w == "cutting edges" || w == "boundary edges") {
      select_edges(s);
    } else if (w == "undo") {
      undo_last(s);
    }
    return Step::Continue;
  }

  void undo_last(Session& s) {
    if (undo_.empty() || !s.has_document()) {
      s.echo("Nothing to undo.");
      return;
    }
    // The settings chosen since stay: only the objects go back.
    auto back = std::make_shared<doc::Drawing>(*undo_.back());
    // The kept snapshot holds the header of its own time, so the current one is put over it;
    // otherwise Undo would also revert a mode changed after that step.
    back->header = s.drawing()->header;
    undo_.pop_back();
    DocState& doc = s.documents[s.active];
    doc.drawing = std::move(back);
    // The counter moves forward even though the content goes back, so the restored drawing does
    // not reuse an earlier generation number.
    ++doc.generation;
  }

  // Enter or a blank answer keeps the current value but still goes through the write below. In
  // standard mode, Enter at the mode question therefore starts edge selection again.
  std::expected<Step, EngineError> on_option(Session& s, const Input& in) {
    const bool enter = in.is<Input::Enter>();
    const auto letter = answer_letter(in);
    if (!enter && !letter && in.as<Input::Keyword>() == nullptr && in.as<Input::Text>() == nullptr) {
      return Step::Continue;
    }
    std::int64_t value = 0;
    std::string_view var;
    switch (stage_) {
      case TrimStage::Mode:
        var = "TRIMEXTENDMODE";
        value = quick_mode(s) ? 1 : 0;
        if (letter) {
          // Returns before the header is touched and with stage_ unchanged, so the same question
          // stands.
          if (*letter != 'q' && *letter != 's') return std::unexpected(EngineError::message("Invalid option keyword."));
          value = *letter == 'q' ? 1 : 0;
        }
        break;
      case TrimStage::Projection:
        var = "PROJMODE";
        value = header_int(s, "PROJMODE", 1);
        if (letter) {
          if (*letter != 'n' && *letter != 'u' && *letter != 'v') {
            return std::unexpected(EngineError::message("Invalid option keyword."));
          }
          value = *letter == 'n' ? 0 : *letter == 'u' ? 1 : 2;
        }
        break;
      default:
        var = "EDGEMODE";
        value = edge_extension(s) ? 1 : 0;
        if (letter) {
          if (*letter != 'e' && *letter != 'n') return std::unexpected(EngineError::message("Invalid option keyword."));
          value = *letter == 'e' ? 1 : 0;
        }
        break;
    }
    // Written outside step(), so changing a setting adds no Undo entry.
    auto d = s.doc_mut();
    if (!d) return std::unexpected(d.error());
    (*d)->header.mut().set(var, doc::HVal::from_int(value));
    if (stage_ == TrimStage::Mode) {
      if (value == 0) {
        select_edges(s);
        return Step::Continue;
      }
      // Going quick forgets the chosen edges; going standard, above, asks for new ones and returns
      // to Pick only after that.
      edges_.reset();
    }
    stage_ = TrimStage::Pick;
    return Step::Continue;
  }

  TrimStage stage_ = TrimStage::Pick;
  // Drawings as they stood before each step that wrote, oldest first. They live with the machine,
  // so Undo reaches no further back than this run of the command.
  std::vector<SharedDrawing> undo_;
  std::optional<std::vector<doc::Handle>> edges_;
  // Working list for both the Edges and Erase stages; each clears it on entry.
  std::vector<doc::Handle> collected_;
  std::vector<geom::Vec2> fence_;
  std::optional<geom::Vec2> corner_;
  bool is_extend_ = false;
};

}  // namespace

std::expected<std::unique_ptr<Interactive>, EngineError> make_trim(const Session&) {
  return std::make_unique<TrimM>(false);
}
std::expected<std::unique_ptr<Interactive>, EngineError> make_extend(const Session&) {
  return std::make_unique<TrimM>(true);
}

}  // namespace kavrel::commands::trimextend
