// Point-modifier words, axes, sub-prompts and snap candidates.
#include "engine/snap/pointmod.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/snap/osnap.hpp"

namespace kavrel::engine::pointmod {

using geom::Vec2;

// Strips any run and mix of the two prefix characters, so "'_mid" gives "mid". The result is a
// copy and outlives the argument.
std::string bare(std::string_view text) {
  text = trim_white_space(text);
  while (!text.empty() && (text.front() == '_' || text.front() == '\'')) text.remove_prefix(1);
  return std::string(text);
}

// Rows are tried in table order and the first word that begins with the typed text wins, so an
// abbreviation shared by two rows belongs to the earlier one. A mask of 0 is a valid result and
// differs from nullopt: rewrite() and modifier_point() both let such a frame pass without a snap.
std::optional<std::uint32_t> parse_snap(std::string_view text) {
  const std::string w = ascii_lowercase(bare(text));
  if (w.size() < 3) return std::nullopt;
  for (const SnapOverride& row : SNAP_OVERRIDES) {
    for (const std::string_view word : row.words) {
      if (word.starts_with(w)) return row.mask;
    }
  }
  return std::nullopt;
}

// Compares for equality, so a mask with several bits set gets "None" just as 0 does.
std::string_view snap_name(std::uint32_t mask) {
  for (const SnapMode& m : SNAP_MODES) {
    if (m.bit == mask) return m.label;
  }
  return "None";
}

std::optional<Axes> Axes::parse(std::string_view text) {
  const std::string w = ascii_lowercase(text);
  if (w == ".x") return Axes{true, false, false};
  if (w == ".y") return Axes{false, true, false};
  if (w == ".z") return Axes{false, false, true};
  if (w == ".xy") return Axes{true, true, false};
  if (w == ".xz") return Axes{true, false, true};
  if (w == ".yz") return Axes{false, true, true};
  return std::nullopt;
}

// With wanted false it lists the axes still open, which is how rewrite() turns a ".x" filter that
// has its point into "(need YZ)".
std::string Axes::letters(bool wanted) const {
  std::string out;
  if (x == wanted) out += 'X';
  if (y == wanted) out += 'Y';
  if (z == wanted) out += 'Z';
  return out;
}

std::string Axes::name() const { return "." + letters(true); }

// Each frame overwrites what the ones below it wrote, so the topmost effective frame decides the
// text. Angle locks and zero-mask snaps are skipped and leave the prompt as it stands.
Prompt rewrite(Prompt p, std::span<const Frame> frames) {
  for (const Frame& f : frames) {
    if (f.kind == Frame::Kind::Angle || (f.kind == Frame::Kind::Snap && f.mask == 0)) continue;
    p.keywords.clear();
    p.default_value.reset();
    // A snap override changes the wording but keeps the accept flags and base from below, since it
    // alters how the same point is found.
    if (f.kind == Frame::Kind::Snap) {
      p.text = std::string(snap_name(f.mask)) + " of";
      continue;
    }
    // Starting from a fresh Accept drops the command's own flags; Enter stays allowed because
    // modifier_input() uses it to end tracking or drop the modifiers.
    Accept a;
    a.point = true;
    a.enter = true;
    p.accept = a;
    p.with_snap = false;
    // The modifier asks its own point: no grip is dragged at it, so the grip
    // dimensions go and typed values reach this prompt.
    p.hot_grip.reset();
    switch (f.kind) {
      case Frame::Kind::From:
        p.text = f.point ? "<Offset>" : "Base point";
        p.base = f.point;
        break;
      case Frame::Kind::Mid:
        p.text = f.point ? "Second point of mid" : "First point of mid";
        p.base = f.point;
        break;
      case Frame::Kind::Filter:
        p.text = f.point ? "(need " + f.axes.letters(false) + ")" : f.axes.name() + " of";
        break;
      case Frame::Kind::TempTrack:
        p.text = "Specify temporary OTRACK point";
        p.base.reset();
        break;
      case Frame::Kind::Tracking:
        p.text = f.point ? "Next point (Press ENTER to end tracking)" : "First tracking point";
        p.base = f.point;
        break;
      case Frame::Kind::Angle:
      case Frame::Kind::Snap:
        break;
    }
  }
  return p;
}

std::vector<SnapHit> snap_candidates(const doc::Drawing& drawing, const doc::Space& space, std::uint32_t mask,
                                     std::optional<Vec2> base, bool deferred, Vec2 cursor, double aperture) {
  if (mask == 0 || mask == kSnapModeHatch || (mask & kSnapModeOff) != 0) return {};
  std::vector<SnapHit> each;
  for (const SnapMode& m : SNAP_MODES) {
    if ((mask & m.bit) == 0) continue;
    // The hatch bit modifies a search rather than naming a kind, so it accompanies each
    // single-kind query.
    if (auto h = snap::osnap(drawing, space, m.bit | (mask & kSnapModeHatch), base, deferred, cursor, aperture)) {
      each.push_back(std::move(*h));
    }
  }
  // strong_order keeps the ordering total even for a NaN distance, which stable_sort needs; equal
  // distances stay in SNAP_MODES order.
  std::stable_sort(each.begin(), each.end(), [&](const SnapHit& a, const SnapHit& b) {
    return std::strong_order((a.point - cursor).length(), (b.point - cursor).length()) < 0;
  });
  std::vector<SnapHit> out;
  if (auto first = snap::osnap(drawing, space, mask, base, deferred, cursor, aperture)) out.push_back(std::move(*first));
  const double near = aperture * 1e-6;
  const bool dedupe = std::isfinite(near) && near >= 0;
  for (SnapHit& h : each) {
    // Two kinds at one place both stay. With an aperture of 0.5, hits of one kind within 5e-7
    // count as one.
    const bool dup = dedupe && std::ranges::any_of(out, [&](const SnapHit& o) {
      return o.kind == h.kind && (o.point - h.point).length() <= near;
    });
    if (!dup) out.push_back(std::move(h));
  }
  return out;
}

}  // namespace kavrel::engine::pointmod
