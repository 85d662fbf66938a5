// The base64 codec that carries file bytes inside JSON.
#include <array>
#include <cstdint>

#include "commands/file/file.hpp"

namespace kavrel::commands::file {

namespace {

// A character's position is its 6-bit value, which both the encoder and the decode table rely on:
// 'A' is 0, 'a' is 26, '/' is 63.
constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0..63, -1 for a skipped character, -2 for a refused one.
constexpr std::array<std::int8_t, 256> decode_table() {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -2;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) t[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  // The URL-safe alphabet's two characters share the values of '+' and '/', so either spelling
  // decodes to the same bytes.
  t['-'] = 62;
  t['_'] = 63;
  // Padding is skipped like a line break, so it may be absent; a tab stays at -2 and is refused.
  for (const char c : {'\n', '\r', ' ', '='}) t[static_cast<unsigned char>(c)] = -1;
  return t;
}

constexpr auto kDecode = decode_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit values from the top: "Man" is 0x4D616E, giving
    // 19, 22, 5, 46 and so "TWFu".
    const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  std::uint32_t v = std::uint32_t{bytes[i]} << 16;
  if (rest == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
  out += kAlphabet[(v >> 18) & 63];
  out += kAlphabet[(v >> 12) & 63];
  // One leftover byte gives two characters and "==": "M" becomes "TQ==".
  out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  out += '=';
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (const char c : text) {
    const std::int8_t v = kDecode[static_cast<unsigned char>(c)];
    if (v == -1) continue;
    if (v == -2) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    // Fewer than 8 bits wait between characters, and those left at the end are dropped: "TQ"
    // leaves 4.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace kavrel::commands::file
