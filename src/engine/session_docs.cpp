// The session's documents: creating and opening them, writing the active
// drawing, the properties and space of new entities, undo and redo.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "base/cow.hpp"
#include "base/number.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"
#include "engine/space_extents.hpp"

namespace kavrel::engine {

Session::Session(commands::Registry reg) : registry(reg) {}

// The pointer aims into the documents vector, so it is good only until new_drawing or open_drawing
// appends a document and the storage may move. Neither counter of the document is raised here; a
// caller that changes something calls touch itself.
std::expected<DocState*, EngineError> Session::state_mut() {
  if (!has_document()) return std::unexpected(EngineError::no_document());
  return &documents[active];
}

// Looks up by uid because an index such as active can point to another document by the time a
// command finishes. Null means no open document has that uid.
DocState* Session::document_by_uid(std::uint64_t uid) {
  for (auto& d : documents) {
    if (d.uid == uid) return &d;
  }
  return nullptr;
}

const doc::Drawing* Session::drawing() const noexcept {
  return has_document() ? documents[active].drawing.get() : nullptr;
}

void Session::touch() {
  if (has_document()) ++documents[active].revision;
}

std::size_t Session::new_drawing(bool metric) {
  // Counted up before the title is built, so the first drawing is Drawing1. Metric and imperial
  // drawings share the counter.
  ++new_drawings;
  DocState d(metric ? doc::Drawing::new_metric() : doc::Drawing::new_imperial(),
             "Drawing" + std::to_string(new_drawings), std::nullopt);
  // A view is a centre and a height: the metric one spans y from 0 to 297, the imperial one from
  // -0.5 to 9.5.
  d.store_view(doc::Space::model(), metric ? View{{210, 148.5}, 297} : View{{6, 4.5}, 10});
  documents.push_back(std::move(d));
  active = documents.size() - 1;
  return active;
}

std::size_t Session::open_drawing(doc::Drawing drawing, std::string title, std::optional<std::string> path) {
  DocState d(std::move(drawing), std::move(title), std::move(path));
  // The canvas's first zoom to extents asks for the same box again.
  const geom::Bounds2 box = space_extents(d, doc::Space::model());
  if (box.is_valid()) {
    const double w = box.max.x - box.min.x;
    const double h = box.max.y - box.min.y;
    const double width_px = std::max(static_cast<double>(canvas_width), 1.0);
    // The height must also fit the box's width at the canvas's proportions. On a 1200 by 800
    // canvas a box 300 wide and 100 high needs 300 * 800 / 1200 = 200, and the 10% margin makes it
    // 220. The lower bound keeps a box that is a single point from giving a height of zero.
    const double height = std::max(std::max(h, w * static_cast<double>(canvas_height) / width_px) * 1.1, 0.000001);
    const geom::Vec2 center{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2};
    // Without a usable view the default one applies.
    if (center.is_finite() && !std::isinf(height)) d.store_view(doc::Space::model(), View{center, height});
  }
  documents.push_back(std::move(d));
  active = documents.size() - 1;
  return active;
}

std::expected<doc::Drawing*, EngineError> Session::doc_mut() {
  if (!has_document()) return std::unexpected(EngineError::no_document());
  // Copies the top-level record only when someone else (an undo step, the
  // saved state, a running command's start) holds it.
  ++documents[active].generation;
  return &make_mut(documents[active].drawing);
}

namespace {

// Keeps the low 16 bits, so out-of-range values wrap: -1 becomes 65535 and 65536 becomes 0.
std::uint16_t low16(std::int64_t v) noexcept { return static_cast<std::uint16_t>(static_cast<std::uint64_t>(v)); }

// 0 is by block, 1 to 255 an index, and everything else by layer, including a missing or
// non-integer value, which counts as 256. The test comes after the wrap, so 65536 reads as by
// block.
doc::Color color_of(const doc::HVal* v) {
  const std::uint16_t c = (v != nullptr && v->if_int() != nullptr) ? low16(*v->if_int()) : 256;
  if (c == 0) return doc::Color::by_block();
  if (c <= 255) return doc::Color::from_index(static_cast<std::uint8_t>(c));
  return doc::Color::by_layer();
}

doc::Lineweight lineweight_of(const doc::HVal* v) {
  // The cast back to signed restores negative codes: 65533 and -3 both select the default weight.
  // Values from 212 up and negatives below -3 end as by layer.
  const auto w = (v != nullptr && v->if_int() != nullptr) ? static_cast<std::int16_t>(low16(*v->if_int()))
                                                          : std::int16_t{-1};
  if (w == -3) return doc::Lineweight::default_weight();
  if (w == -2) return doc::Lineweight::by_block();
  if (w >= 0 && w <= 211) return doc::Lineweight::mm100(static_cast<std::uint16_t>(w));
  return doc::Lineweight::by_layer();
}

// Accepts an integer, a real or numeric text; text that does not parse, infinities and NaN fall
// back to 1.
double ltscale_of(const doc::HVal* v) {
  if (v == nullptr) return 1.0;
  std::optional<double> x;
  if (const auto* i = v->if_int()) x = static_cast<double>(*i);
  if (const auto* r = v->if_real()) x = *r;
  if (const auto* s = v->if_str()) x = parse_real(trim_white_space(*s));
  return x && std::isfinite(*x) ? *x : 1.0;
}

std::string text_of(const doc::HVal* v, std::string_view def) {
  if (v != nullptr && v->if_str() != nullptr) return *v->if_str();
  return std::string(def);
}

}  // namespace

doc::Common Session::current_common() const {
  doc::Common c;
  const doc::Drawing* d = drawing();
  if (d == nullptr) return c;
  const doc::Header& h = *d->header;
  c.layer = text_of(h.get("CLAYER"), "0");
  c.color = color_of(h.get("CECOLOR"));
  c.linetype = text_of(h.get("CELTYPE"), "ByLayer");
  c.lineweight = lineweight_of(h.get("CELWEIGHT"));
  c.ltscale = ltscale_of(h.get("CELTSCALE"));
  c.set_plot_style(text_of(h.get("CPLOTSTYLE"), "ByLayer"));
  return c;
}

std::expected<doc::Handle, EngineError> Session::add_entity(doc::EntityKind kind) {
  if (!has_document()) return std::unexpected(EngineError::no_document());
  doc::Common common = current_common();
  // An integer CECOLOR_RGB overrides the colour current_common took from CECOLOR. It is packed as
  // red, green, blue from the high byte down: 0xFF8000 gives 255, 128, 0.
  if (const auto* rgb = drawing()->header->get("CECOLOR_RGB"); rgb != nullptr && rgb->if_int() != nullptr) {
    const auto v = static_cast<std::uint64_t>(*rgb->if_int());
    common.color = doc::Color::from_rgb({static_cast<std::uint8_t>((v >> 16) & 0xFF),
                                         static_cast<std::uint8_t>((v >> 8) & 0xFF), static_cast<std::uint8_t>(v & 0xFF)});
  }
  {
    // The style test needs a whole entity, so kind is moved into a probe with a null handle and
    // moved back afterwards. The reference dr ends with this block, before doc_mut may replace the
    // shared drawing with a copy.
    const doc::Drawing& dr = *drawing();
    doc::Entity probe{std::move(kind), common, doc::Handle{}};
    if (dr.annotative_by_style(probe)) probe.common.set_anno_scales({dr.current_anno_scale()});
    kind = std::move(probe.kind);
    common = std::move(probe.common);
  }
  const doc::Space where = space();
  auto d = doc_mut();
  if (!d) return std::unexpected(d.error());
  auto h = (*d)->add(where, std::move(common), std::move(kind));
  if (!h) return std::unexpected(EngineError::message(h.error().display()));
  return *h;
}

// New entities go to paper space only when a layout is current and no viewport in it is active.
// layout_space, by contrast, still names the layout while a viewport is active.
doc::Space Session::space() const {
  const DocState* s = state();
  if (s == nullptr || !s->layout || s->active_vp) return doc::Space::model();
  return doc::Space::paper(*s->layout);
}

std::optional<std::string> Session::layout_space() const {
  const DocState* s = state();
  if (s == nullptr) return std::nullopt;
  return s->layout;
}

namespace {

// Moves the last step of `from` to the document, the current state to `to`.
std::optional<std::string> step_history(DocState& d, std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  // With nothing to step to, the document stays as it is and the caller gets an empty optional,
  // not an error.
  if (from.empty()) return std::nullopt;
  Snapshot s = std::move(from.back());
  from.pop_back();
  // The current state is saved under the same label before it is replaced. Undoing a step labelled
  // MOVE thus leaves a MOVE entry holding the newer drawing, ready for redo.
  to.push_back(Snapshot{s.label, d.selection, d.drawing});
  // The outgoing drawing is kept in hand because follow_layout runs once the restored one is
  // already in place.
  SharedDrawing replaced = std::exchange(d.drawing, std::move(s.drawing));
  d.follow_layout(*replaced);
  // The old handles could name entities that the restored drawing does not have.
  d.selection.clear();
  ++d.revision;
  return std::move(s.label);
}

}  // namespace

std::expected<std::optional<std::string>, EngineError> Session::undo() {
  auto s = state_mut();
  if (!s) return std::unexpected(s.error());
  return step_history(**s, (*s)->undo, (*s)->redo);
}

std::expected<std::optional<std::string>, EngineError> Session::redo() {
  auto s = state_mut();
  if (!s) return std::unexpected(s.error());
  // The same step as undo with the two stacks exchanged.
  return step_history(**s, (*s)->redo, (*s)->undo);
}

std::vector<doc::Handle> Session::selection() const {
  const DocState* s = state();
  return s != nullptr ? s->selection : std::vector<doc::Handle>{};
}

void Session::set_selection(std::vector<doc::Handle> handles) {
  if (!has_document()) return;
  std::vector<doc::Handle> kept;
  kept.reserve(handles.size());
  std::unordered_set<doc::Handle> seen;
  seen.reserve(handles.size());
  for (const doc::Handle h : handles) {
    // insert reports true only for a handle's first appearance, and the separate vector keeps the
    // caller's order: 5, 3, 5 becomes 5, 3.
    if (seen.insert(h).second) kept.push_back(h);
  }
  documents[active].selection = std::move(kept);
}

}  // namespace kavrel::engine
