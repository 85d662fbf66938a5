// The fast deflate encoder of long content streams, read back by zlib: whole
// and in pieces, over inputs that reach every kind of block and code.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "io/plot/fast_deflate.hpp"

namespace kavrel::io {
namespace {
namespace KAVREL_UNITY_ID {

// Inflates raw deflate data that must end exactly with its final block.
std::string inflated(const std::string& data, std::size_t expect) {
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return "<init>";
  std::string out(expect + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&zs, Z_FINISH);
  const bool all_read = zs.avail_in == 0;
  out.resize(zs.total_out);
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return "<rc " + std::to_string(rc) + ": " + (zs.msg ? zs.msg : "") + ">";
  if (!all_read) return "<bytes after the final block>";
  return out;
}

std::string random_bytes(std::size_t n, unsigned alphabet, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() % alphabet);
  return s;
}

// Text as a plot's content is: coordinates with three decimals.
std::string content_like(std::size_t lines) {
  std::string s = "q\n1 J 1 j\n";
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < lines; ++i) {
    s += std::to_string(rng() % 800) + "." + std::to_string(rng() % 1000) + " " + std::to_string(rng() % 600) + "." +
         std::to_string(rng() % 1000) + (i % 4 == 0 ? " m\n" : " l\n");
  }
  return s + "S\nQ\n";
}

// Byte values with Fibonacci frequencies, shuffled: an unlimited Huffman
// code would be 24 bits deep, past what deflate allows.
std::string skewed() {
  std::string s;
  std::uint32_t a = 1, b = 1;
  for (char c = 'A'; c <= 'Y'; ++c) {
    s.append(a, c);
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(s.begin(), s.end(), std::mt19937(3));
  return s;
}

// A random stretch repeated exactly at the window's edge and just past it.
std::string far_repeats() {
  const std::string chunk = random_bytes(300, 256, 11);
  std::string s = chunk + random_bytes(32768 - 300, 256, 12) + chunk;
  s += random_bytes(32769 - 300, 256, 13) + chunk;
  return s;
}

struct Case {
  const char* name;
  std::string data;
};

std::vector<Case> cases() {
  return {
      {"empty", ""},
      {"one byte", "x"},
      {"shorter than a repeat", "abcabc"},
      {"one byte a megabyte long", std::string(1u << 20, 'z')},
      {"random bytes", random_bytes(300'000, 256, 1)},
      {"two byte values", random_bytes(200'000, 2, 2)},
      {"content text", content_like(40'000)},
      {"skewed frequencies", skewed()},
      {"repeats at the window's edge", far_repeats()},
  };
}

TEST(PdfDeflate, ZlibReadsBackEveryKindOfInput) {
  for (const Case& c : cases()) {
    std::string out;
    pdf::fast_deflate(c.data, /*last=*/true, out);
    EXPECT_TRUE(inflated(out, c.data.size()) == c.data) << c.name;
    // Never much larger than the data (incompressible data is stored).
    EXPECT_LE(out.size(), c.data.size() + c.data.size() / 1000 + 16) << c.name;
  }
}

TEST(PdfDeflate, PiecesEncodedApartMakeOneStream) {
  for (const Case& c : cases()) {
    const std::size_t a = c.data.size() / 3, b = c.data.size() * 2 / 3;
    std::string out = "kept";
    pdf::fast_deflate(std::string_view(c.data).substr(0, a), /*last=*/false, out);
    pdf::fast_deflate(std::string_view(c.data).substr(a, b - a), /*last=*/false, out);
    pdf::fast_deflate(std::string_view(c.data).substr(b), /*last=*/true, out);
    ASSERT_EQ(out.substr(0, 4), "kept");
    EXPECT_TRUE(inflated(out.substr(4), c.data.size()) == c.data) << c.name;
  }
}

// Content text compresses about as well as with zlib's fastest level.
TEST(PdfDeflate, ContentTextCompressesLikeZlibsFastestLevel) {
  const std::string text = content_like(200'000);
  std::string ours;
  pdf::fast_deflate(text, /*last=*/true, ours);
  std::string zlib_out(compressBound(static_cast<uLong>(text.size())), '\0');
  uLongf len = zlib_out.size();
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(zlib_out.data()), &len, reinterpret_cast<const Bytef*>(text.data()),
                      text.size(), 1),
            Z_OK);
  EXPECT_LT(ours.size(), len * 115 / 100) << ours.size() << " vs " << len;
}

}  // namespace KAVREL_UNITY_ID
}  // namespace
}  // namespace kavrel::io
