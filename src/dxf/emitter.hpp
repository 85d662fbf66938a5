// Writes finished tag lists as the bytes of an ASCII or binary DXF file, and
// the text form of reals that every DXF writer shares.
#pragma once

#include <span>
#include <string>

#include "dxf/tag.hpp"

namespace kavrel::dxf {

// Whether text is written as UTF-8 (2007 and later) or with "\U+" escapes.
enum class TextEncoding : bool { Escaped = false, Utf8 = true };

// Shortest round-trip decimal without exponent, ".0" added when whole;
// "0.0" for NaN and infinities.
std::string format_real(double x);
void append_format_real(std::string& out, double x);

// ASCII DXF: each group as a right-aligned three-column code line and a value
// line, both ended by CR LF. The bytes are returned in a string.
std::string write_ascii_as(std::span<const Tag> tags, TextEncoding text);
// Binary DXF: the sentinel, then each group in the form its code prescribes.
std::string write_binary(std::span<const Tag> tags, TextEncoding text);

// The same groups appended to `out` (binary: without the sentinel), for
// output made in pieces; the bytes equal those of one whole list.
void append_ascii(std::string& out, std::span<const Tag> tags, TextEncoding text);
void append_binary(std::string& out, std::span<const Tag> tags, TextEncoding text);
// Room for `bytes` more in `out`, in memory that large pages can back (fresh
// pages are what writing a large file costs most).
void reserve_output(std::string& out, std::size_t bytes);

}  // namespace kavrel::dxf
