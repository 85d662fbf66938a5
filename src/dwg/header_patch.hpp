// The seven header variables the program adds to converted DXF text when the
// converter's text leaves them out, and the reading of the values the
// converter reports for them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel::dwg {

// The drawing's values as the converter read them; a value it did not report
// is not added.
struct HeaderValues {
  std::optional<double> angbase;
  std::optional<std::int16_t> angdir;
  std::optional<double> filletrad;
  std::optional<double> chamfera;
  std::optional<double> chamferb;
  std::optional<double> elevation;
  std::optional<double> thickness;
};

// The values of "NAME value" lines (ANGBASE, ANGDIR, FILLETRAD, CHAMFERA,
// CHAMFERB, ELEVATION, THICKNESS); other lines, unreadable values and an
// ANGDIR outside 16 bits are left out.
HeaderValues parse_header_values(std::string_view text);

// Adds "$ANGBASE", "$ANGDIR", "$FILLETRAD", "$CHAMFERA", "$CHAMFERB",
// "$ELEVATION" and "$THICKNESS" (in that order, each one the header does not
// already name) just before the ENDSEC of the HEADER section. Only text that
// starts with the HEADER section in CR LF form and has an ENDSEC is touched;
// other text comes back unchanged.
std::string patch_header(std::string text, const HeaderValues& values);

}  // namespace kavrel::dwg
