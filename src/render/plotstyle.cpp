// Choosing plot styles per primitive and rewriting colours, widths and
// linetypes by them.
#include "render/plotstyle.hpp"

#include <algorithm>
#include <cmath>

#include "base/ascii.hpp"
#include "doc/drawing.hpp"
#include "doc/library.hpp"
#include "doc/plot_style.hpp"
#include "render/builder.hpp"
#include "render/dispatch.hpp"
#include "render/lookups.hpp"

namespace kavrel::render::plotstyle {
namespace {

// Chooses a plot style for each primitive and applies it to ink, width, linetype and pen codes.
// The Styler constructor resolves the linetype of every style once, into a vector parallel to the
// table. For a named table, named_index first turns an entity's style name into an index, which
// callers pass on; for a colour-dependent one the ink alone decides. apply, linetype and pen all
// choose through style, and change nothing or return defaults when it finds none.
std::string_view trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r\n");
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// Case is ignored and the first match wins. Only the name sought is trimmed, not those in the
// table.
std::optional<std::size_t> find(const doc::PlotStyleTable& t, std::string_view name) {
  name = trim(name);
  for (std::size_t i = 0; i < t.styles.size(); ++i) {
    if (ascii_iequals(t.styles[i].name, name)) return i;
  }
  return std::nullopt;
}

}  // namespace

// Overrides may point straight into the drawing's linetypes, so the drawing must outlive the
// Styler and keep that collection in place. Without a table linetypes_ stays empty, which is
// harmless because style then returns null before it is indexed.
Styler::Styler(const doc::Drawing& drawing, std::shared_ptr<const doc::PlotStyleTable> table)
    : table_(std::move(table)) {
  if (!table_) return;
  const std::vector<doc::Linetype>* standard = nullptr;
  linetypes_.reserve(table_->styles.size());
  for (const doc::PlotStyle& s : table_->styles) {
    LinetypeOverride o;
    if (s.linetype) {
      const std::string_view name = *s.linetype;
      if (ascii_iequals(name, "solid") || ascii_iequals(name, "continuous")) {
        o.kind = LinetypeOverride::Kind::Continuous;
      } else {
        const doc::Linetype* found = nullptr;
        // The drawing's own definition takes precedence over a standard one of the same name.
        for (const doc::Linetype& lt : *drawing.linetypes) {
          if (ascii_iequals(lt.name, name)) {
            found = &lt;
            break;
          }
        }
        if (!found) {
          if (!standard) standard = &doc::library::standard_linetypes_for(*drawing.header);
          for (const doc::Linetype& lt : *standard) {
            if (ascii_iequals(lt.name, name)) {
              // Held by pointer so that the address stays valid while owned_ grows.
              owned_.push_back(std::make_unique<doc::Linetype>(lt));
              found = owned_.back().get();
              break;
            }
          }
        }
        // A name found nowhere leaves Keep, so the entity's own linetype stands. One without
        // elements has no dashes and becomes Continuous.
        if (found) {
          o.kind = found->elements.empty() ? LinetypeOverride::Kind::Continuous : LinetypeOverride::Kind::Use;
          o.linetype = found->elements.empty() ? nullptr : found;
        }
      }
    }
    // Pushed for every style, even without an override, to keep the indices equal to those of the
    // table.
    linetypes_.push_back(o);
  }
}

std::optional<std::size_t> Styler::named_index(const Builder& b, const Ctx& ctx, const doc::Common& common) const {
  if (!table_ || table_->kind != doc::PlotStyleKind::Named) return std::nullopt;
  const std::string_view name = trim(common.plot_style());
  if (ascii_iequals(name, "ByBlock")) {
    // ByBlock takes the style of the enclosing insertion; outside a block, or when that has none,
    // it falls back to "Normal".
    if (ctx.depth > 0 && ctx.block_style) return ctx.block_style;
    return find(*table_, "Normal");
  }
  if (name.empty() || ascii_iequals(name, "ByLayer")) {
    if (const doc::Layer* l = b.lookups().layer(effective_layer(ctx, common))) {
      if (auto i = find(*table_, l->plot_style)) return i;
    }
    return find(*table_, "Normal");
  }
  if (auto i = find(*table_, name)) return i;
  return find(*table_, "Normal");
}

const doc::PlotStyle* Styler::style(const Ink& ink, std::optional<std::size_t> named) const {
  if (!table_) return nullptr;
  std::size_t i = 0;
  if (table_->kind == doc::PlotStyleKind::ColorDependent) {
    const std::uint8_t aci = ink.aci != 0 ? ink.aci : color::nearest_aci(ink.rgb);
    // Colour n uses entry n - 1, so colour 7 reads index 6. Ink without an index goes by its
    // nearest one.
    i = std::size_t{aci} - 1;
  } else {
    if (!named) return nullptr;
    i = *named;
  }
  return i < table_->styles.size() ? &table_->styles[i] : nullptr;
}

std::pair<Ink, float> Styler::apply(const Ink& ink, std::optional<std::size_t> named, bool lineweights,
                                    float width) const {
  const doc::PlotStyle* s = style(ink, named);
  if (!s) return {ink, width};
  // Lineweights are hundredths of a millimetre, capped at 211: 35 gives 0.35 mm.
  if (lineweights && s->lineweight) width = static_cast<float>(std::min<std::uint16_t>(*s->lineweight, 211) / 100.0);
  // Returning the ink untouched also keeps its contrast flag; past this point contrast ink is
  // fixed, starting from black unless the style sets a colour.
  if (!s->color && !s->grayscale && s->screening >= 100) return {ink, width};
  Rgb c = s->color ? *s->color : (ink.contrast ? Rgb{0, 0, 0} : ink.rgb);
  if (s->grayscale) {
    const double l = std::min((0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255, 1.0);
    const auto g = static_cast<std::uint8_t>(std::round(l * 255));
    c = Rgb{g, g, g};
  }
  const int t = std::min<int>(s->screening, 100);
  // Screening fades towards white in integer steps: at 50, a channel of 0 becomes 255 - 127 = 128,
  // while 255 stays.
  auto screen = [t](std::uint8_t v) { return static_cast<std::uint8_t>(255 - t * (255 - v) / 100); };
  Ink out;
  out.rgb = Rgb{screen(c.r), screen(c.g), screen(c.b)};
  out.contrast = false;
  out.aci = ink.aci;
  return {out, width};
}

LinetypeOverride Styler::linetype(const Ink& ink, std::optional<std::size_t> named) const {
  const doc::PlotStyle* s = style(ink, named);
  if (!s) return {};
  // style returns an address inside table_->styles, so the difference is the index of its
  // override.
  return linetypes_[static_cast<std::size_t>(s - table_->styles.data())];
}

pen::Pen Styler::pen(const Ink& ink, std::optional<std::size_t> named) const {
  const doc::PlotStyle* s = style(ink, named);
  if (!s) return {};
  return pen::Pen{static_cast<std::uint8_t>(s->end), static_cast<std::uint8_t>(s->join),
                  static_cast<std::uint8_t>(s->fill)};
}

// Relies on b.named_style already being that of the current entity. A null linetype stands for an
// unbroken line.
void override_linetype(const Builder& b, ResolvedProps& props) {
  if (!b.styler) return;
  const LinetypeOverride o = b.styler->linetype(props.ink, b.named_style);
  switch (o.kind) {
    case LinetypeOverride::Kind::Keep:
      return;
    case LinetypeOverride::Kind::Continuous:
      props.linetype = nullptr;
      return;
    case LinetypeOverride::Kind::Use:
      props.linetype = o.linetype;
      return;
  }
}

}  // namespace kavrel::render::plotstyle
