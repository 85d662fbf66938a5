// Solid-modeler (ACIS) data in the two forms DXF files hold it: SAT text,
// inline in the entity up to 2010, and SAB bytes, in the ACDSDATA section
// from 2013. Translation works record by record from the layout of each
// record kind; a kind whose layout is not known here is never guessed at.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::io::acis {

// One line of a DXF file's SAT text from its stored form (the character
// substitution of groups 1 and 3), and back.
std::string decode_line(std::string_view stored);
std::string encode_line(std::string_view text);

// SAB bytes from SAT text (lines joined by '\n') and SAT text from SAB
// bytes. The error is what could not be translated: the name of a record
// kind whose layout is not known here, or "damaged data".
[[nodiscard]] std::expected<std::string, std::string> sat_to_sab(std::string_view sat);
[[nodiscard]] std::expected<std::string, std::string> sab_to_sat(std::string_view sab);

}  // namespace kavrel::io::acis
