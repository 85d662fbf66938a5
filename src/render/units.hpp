// Dimension numbers as text: lengths in the five linear unit forms and
// angles in the four angle forms, with rounding, zero suppression, decimal
// separator and stacked fractions (as MTEXT stack codes).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavrel::render::units {

// The settings of one length; values out of range act as the nearest form.
struct LinearFormat {
  std::uint8_t unit = 2;              // 1 scientific, 2 decimal, 3 engineering, 4 architectural, 5 fractional
  std::uint8_t precision = 4;         // decimal places, or the power of two of the smallest fraction
  std::uint8_t zero_suppression = 0;  // 1/2 feet and inches, 4 leading, 8 trailing zeros
  std::uint8_t fraction_format = 0;   // 0 horizontal stack, 1 diagonal stack, 2 not stacked
  double round = 0;                   // rounding increment, used when positive
  std::string decimal_separator = ".";
};

// One decimal number; only the flags 4 (leading) and 8 (trailing zeros) count.
std::string format_decimal(std::uint8_t precision, std::uint8_t flags, std::string_view separator, double value);

std::string format_linear(const LinearFormat& f, double value);

// unit 0 degrees, 1 degrees-minutes-seconds, 2 grads, 3 radians.
std::string format_angle(std::uint8_t unit, std::uint8_t precision, std::uint8_t flags, double radians);

}  // namespace kavrel::render::units
