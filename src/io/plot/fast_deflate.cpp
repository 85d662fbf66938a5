// The fast deflate encoder: a greedy search for repeats through a hash of
// the next four bytes (one candidate per position), blocks of up to 64 Ki
// symbols each written with its own length-limited Huffman codes, or stored
// when that would be smaller.
#include "io/plot/fast_deflate.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace kavrel::io::pdf {

namespace {

constexpr int kHashBits = 15;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMinMatch = 4;
constexpr std::size_t kMaxMatch = 258;
constexpr std::size_t kBlockSymbols = std::size_t{1} << 16;
constexpr std::size_t kMaxStored = 65535;
// Inputs are taken in segments whose positions fit the hash table's entries.
constexpr std::size_t kSegment = std::size_t{1} << 30;
constexpr int kLitLenSymbols = 286;
constexpr int kDistSymbols = 30;
constexpr int kLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr std::array<std::uint8_t, kLengthSymbols> kLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                   11, 4,  12, 3, 13, 2, 14, 1, 15};

std::uint32_t load32(const unsigned char* p) noexcept {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

std::uint64_t load64(const unsigned char* p) noexcept {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// How many bytes from a and b agree, up to limit.
std::size_t agreeing(const unsigned char* a, const unsigned char* b, std::size_t limit) noexcept {
  std::size_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; n + 8 <= limit; n += 8) {
      const std::uint64_t x = load64(a + n) ^ load64(b + n);
      if (x != 0) return n + static_cast<std::size_t>(std::countr_zero(x)) / 8;
    }
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// A literal byte (below 256), or a repeat: its length symbol (257 to 285)
// with that symbol's extra bits, its distance symbol and extra bits (whose
// count the symbol gives). Coded once when found, sent as they are.
struct Symbol {
  std::uint16_t lit;
  std::uint8_t dist;
  std::uint8_t len_bits;
  std::uint16_t len_extra;
  std::uint16_t dist_extra;
};

struct Code {
  std::uint16_t symbol;
  std::uint8_t extra_bits;
  std::uint16_t extra;
};

Code length_code(std::size_t len) noexcept {
  if (len == kMaxMatch) return {285, 0, 0};
  const auto l = static_cast<std::uint32_t>(len - 3);
  if (l < 8) return {static_cast<std::uint16_t>(257 + l), 0, 0};
  const int top = std::bit_width(l) - 1;  // 3 to 7
  const int extra = top - 2;
  return {static_cast<std::uint16_t>(257 + 4 * (top - 1) + ((l >> extra) & 3)), static_cast<std::uint8_t>(extra),
          static_cast<std::uint16_t>(l & ((1u << extra) - 1))};
}

Code dist_code_of(std::size_t dist) noexcept {
  const auto d = static_cast<std::uint32_t>(dist - 1);
  if (d < 4) return {static_cast<std::uint16_t>(d), 0, 0};
  const int top = std::bit_width(d) - 1;  // 2 to 14
  const int extra = top - 1;
  return {static_cast<std::uint16_t>(2 * top + ((d >> extra) & 1)), static_cast<std::uint8_t>(extra),
          static_cast<std::uint16_t>(d & ((1u << extra) - 1))};
}

// Distance symbols looked up: distances up to 256 one by one, longer ones by
// 128s (the symbols from 16 on cover multiples of 128).
struct DistTable {
  std::array<std::uint8_t, 512> symbol{};
  std::array<std::uint8_t, kDistSymbols> extra_bits{};
  std::array<std::uint16_t, kDistSymbols> base{};  // distance - 1 of the symbol's first

  DistTable() {
    for (std::size_t d = 1; d <= kWindow; ++d) {
      const Code c = dist_code_of(d);
      if (d <= 256) symbol[d - 1] = static_cast<std::uint8_t>(c.symbol);
      if (d > 256) symbol[256 + ((d - 1) >> 7)] = static_cast<std::uint8_t>(c.symbol);
      extra_bits[c.symbol] = c.extra_bits;
      if (c.extra == 0) base[c.symbol] = static_cast<std::uint16_t>(d - 1);
    }
  }

  Code operator()(std::size_t dist) const noexcept {
    const std::size_t d = dist - 1;
    const std::uint8_t s = d < 256 ? symbol[d] : symbol[256 + (d >> 7)];
    return {s, extra_bits[s], static_cast<std::uint16_t>(d - base[s])};
  }
};

const DistTable& distance_table() {
  static const DistTable table;
  return table;
}

// The length codes of all 256 repeat lengths, looked up rather than worked
// out per repeat.
const std::array<Code, kMaxMatch + 1>& length_codes() {
  static const std::array<Code, kMaxMatch + 1> table = [] {
    std::array<Code, kMaxMatch + 1> t{};
    for (std::size_t len = 3; len <= kMaxMatch; ++len) t[len] = length_code(len);
    return t;
  }();
  return table;
}

// Code lengths of a Huffman code for the frequencies (at least two of them
// not zero), none longer than `limit`: while the tree is too deep, the
// frequencies are halved (none below one) and the tree built again.
void huffman_lengths(std::span<const std::uint32_t> freq, int limit, std::span<std::uint8_t> lens) {
  std::vector<std::uint32_t> f(freq.begin(), freq.end());
  std::vector<int> leaves;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (f[i] != 0) leaves.push_back(static_cast<int>(i));
  }
  const std::size_t n = leaves.size();
  std::vector<std::uint64_t> weight(2 * n - 1);
  std::vector<std::size_t> parent(2 * n - 1);
  std::vector<int> depth(2 * n - 1);
  for (;;) {
    std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return f[a] < f[b]; });
    for (std::size_t k = 0; k < n; ++k) weight[k] = f[leaves[k]];
    // Two queues: the sorted leaves and the joined nodes, which come out in
    // ascending weight as they are made.
    std::size_t leaf = 0;
    std::size_t joined = n;
    std::size_t next = n;
    const auto lightest = [&] {
      if (leaf < n && (joined == next || weight[leaf] <= weight[joined])) return leaf++;
      return joined++;
    };
    for (; next < 2 * n - 1; ++next) {
      const std::size_t a = lightest();
      const std::size_t b = lightest();
      weight[next] = weight[a] + weight[b];
      parent[a] = next;
      parent[b] = next;
    }
    depth[2 * n - 2] = 0;
    int deepest = 0;
    for (std::size_t k = 2 * n - 2; k-- > 0;) {
      depth[k] = depth[parent[k]] + 1;
      if (k < n) deepest = std::max(deepest, depth[k]);
    }
    if (deepest <= limit) break;
    for (std::uint32_t& x : f) {
      if (x != 0) x = (x + 1) / 2;
    }
  }
  std::fill(lens.begin(), lens.end(), std::uint8_t{0});
  for (std::size_t k = 0; k < n; ++k) lens[static_cast<std::size_t>(leaves[k])] = static_cast<std::uint8_t>(depth[k]);
}

// Canonical codes for the lengths, bit-reversed as deflate sends them.
void canonical_codes(std::span<const std::uint8_t> lens, std::span<std::uint16_t> codes) {
  std::array<std::uint32_t, 16> count{};
  for (const std::uint8_t l : lens) {
    if (l != 0) ++count[l];
  }
  std::array<std::uint32_t, 16> next{};
  std::uint32_t code = 0;
  for (std::size_t bits = 1; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (std::size_t s = 0; s < lens.size(); ++s) {
    const int len = lens[s];
    if (len == 0) continue;
    const std::uint32_t c = next[static_cast<std::size_t>(len)]++;
    std::uint32_t reversed = 0;
    for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1u) << (len - 1 - b);
    codes[s] = static_cast<std::uint16_t>(reversed);
  }
}

// Gives frequency 1 to unused symbols until two are used: every code sent is
// then a complete tree, which every reader takes.
void at_least_two(std::span<std::uint32_t> freq) {
  std::size_t used = static_cast<std::size_t>(std::count_if(freq.begin(), freq.end(), [](std::uint32_t f) { return f != 0; }));
  for (std::size_t s = 0; used < 2 && s < freq.size(); ++s) {
    if (freq[s] == 0) {
      freq[s] = 1;
      ++used;
    }
  }
}

// Bits sent low bit first into a buffer with room for all of them.
class Bits {
 public:
  explicit Bits(unsigned char* at) : at_(at) {}

  // n is at most 32.
  void put(std::uint32_t value, int n) noexcept {
    acc_ |= static_cast<std::uint64_t>(value) << used_;
    used_ += n;
    if (used_ >= 32) {
      if constexpr (std::endian::native == std::endian::little) {
        const auto low = static_cast<std::uint32_t>(acc_);
        std::memcpy(at_, &low, 4);
        at_ += 4;
      } else {
        for (int k = 0; k < 4; ++k) *at_++ = static_cast<unsigned char>(acc_ >> (8 * k));
      }
      acc_ >>= 32;
      used_ -= 32;
    }
  }

  // Fills the last byte with zero bits.
  void align() noexcept {
    while (used_ > 0) {
      *at_++ = static_cast<unsigned char>(acc_);
      acc_ >>= 8;
      used_ = used_ > 8 ? used_ - 8 : 0;
    }
    acc_ = 0;
  }

  void bytes(const unsigned char* p, std::size_t n) noexcept {
    std::memcpy(at_, p, n);
    at_ += n;
  }

  unsigned char* at() const noexcept { return at_; }

 private:
  unsigned char* at_;
  std::uint64_t acc_ = 0;
  int used_ = 0;
};

void stored(Bits& bits, const unsigned char* raw, std::size_t size, bool final) {
  do {
    const std::size_t n = std::min(size, kMaxStored);
    size -= n;
    bits.put(final && size == 0 ? 1 : 0, 1);
    bits.put(0, 2);
    bits.align();
    const unsigned char head[4] = {static_cast<unsigned char>(n & 0xff), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(~n & 0xff), static_cast<unsigned char>((~n >> 8) & 0xff)};
    bits.bytes(head, 4);
    bits.bytes(raw, n);
    raw += n;
  } while (size > 0);
}

// The code lengths of both alphabets, run-length coded as deflate sends
// them: (symbol, extra bits value).
struct LengthRun {
  std::uint8_t symbol;
  std::uint8_t extra;
};

std::vector<LengthRun> run_lengths(std::span<const std::uint8_t> lens) {
  std::vector<LengthRun> out;
  for (std::size_t i = 0; i < lens.size();) {
    const std::uint8_t v = lens[i];
    std::size_t run = 1;
    while (i + run < lens.size() && lens[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      while (run >= 11) {
        const std::size_t k = std::min<std::size_t>(run, 138);
        out.push_back({18, static_cast<std::uint8_t>(k - 11)});
        run -= k;
      }
      if (run >= 3) {
        out.push_back({17, static_cast<std::uint8_t>(run - 3)});
        run = 0;
      }
      for (; run > 0; --run) out.push_back({0, 0});
      continue;
    }
    out.push_back({v, 0});
    --run;
    while (run >= 3) {
      const std::size_t k = std::min<std::size_t>(run, 6);
      out.push_back({16, static_cast<std::uint8_t>(k - 3)});
      run -= k;
    }
    for (; run > 0; --run) out.push_back({v, 0});
  }
  return out;
}

constexpr int extra_of_length_symbol(int s) noexcept { return s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0; }

// One block: with its own Huffman codes, or stored when that is no longer.
void block(Bits& bits, std::span<const Symbol> symbols, const unsigned char* raw, std::size_t raw_size, bool final) {
  const DistTable& dist_table = distance_table();
  std::array<std::uint32_t, kLitLenSymbols> lit_freq{};
  std::array<std::uint32_t, kDistSymbols> dist_freq{};
  std::uint64_t extra_bits = 0;
  for (const Symbol s : symbols) {
    ++lit_freq[s.lit];
    if (s.lit < 256) continue;
    ++dist_freq[s.dist];
    extra_bits += s.len_bits + dist_table.extra_bits[s.dist];
  }
  lit_freq[kEndOfBlock] = 1;
  std::array<std::uint32_t, kLitLenSymbols> lit_used = lit_freq;
  std::array<std::uint32_t, kDistSymbols> dist_used = dist_freq;
  at_least_two(lit_used);
  at_least_two(dist_used);
  std::array<std::uint8_t, kLitLenSymbols + kDistSymbols> lens{};
  const std::span<std::uint8_t> lit_lens(lens.data(), kLitLenSymbols);
  const std::span<std::uint8_t> dist_lens(lens.data() + kLitLenSymbols, kDistSymbols);
  huffman_lengths(lit_used, 15, lit_lens);
  huffman_lengths(dist_used, 15, dist_lens);
  std::size_t hlit = kLitLenSymbols;
  while (lit_lens[hlit - 1] == 0) --hlit;
  std::size_t hdist = kDistSymbols;
  while (dist_lens[hdist - 1] == 0) --hdist;
  // The two alphabets' lengths are sent one after the other; no run crosses
  // from one to the other (allowed, but not what zlib writes, so some
  // readers may never have met it).
  std::vector<LengthRun> runs = run_lengths(lit_lens.first(hlit));
  const std::vector<LengthRun> dist_runs = run_lengths(dist_lens.first(hdist));
  runs.insert(runs.end(), dist_runs.begin(), dist_runs.end());
  std::array<std::uint32_t, kLengthSymbols> run_freq{};
  for (const LengthRun r : runs) ++run_freq[r.symbol];
  std::array<std::uint32_t, kLengthSymbols> run_used = run_freq;
  at_least_two(run_used);
  std::array<std::uint8_t, kLengthSymbols> run_lens{};
  huffman_lengths(run_used, 7, run_lens);
  std::size_t hclen = kLengthSymbols;
  while (hclen > 4 && run_lens[kLengthOrder[hclen - 1]] == 0) --hclen;

  std::uint64_t size = 3 + 14 + 3 * hclen + extra_bits;
  for (int s = 0; s < kLengthSymbols; ++s) {
    size += static_cast<std::uint64_t>(run_freq[static_cast<std::size_t>(s)]) *
            (run_lens[static_cast<std::size_t>(s)] + extra_of_length_symbol(s));
  }
  for (std::size_t s = 0; s < kLitLenSymbols; ++s) size += std::uint64_t{lit_freq[s]} * lit_lens[s];
  for (std::size_t s = 0; s < kDistSymbols; ++s) size += std::uint64_t{dist_freq[s]} * dist_lens[s];
  const std::size_t pieces = std::max<std::size_t>(1, (raw_size + kMaxStored - 1) / kMaxStored);
  if (size >= 8 * raw_size + 48 * pieces) {
    stored(bits, raw, raw_size, final);
    return;
  }

  std::array<std::uint16_t, kLitLenSymbols> lit_codes{};
  std::array<std::uint16_t, kDistSymbols> dist_codes{};
  std::array<std::uint16_t, kLengthSymbols> run_codes{};
  canonical_codes(lit_lens, lit_codes);
  canonical_codes(dist_lens, dist_codes);
  canonical_codes(run_lens, run_codes);
  bits.put(final ? 1 : 0, 1);
  bits.put(2, 2);
  bits.put(static_cast<std::uint32_t>(hlit - 257), 5);
  bits.put(static_cast<std::uint32_t>(hdist - 1), 5);
  bits.put(static_cast<std::uint32_t>(hclen - 4), 4);
  for (std::size_t k = 0; k < hclen; ++k) bits.put(run_lens[kLengthOrder[k]], 3);
  for (const LengthRun r : runs) {
    bits.put(run_codes[r.symbol], run_lens[r.symbol]);
    if (const int e = extra_of_length_symbol(r.symbol); e != 0) bits.put(r.extra, e);
  }
  // The symbols go through tables of (code, length) that nothing else sees
  // and through a bit buffer held in locals, so that the compiler keeps them
  // in registers across the byte stores.
  std::array<std::uint32_t, kLitLenSymbols> lit{};
  for (std::size_t k = 0; k < kLitLenSymbols; ++k) lit[k] = lit_codes[k] | std::uint32_t{lit_lens[k]} << 16;
  std::array<std::uint32_t, kDistSymbols> dist{};
  for (std::size_t k = 0; k < kDistSymbols; ++k) {
    dist[k] = dist_codes[k] | std::uint32_t{dist_lens[k]} << 16 | std::uint32_t{dist_table.extra_bits[k]} << 24;
  }
  Bits local = bits;
  for (const Symbol s : symbols) {
    const std::uint32_t l = lit[s.lit];
    const int l_len = static_cast<int>(l >> 16);
    if (s.lit < 256) {
      local.put(l & 0xffff, l_len);
      continue;
    }
    // Each code with its extra bits in one go (at most 20 and 28 bits).
    local.put((l & 0xffff) | std::uint32_t{s.len_extra} << l_len, l_len + s.len_bits);
    const std::uint32_t d = dist[s.dist];
    const int d_len = static_cast<int>((d >> 16) & 0xff);
    local.put((d & 0xffff) | std::uint32_t{s.dist_extra} << d_len, d_len + static_cast<int>(d >> 24));
  }
  local.put(lit_codes[kEndOfBlock], lit_lens[kEndOfBlock]);
  bits = local;
}

std::uint32_t hash(std::uint32_t four) noexcept { return (four * 2654435761u) >> (32 - kHashBits); }

// Encodes one segment; repeats are found only within it.
void segment(Bits& bits, const unsigned char* in, std::size_t n, bool final) {
  const auto& lcodes = length_codes();
  const DistTable& dist_table = distance_table();
  // Entries hold a position plus one; 0 is none.
  std::vector<std::uint32_t> head(std::size_t{1} << kHashBits, 0);
  std::vector<Symbol> symbols;
  symbols.reserve(std::min(kBlockSymbols, n));
  std::size_t start = 0;
  std::size_t p = 0;
  while (p < n) {
    if (symbols.size() == kBlockSymbols) {
      block(bits, symbols, in + start, p - start, /*final=*/false);
      symbols.clear();
      start = p;
    }
    if (p + kMinMatch <= n) {
      const std::uint32_t four = load32(in + p);
      std::uint32_t& slot = head[hash(four)];
      const std::size_t cand = slot;
      slot = static_cast<std::uint32_t>(p + 1);
      if (cand != 0 && p + 1 - cand <= kWindow && load32(in + cand - 1) == four) {
        const std::size_t limit = std::min(kMaxMatch, n - p);
        const std::size_t len = kMinMatch + agreeing(in + cand - 1 + kMinMatch, in + p + kMinMatch, limit - kMinMatch);
        const Code l = lcodes[len];
        const Code d = dist_table(p + 1 - cand);
        symbols.push_back({l.symbol, static_cast<std::uint8_t>(d.symbol), l.extra_bits, l.extra, d.extra});
        // The end of a repeat is kept findable; the rest of it is skipped.
        const std::size_t last = p + len - 1;
        if (last + kMinMatch <= n) head[hash(load32(in + last))] = static_cast<std::uint32_t>(last + 1);
        p += len;
        continue;
      }
    }
    symbols.push_back({in[p], 0, 0, 0, 0});
    ++p;
  }
  if (!symbols.empty()) {
    block(bits, symbols, in + start, n - start, final);
    return;
  }
  if (final) {
    // An empty final block with the fixed codes: its end code is seven zeros.
    bits.put(1, 1);
    bits.put(1, 2);
    bits.put(0, 7);
  }
}

}  // namespace

void fast_deflate(std::string_view data, bool last, std::string& out) {
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t n = data.size();
  // A block is written only when shorter than stored, so the data as stored
  // blocks (five bytes of head per 65,535 and a byte of padding per block)
  // bounds what is written.
  const std::size_t bound = n + 6 * (n / kMaxStored + n / kBlockSymbols + n / kSegment + 4) + 16;
  const std::size_t old = out.size();
  out.resize_and_overwrite(old + bound, [&](char* buf, std::size_t) {
    Bits bits(reinterpret_cast<unsigned char*>(buf + old));
    std::size_t at = 0;
    do {
      const std::size_t take = std::min(n - at, kSegment);
      segment(bits, in + at, take, last && at + take == n);
      at += take;
    } while (at < n);
    if (!last) {
      // An empty stored block brings the piece to a byte boundary.
      bits.put(0, 3);
      bits.align();
      const unsigned char empty[4] = {0, 0, 0xff, 0xff};
      bits.bytes(empty, 4);
    }
    bits.align();
    return static_cast<std::size_t>(reinterpret_cast<char*>(bits.at()) - buf);
  });
}

}  // namespace kavrel::io::pdf
