// The fast deflate encoder of long content streams, read back by zlib: whole
// and in pieces, over inputs that reach every kind of block and code.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <set>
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
      // A last block of 65,536 literals, stored in two pieces: one longer
      // than a stored block holds.
      {"random bytes, one block's worth", random_bytes(65'536, 256, 5)},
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

// The kinds of block (0 stored, 1 fixed codes, 2 own codes) of a raw deflate
// stream, in order, with the final one marked, as zlib's inflate walks it
// block by block. Empty when zlib does not read the stream whole.
struct BlockSeen {
  int type;
  bool final;
  bool operator==(const BlockSeen&) const = default;
};

std::vector<BlockSeen> blocks_of(const std::string& data, std::size_t expect) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const auto header_at = [&](std::size_t bit) {
    const auto bit_of = [&](std::size_t k) { return (bytes[(bit + k) / 8] >> ((bit + k) % 8)) & 1; };
    return BlockSeen{bit_of(1) | bit_of(2) << 1, bit_of(0) == 1};
  };
  if (data.empty()) return {};
  z_stream zs{};
  if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return {};
  std::string out(expect + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // A raw stream's first block starts at its first bit; Z_BLOCK stops before
  // each later one, with the bits of the last byte read still unused.
  std::vector<BlockSeen> seen{header_at(0)};
  for (;;) {
    const int rc = inflate(&zs, Z_BLOCK);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK || (zs.data_type & 128) == 0) {
      inflateEnd(&zs);
      return {};
    }
    // After the final block it stops once more, with no block to follow.
    if ((zs.data_type & 64) != 0) continue;
    const std::size_t bit = std::size_t{zs.total_in} * 8 - static_cast<std::size_t>(zs.data_type & 63);
    if (bit + 3 > data.size() * 8) {
      inflateEnd(&zs);
      return {};
    }
    seen.push_back(header_at(bit));
  }
  const bool whole = zs.avail_in == 0 && zs.total_out == expect;
  inflateEnd(&zs);
  if (!whole) return {};
  return seen;
}

// Every kind of block the encoder writes is met, read back and closed as
// deflate requires: stored blocks for data that does not compress, blocks
// with their own codes for data that does, the empty fixed-code final block
// after pieces, and only the last block final.
TEST(PdfDeflate, EveryKindOfBlockItWritesReadsBack) {
  std::set<int> kinds;
  for (const Case& c : cases()) {
    for (const bool in_pieces : {false, true}) {
      std::string out;
      if (in_pieces) {
        pdf::fast_deflate(std::string_view(c.data).substr(0, c.data.size() / 2), /*last=*/false, out);
        pdf::fast_deflate(std::string_view(c.data).substr(c.data.size() / 2), /*last=*/false, out);
        pdf::fast_deflate("", /*last=*/true, out);
      } else {
        pdf::fast_deflate(c.data, /*last=*/true, out);
      }
      const std::vector<BlockSeen> seen = blocks_of(out, c.data.size());
      ASSERT_FALSE(seen.empty()) << c.name << (in_pieces ? " in pieces" : "");
      for (std::size_t k = 0; k < seen.size(); ++k) {
        EXPECT_NE(seen[k].type, 3) << c.name;
        EXPECT_EQ(seen[k].final, k + 1 == seen.size()) << c.name << " block " << k;
        kinds.insert(seen[k].type);
      }
    }
  }
  EXPECT_EQ(kinds, (std::set<int>{0, 1, 2}));
}

// Random inputs, from text-like to incompressible, cut into random pieces:
// zlib reads every one back. (The sanitizer build runs this too, so a read
// or write past the encoder's buffers shows there.)
TEST(PdfDeflate, RandomInputsInRandomPiecesReadBack) {
  std::mt19937 rng(20261219);
  for (int round = 0; round < 120; ++round) {
    const std::size_t size = round < 40 ? rng() % 64 : round < 100 ? rng() % 5000 : rng() % 200'000;
    const unsigned alphabet = 1 + rng() % 256;
    std::string data = random_bytes(size, alphabet, rng());
    // Repeats copied from earlier in the data, some far, some overlapping.
    for (std::size_t k = 0; size > 8 && k < size / 64; ++k) {
      const std::size_t to = rng() % size;
      const std::size_t from = rng() % (to + 1);
      const std::size_t len = std::min<std::size_t>(size - to, 3 + rng() % 300);
      for (std::size_t i = 0; i < len; ++i) data[to + i] = data[from + i];
    }
    std::string out;
    std::size_t at = 0;
    const int pieces = 1 + static_cast<int>(rng() % 4);
    for (int p = 1; p < pieces; ++p) {
      const std::size_t take = (data.size() - at) == 0 ? 0 : rng() % (data.size() - at + 1);
      pdf::fast_deflate(std::string_view(data).substr(at, take), /*last=*/false, out);
      at += take;
    }
    pdf::fast_deflate(std::string_view(data).substr(at), /*last=*/true, out);
    ASSERT_TRUE(inflated(out, data.size()) == data)
        << "round " << round << ": " << size << " bytes of " << alphabet << " values in " << pieces << " pieces";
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
