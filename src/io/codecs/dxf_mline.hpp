// Multilines in DXF: the MLINE entity, and the MLINESTYLE objects with the
// ACAD_MLINESTYLE dictionary that holds them. Gaps travel in the element
// parameters as the drawn pieces of each element.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "doc/drawing.hpp"
#include "doc/mline.hpp"
#include "dxf/tag.hpp"
#include "io/dxf_write/w.hpp"

namespace kavrel::io::dxf_mline {

struct Plan {
  std::string dict_handle;
  std::vector<std::pair<doc::MLineStyle, std::string>> styles;  // style, handle

  // The handle of the style of that name (trimmed, case ignored), else
  // STANDARD's, else "0".
  std::string handle(std::string_view name) const;
};

Plan plan(const doc::Drawing& d, std::span<const doc::Entity* const> entities, dxf_write::W& w);

// The MLINE body after its subclass marker; `extrusion` the normal of its
// plane (its points are world points whatever the plane).
std::vector<dxf::Tag> entity_tags(const doc::MLine& ml, const std::string& style_handle,
                                  geom::Vec3 extrusion = {0, 0, 1});

// The ACAD_MLINESTYLE dictionary and one MLINESTYLE per planned style.
std::vector<dxf::Tag> objects(const Plan& plan, const std::string& owner);

// An MLINE record with a provisional style copy rebuilt from its own groups.
doc::MLine read_entity(std::span<const dxf::Tag> tags);

// The multiline styles of a file being read: the drawing's table with the
// file's MLINESTYLE objects merged in (a style of a name already there
// replaces it), and the look-ups a multiline finds its table style by.
class Styles {
 public:
  using Map = std::unordered_map<std::string, doc::MLineStyle>;

  // `table`: the drawing's table before the file's styles.
  Styles(std::span<const dxf::Section> sections, std::vector<doc::MLineStyle> table);

  // Whether the file held styles: the table then replaces the drawing's.
  bool read_any() const noexcept { return read_any_; }
  const std::vector<doc::MLineStyle>& table() const noexcept { return table_; }

  // The table style a multiline takes a copy of (its name found, the element
  // counts agreeing), or null when there is none or it already holds it.
  const doc::MLineStyle* style_for(const doc::MLine& ml) const;
  static void apply(doc::MLine& ml, const doc::MLineStyle& style);
  // Gives the multiline its table style, as `resolve` does.
  void apply(doc::MLine& ml) const;

 private:
  std::vector<doc::MLineStyle> table_;
  bool read_any_ = false;
  Map map_;  // by trimmed upper-case name; the last of a name
  Map cut_;  // by the first 32 characters; the first style in table order
};

// Reads the MLINESTYLE objects into the drawing's table and gives each
// multiline a copy of its table style when the element counts agree.
void resolve(std::span<const dxf::Section> sections, doc::Drawing& drawing);
// The same with the styles read before; `entities_done`: every multiline was
// given its style by `Styles::apply` as it was read, so the stores are not
// walked.
void resolve(const Styles& styles, doc::Drawing& drawing, bool entities_done);

// The drawn stretches of a length L between sorted gaps.
std::vector<std::pair<double, double>> on_pieces(std::span<const std::pair<double, double>> gaps, double length);

}  // namespace kavrel::io::dxf_mline
