// SVG export: the display list written element by element into one buffer,
// and a model space handed to a sink built and written in parts. Polyline
// vertices go four at a time through 512-bit registers where the processor
// has them, one at a time elsewhere, to the same characters.
//
// [SECTION] Frame and numbers
// [SECTION] Glyphs and clips
// [SECTION] The document
// [SECTION] Writing a list
// [SECTION] Model space in parts
// [SECTION] Export
#include "io/plot/svg.hpp"

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's 512-bit intrinsics start from a vector initialised with itself,
// which its own uninitialised-use check then reports wherever they are
// inlined (GCC bug 105593, fixed in 13).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#define KAVREL_SVG_WIDE 1
// What wide_pairs() asks of the processor (kWide tells whether it has it).
#define KAVREL_SVG_WIDE_TARGET "avx512f,avx512bw,avx512dq,avx512vbmi2,bmi2,popcnt"
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/memory.hpp"
#include "base/number.hpp"
#include "base/saturate.hpp"
#include "fonts/ttf.hpp"
#include "io/plot/plotter.hpp"
#include "render/builder.hpp"
#include "render/space.hpp"

namespace kavrel::io::svg {

namespace {

using geom::Vec2;
using render::PrimKind;

// [SECTION] Frame and numbers

struct Frame {
  double left = 0;
  double top = 1;
  double W = 1.04;
  double H = 1.04;
  double line_w = 0;
  bool windowed = false;
  Vec2 centre;
};

Frame frame_of(const render::DisplayList& list, const std::optional<geom::Bounds2>& window) {
  Frame f;
  const bool use_window = window && window->min.x <= window->max.x && window->min.y <= window->max.y;
  const geom::Bounds2 b = use_window ? *window : list.extents;
  if (!use_window && !(b.min.x <= b.max.x && b.min.y <= b.max.y)) {
    f.line_w = std::max(f.W, f.H) / 1500;
    return f;
  }
  const double dx = std::max(b.max.x - b.min.x, 1e-9);
  const double dy = std::max(b.max.y - b.min.y, 1e-9);
  const double pad = use_window ? 0.0 : 0.02 * std::max(dx, dy);
  // Extents wider than a double can span would put inf into the document:
  // frame such a list as an empty one instead.
  if (!std::isfinite(dx + dy + 2 * pad + b.max.y) || !std::isfinite(b.min.x - pad)) {
    f.line_w = std::max(f.W, f.H) / 1500;
    return f;
  }
  f.W = dx + 2 * pad;
  f.H = dy + 2 * pad;
  f.left = b.min.x - pad;
  f.top = b.max.y + pad;
  f.line_w = std::max(f.W, f.H) / 1500;
  f.windowed = use_window;
  if (use_window) f.centre = {b.min.x + (b.max.x - b.min.x) / 2, b.min.y + (b.max.y - b.min.y) / 2};
  return f;
}

// Finite in the document too: a huge coordinate minus the frame's corner can
// still overflow.
bool all_finite(const Frame& f, std::span<const Vec2> pts) {
  return std::all_of(pts.begin(), pts.end(), [&f](const Vec2& v) {
    return v.is_finite() && std::isfinite(v.x - f.left) && std::isfinite(f.top - v.y);
  });
}

constexpr double kLongFixed = 1e17;

// The most characters a number takes in either of its forms (fixed with six
// decimals below 1e17: 25; the shortest exact form above: 24), a coordinate
// pair with its separators, and the fixed text of any one element.
constexpr std::size_t kNumMax = 32;
constexpr std::size_t kPairMax = 2 * kNumMax + 2;
constexpr std::size_t kElementMax = 256;
// The buffer a document is written through to its sink.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;

// The characters a fixed-form number of magnitude at most `mag` takes (a
// sign, the integer digits after rounding up, the point and six decimals);
// kNumMax when it may take the long forms.
std::size_t num_chars(double mag) {
  if (!(mag < 1e6)) return kNumMax;
  std::size_t digits = 1;
  for (double ten = 10; mag + 1 >= ten; ten *= 10) ++digits;
  return 1 + digits + 1 + 6;
}

// The characters of a coordinate pair of the vertices framed, and whether
// all of them have a finite form in the document.
struct Span {
  bool finite = true;
  std::size_t pair = 0;
};

Span span_of(const Frame& f, std::span<const Vec2> pts) {
  double mag = 0;
  bool finite = true;
  for (const Vec2& v : pts) {
    const double a = std::abs(v.x - f.left);
    const double b = std::abs(f.top - v.y);
    finite &= a <= std::numeric_limits<double>::max() && b <= std::numeric_limits<double>::max();
    mag = std::max(mag, std::max(a, b));
  }
  return {finite, 2 * num_chars(mag) + 2};
}

// The four decimal digits of each number below ten thousand as characters,
// the first in the lowest byte (the order they are stored in on a
// little-endian machine).
constexpr std::array<std::uint32_t, 10'000> kFourDigits = [] {
  std::array<std::uint32_t, 10'000> t{};
  for (std::uint32_t i = 0; i < t.size(); ++i) {
    t[i] = (std::uint32_t{'0'} + i / 1'000) | (std::uint32_t{'0'} + i / 100 % 10) << 8 |
           (std::uint32_t{'0'} + i / 10 % 10) << 16 | (std::uint32_t{'0'} + i % 10) << 24;
  }
  return t;
}();

// The three decimal digits of each number below a thousand, the same way.
constexpr std::array<std::uint32_t, 1'000> kThreeDigits = [] {
  std::array<std::uint32_t, 1'000> t{};
  for (std::uint32_t i = 0; i < t.size(); ++i) {
    t[i] = (std::uint32_t{'0'} + i / 100) | (std::uint32_t{'0'} + i / 10 % 10) << 8 | (std::uint32_t{'0'} + i % 10) << 16;
  }
  return t;
}();

#if defined(KAVREL_SVG_WIDE)
// Whether this processor has the 512-bit instructions wide_pairs() uses
// (asked of it at start-up, before the support library's own look may have
// run).
const bool kWide = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}();

// How far past the last pair wide_pairs() may store: room a polyline asks
// for on top of its pairs'.
constexpr std::size_t kWideSpill = 64;
// Polylines of fewer vertices are written sooner one vertex at a time (as
// measured on the mixed plot: most of its polylines are text strokes of
// two or three).
constexpr std::size_t kWideFrom = 4;
// The characters of a pair of numbers whose whole parts stay below ten
// thousand (a sign, four digits, the point and six decimals each, and two
// separators): a polyline that may take more is not tried the wide way.
constexpr std::size_t kWidePair = 2 * (1 + 4 + 1 + 6) + 2;

// Eight decimal digits of each lane's number (below 10^8) as characters,
// the first in the lowest byte: Writer's table-free form of one 64-bit
// word, a lane here.
[[gnu::target(KAVREL_SVG_WIDE_TARGET), gnu::always_inline]] inline __m512i wide_eight(__m512i n) {
  const __m512i high = _mm512_srli_epi64(_mm512_mul_epu32(n, _mm512_set1_epi64(0xD1B71759)), 45);
  __m512i w = _mm512_or_si512(high,
                              _mm512_slli_epi64(_mm512_sub_epi64(n, _mm512_mul_epu32(high, _mm512_set1_epi64(10'000))), 32));
  const __m512i hundreds = _mm512_and_si512(_mm512_srli_epi64(_mm512_mullo_epi64(w, _mm512_set1_epi64(10486)), 20),
                                            _mm512_set1_epi64(0x0000007F0000007F));
  w = _mm512_or_si512(_mm512_slli_epi64(_mm512_sub_epi64(w, _mm512_mullo_epi64(hundreds, _mm512_set1_epi64(100))), 16),
                      hundreds);
  const __m512i tens = _mm512_and_si512(_mm512_srli_epi64(_mm512_mullo_epi64(w, _mm512_set1_epi64(103)), 10),
                                        _mm512_set1_epi64(0x000F000F000F000F));
  return _mm512_or_si512(
      _mm512_or_si512(_mm512_slli_epi64(_mm512_sub_epi64(w, _mm512_mullo_epi64(tens, _mm512_set1_epi64(10))), 8), tens),
      _mm512_set1_epi64(0x3030303030303030));
}

// Four slots of `text` at p, `count` of them wanted, those whose number is
// negative marked in `signs` (bit by slot): the bytes kept squeezed
// together and stored with 64 bytes; where they end.
[[gnu::target(KAVREL_SVG_WIDE_TARGET), gnu::always_inline]] inline char* wide_put(char* p, __m512i text,
                                                                                  std::uint64_t signs,
                                                                                  std::size_t count) {
  // By slot: the whole part's last three digits, what is always kept, and
  // the sign's place.
  constexpr std::uint64_t kLeading = 0x0070007000700070;
  constexpr std::uint64_t kKept = 0xFF80FF80FF80FF80;
  constexpr std::uint64_t kSign = 0x0008000800080008;
  const std::uint64_t digits = _mm512_cmpneq_epi8_mask(text, _mm512_set1_epi8('0')) & kLeading;
  const std::uint64_t slots = count >= 4 ? ~std::uint64_t{0} : (std::uint64_t{1} << (16 * count)) - 1;
  const std::uint64_t keep =
      (((digits | digits << 1 | digits << 2) & kLeading) | kKept | _pdep_u64(signs, kSign)) & slots;
  _mm512_storeu_si512(p, _mm512_maskz_compress_epi8(keep, text));
  return p + __builtin_popcountll(keep);
}

// Vertices from `k` on as pairs "x,y " at p, four at a time, eight
// numbers to a register: each number is made in a slot of sixteen bytes,
// "000-WWWW.FFFFFF," with the whole part's four digits and the six
// decimals, and the bytes not wanted (the sign's when it is positive, the
// whole part's leading zeros but the last, the three before) are squeezed
// out in one instruction. A number is framed and rounded in Writer::fixed()'s
// operations, so it is written to the character as there. A group with a
// number whose whole part passes 9999 or that lies next to a tie is left to
// the caller: `k` ends at its first vertex (or at the end), and where the
// pairs end is returned. The stores run up to kWideSpill bytes past them.
[[gnu::target(KAVREL_SVG_WIDE_TARGET)]] char* wide_pairs(char* p, const Vec2* v, std::size_t n, double left,
                                                        double top, std::size_t& k) {
  static_assert(sizeof(Vec2) == 2 * sizeof(double));
  const __m512d frame = _mm512_set_pd(top, left, top, left, top, left, top, left);
  const __m512d round = _mm512_set1_pd(6755399441055744.0);  // Writer::kRound
  const __m512i round_bits = _mm512_castpd_si512(round);
  // The point, the character after the number (',' after x, ' ' after
  // y), and the '0's that make the last two digits characters.
  constexpr std::int64_t kAfterX = 0x2C3030000000002E, kAfterY = 0x203030000000002E;
  const __m512i marks = _mm512_set_epi64(kAfterY, kAfterX, kAfterY, kAfterX, kAfterY, kAfterX, kAfterY, kAfterX);
  const __m512i first_half = _mm512_set_epi64(11, 3, 10, 2, 9, 1, 8, 0);
  const __m512i second_half = _mm512_set_epi64(15, 7, 14, 6, 13, 5, 12, 4);
  while (k < n) {
    const std::size_t m = std::min<std::size_t>(4, n - k);
    const auto lanes = static_cast<__mmask8>((1u << (2 * m)) - 1);
    const __m512d xy = _mm512_maskz_loadu_pd(lanes, &v[k].x);
    // (x - left, top - y) lane by lane.
    const __m512d d = _mm512_sub_pd(_mm512_mask_blend_pd(0xAA, xy, frame), _mm512_mask_blend_pd(0xAA, frame, xy));
    const __m512d a = _mm512_abs_pd(d);
    const __m512d scaled = _mm512_mul_pd(a, _mm512_set1_pd(1e6));
    const __m512d big = _mm512_add_pd(scaled, round);
    const __m512d rounded = _mm512_sub_pd(big, round);
    const __m512d tie = _mm512_abs_pd(_mm512_sub_pd(_mm512_abs_pd(_mm512_sub_pd(scaled, rounded)), _mm512_set1_pd(0.5)));
    const __mmask8 fine = _mm512_cmp_pd_mask(rounded, _mm512_set1_pd(1e10), _CMP_LT_OQ) &
                          _mm512_cmp_pd_mask(tie, _mm512_set1_pd(1e-3), _CMP_NLT_UQ);
    if ((fine & lanes) != lanes) return p;
    const auto negative = static_cast<std::uint64_t>(_mm512_movepi64_mask(_mm512_castpd_si512(d)) & lanes);
    // The counts of millionths, whole (below 1e10): their digits but the
    // last two at once ("WWWWFFFF"; the quotient by 100 is (units / 4) / 25,
    // the latter a product and a shift exact below 4.9e9), and the last two
    // apart.
    const __m512i units = _mm512_sub_epi64(_mm512_castpd_si512(big), round_bits);
    const __m512i hundreds =
        _mm512_srli_epi64(_mm512_mul_epu32(_mm512_srli_epi64(units, 2), _mm512_set1_epi64(2748779070)), 36);
    const __m512i digits = wide_eight(hundreds);
    const __m512i last = _mm512_sub_epi64(units, _mm512_mul_epu32(hundreds, _mm512_set1_epi64(100)));
    const __m512i tens = _mm512_srli_epi64(_mm512_mul_epu32(last, _mm512_set1_epi64(103)), 10);
    const __m512i ones = _mm512_sub_epi64(last, _mm512_mul_epu32(tens, _mm512_set1_epi64(10)));
    // "000-WWWW" and ".FFFFFF," (',' after x, ' ' after y).
    const __m512i head = _mm512_or_si512(_mm512_slli_epi64(digits, 32), _mm512_set1_epi64(0x2D303030));
    const __m512i tail = _mm512_or_si512(
        _mm512_or_si512(_mm512_slli_epi64(_mm512_srli_epi64(digits, 32), 8), marks),
        _mm512_or_si512(_mm512_slli_epi64(tens, 40), _mm512_slli_epi64(ones, 48)));
    p = wide_put(p, _mm512_permutex2var_epi64(head, first_half, tail), negative & 15, std::min<std::size_t>(2 * m, 4));
    if (m > 2) p = wide_put(p, _mm512_permutex2var_epi64(head, second_half, tail), negative >> 4, 2 * m - 4);
    k += m;
  }
  return p;
}
#endif

// Text written straight into room made for it beforehand: whoever writes an
// element has checked that the element's most characters fit.
class Writer {
 public:
  Writer(char* at, char* end, const Frame& f) : p_(at), end_(end), f_(f) {}

  char* at() const { return p_; }
  bool room(std::size_t n) const { return static_cast<std::size_t>(end_ - p_) >= n; }

  // Six decimals, correctly rounded. Below a million the product with 1e6
  // is within a ten-thousandth of exact, so it rounds like the exact value
  // unless it lies next to a tie; ties and large values take {fmt}'s path.
  // From 1e17 on a double holds no fraction at all, and its fixed form runs
  // to hundreds of digits: it is written in its shortest exact form with an
  // exponent ("1e300"), which SVG numbers allow.
  [[gnu::always_inline]] void num(double v) {
    char* p = p_;
    if (fixed(p, v)) [[likely]] {
      p_ = p;
      return;
    }
    long_num(v);
  }
  // The vertices as "x,y " pairs. The place written is kept in a local
  // that no store can alias (a store through a char pointer may change any
  // object, the writer's own pointer included).
  // `widest` is the most characters a pair may take (see Span): past
  // those of whole parts below ten thousand, the vertices are not tried
  // four at a time.
  void pairs(std::span<const Vec2> v, [[maybe_unused]] std::size_t widest) {
    char* p = p_;
    const double left = f_.left, top = f_.top;
    std::size_t k = 0;
#if defined(KAVREL_SVG_WIDE)
    if (kWide && v.size() >= kWideFrom && widest <= kWidePair) {
      while (k < v.size()) {
        p = wide_pairs(p, v.data(), v.size(), left, top, k);
        // A group the wide way left: its vertices one by one.
        for (const std::size_t end = std::min(k + 4, v.size()); k < end; ++k) p = pair_of(p, v[k], left, top);
      }
    }
#endif
    for (; k < v.size(); ++k) p = pair_of(p, v[k], left, top);
    p_ = p;
  }
  // The pair of one vertex at p; where it ends.
  [[gnu::always_inline]] char* pair_of(char* p, const Vec2& q, double left, double top) {
#if defined(__SSE2__)
    // Both coordinates of a vertex framed and rounded at once, in fixed()'s
    // operations lane by lane; a pair with a number past its reach takes
    // the path below.
    const __m128d top_left = _mm_set_pd(top, left);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d million = _mm_set1_pd(1e6);
    const __m128d round = _mm_set1_pd(kRound);
    const __m128d xy = _mm_loadu_pd(&q.x);
    // (x - left, top - y)
    const __m128d d = _mm_sub_pd(_mm_shuffle_pd(xy, top_left, 0b10), _mm_shuffle_pd(top_left, xy, 0b10));
    const __m128d a = _mm_andnot_pd(sign, d);
    const __m128d scaled = _mm_mul_pd(a, million);
    const __m128d big = _mm_add_pd(scaled, round);
    const __m128d tie = _mm_andnot_pd(sign, _mm_sub_pd(_mm_andnot_pd(sign, _mm_sub_pd(scaled, _mm_sub_pd(big, round))),
                                                       _mm_set1_pd(0.5)));
    const __m128d fine = _mm_andnot_pd(_mm_cmplt_pd(tie, _mm_set1_pd(1e-3)), _mm_cmplt_pd(a, million));
    if (_mm_movemask_pd(fine) != 3) [[unlikely]] return pair_at(p, q.x - left, top - q.y);
    // The rounded counts, from the bits of the sums (whose exponent
    // leaves them whole), as static_cast of the rounded values gives.
    const __m128i units = _mm_sub_epi64(_mm_castpd_si128(big), _mm_castpd_si128(round));
    const int negative = _mm_movemask_pd(d);
    p = millionths(p, static_cast<std::uint64_t>(_mm_cvtsi128_si64(units)), (negative & 1) != 0);
    *p++ = ',';
    p = millionths(p, static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(units, units))),
                   (negative & 2) != 0);
    *p++ = ' ';
    return p;
#else
    return pair_at(p, q.x - left, top - q.y);
#endif
  }
  // One pair "x,y " of numbers already framed, at p; where it ends.
  char* pair_at(char* p, double x, double y) {
    if (!fixed(p, x)) [[unlikely]] {
      p_ = p;
      long_num(x);
      p = p_;
    }
    *p++ = ',';
    if (!fixed(p, y)) [[unlikely]] {
      p_ = p;
      long_num(y);
      p = p_;
    }
    *p++ = ' ';
    return p;
  }
  [[gnu::noinline]] void long_num(double v) {
    const double a = std::abs(v);
    if (a < 1e6) {
      // Next to a tie: rounded from its exact value.
      p_ = millionths(p_, exact_millionths(a), std::signbit(v));
      return;
    }
    if (!(a < kLongFixed)) {
      real_debug(v);
      return;
    }
    p_ = fmt::format_to(p_, "{:.6f}", v);
  }
  // The count of millionths nearest a (at least 0, below a million), ties
  // to even, as {fmt}'s six-decimal form rounds: a is m·2^e exactly, and m
  // times a million (under 2^73) shifted right by -e leaves the remainder
  // to compare with half.
  static std::uint64_t exact_millionths(double a) {
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t m = bits & ((std::uint64_t{1} << 52) - 1);
    int e = -1074;
    if (biased != 0) {
      m |= std::uint64_t{1} << 52;
      e = biased - 1075;
    }
    const unsigned __int128 n = static_cast<unsigned __int128>(m) * 1'000'000u;
    if (e >= 0) return static_cast<std::uint64_t>(n << e);
    const int shift = -e;
    if (shift >= 128) return 0;  // far below half a millionth
    const unsigned __int128 q = n >> shift;
    const unsigned __int128 r = n - (q << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    auto units = static_cast<std::uint64_t>(q);
    if (r > half || (r == half && (units & 1) != 0)) ++units;
    return units;
  }
  // Rounded to the nearest integer, ties to even, as nearbyint does in the
  // default rounding mode, without its library call: adding 1.5 * 2^52
  // leaves no fraction bits (what is rounded is below 1e12).
  static constexpr double kRound = 6755399441055744.0;
  // Writes v at p in six-decimal form and moves p past it, when it is below
  // a million and not next to a tie; false, having written nothing, else.
  [[gnu::always_inline]] static bool fixed(char*& p, double v) {
    const double a = std::abs(v);
    if (!(a < 1e6)) [[unlikely]] return false;
    const double scaled = a * 1e6;
    const double rounded = (scaled + kRound) - kRound;
    if (std::abs(std::abs(scaled - rounded) - 0.5) < 1e-3) [[unlikely]] return false;
    p = millionths(p, static_cast<std::uint64_t>(rounded), std::signbit(v));
    return true;
  }
  // A count of millionths below 1e12 + 1 in six-decimal form at p, and
  // where it ends: each run of digits is read whole from a table (a
  // multiplication or two a number, where working each digit out took a
  // dozen), and the whole part, nearly always below ten thousand, is one
  // run of four with its leading zeros shifted out. The stores run a
  // character past the number, inside the room its element asked for.
  [[gnu::always_inline]] static char* millionths(char* p, std::uint64_t units, bool negative) {
    *p = '-';
    p += negative;
    const auto whole = static_cast<std::uint32_t>(units / 1'000'000);
    const auto frac = static_cast<std::uint32_t>(units - std::uint64_t{whole} * 1'000'000);
    if (whole < 10'000) [[likely]] {
      const int lead = (whole < 1'000) + (whole < 100) + (whole < 10);
      const std::uint32_t shown = kFourDigits[whole] >> (8 * lead);
      std::memcpy(p, &shown, 4);
      p += 4 - lead;
    } else {
      // Up to 1,000,000: a run of one to three digits, then four.
      const std::uint32_t high = whole / 10'000;
      const std::uint32_t low = whole - high * 10'000;
      const int lead = (high < 1'000) + (high < 100) + (high < 10);
      const std::uint64_t shown =
          (std::uint64_t{kFourDigits[high]} | std::uint64_t{kFourDigits[low]} << 32) >> (8 * lead);
      std::memcpy(p, &shown, 8);
      p += 8 - lead;
    }
    // The point and the fraction's two runs of three, from a table small
    // enough to stay in the nearest cache: a fraction's digits are as good
    // as random, where a run of coordinates keeps to a few whole parts.
    const std::uint32_t high = frac / 1'000;
    const std::uint32_t low = frac - high * 1'000;
    const std::uint64_t tail =
        std::uint64_t{'.'} | std::uint64_t{kThreeDigits[high]} << 8 | std::uint64_t{kThreeDigits[low]} << 32;
    std::memcpy(p, &tail, 8);
    return p + 7;
  }
  // The eight decimal digits of two numbers below 10^8 as characters, one
  // a byte, the first digit in the lowest byte (the order they are stored
  // in on a little-endian machine).
  struct Digits {
    std::uint64_t high;
    std::uint64_t low;
  };
  static_assert(std::endian::native == std::endian::little);
#if defined(__SSE2__)
  // Both numbers at once: each splits into two four-digit halves (the
  // product by 0xD1B71759 >> 45 divides by 10^4 exactly below 2^32), each
  // half stands in four 16-bit lanes, and the lanes take the quotients by
  // 1000, 100, 10 and 1 (a high product by a reciprocal, then one by a
  // power of two for the lane's own shift); each digit is its quotient less
  // ten times the one before.
  static Digits digits(std::uint32_t high, std::uint32_t low) {
    const __m128i n = _mm_set_epi64x(low, high);
    const __m128i q = _mm_srli_epi64(_mm_mul_epu32(n, _mm_set1_epi64x(0xD1B71759)), 45);
    const __m128i r = _mm_sub_epi32(n, _mm_mul_epu32(q, _mm_set1_epi64x(10'000)));
    const __m128i halves = _mm_unpacklo_epi64(_mm_unpacklo_epi32(q, r), _mm_unpackhi_epi32(q, r));
    const __m128i four = _mm_slli_epi16(_mm_packs_epi32(halves, halves), 2);
    const __m128i twice = _mm_unpacklo_epi16(four, four);
    const __m128i by = _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768);
    const __m128i shift = _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768);
    const auto of = [&](__m128i v) {
      const __m128i t = _mm_mulhi_epu16(_mm_mulhi_epu16(v, by), shift);
      return _mm_sub_epi16(t, _mm_slli_epi64(_mm_mullo_epi16(t, _mm_set1_epi16(10)), 16));
    };
    const __m128i d = _mm_or_si128(
        _mm_packus_epi16(of(_mm_unpacklo_epi32(twice, twice)), of(_mm_unpackhi_epi32(twice, twice))),
        _mm_set1_epi8('0'));
    return {static_cast<std::uint64_t>(_mm_cvtsi128_si64(d)),
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(d, d)))};
  }
#else
  // Four digits a lane, then two, then one: products by 10486 >> 20 and
  // 103 >> 10 divide by 100 and 10 exactly in these ranges.
  static std::uint64_t eight_digits(std::uint32_t n) {
    const std::uint64_t high = n / 10'000;
    std::uint64_t v = high | (std::uint64_t{n - static_cast<std::uint32_t>(high) * 10'000} << 32);
    const std::uint64_t hundreds = ((v * 10486) >> 20) & 0x0000007F0000007Full;
    v = ((v - hundreds * 100) << 16) | hundreds;
    const std::uint64_t tens = ((v * 103) >> 10) & 0x000F000F000F000Full;
    return (((v - tens * 10) << 8) | tens) | 0x3030303030303030ull;
  }
  static Digits digits(std::uint32_t high, std::uint32_t low) { return {eight_digits(high), eight_digits(low)}; }
#endif
  // The shortest form that reads back the same, with a fractional digit
  // and, outside 1e-4 <= |v| < 1e16, an exponent: as fmt_real_debug writes
  // it, without a string of its own. The shortest digits are {fmt}'s own
  // (the ones its shortest form of a double prints, as std::to_chars's
  // do), made into characters eight at a time.
  void real_debug(double v) {
    if (!std::isfinite(v)) {
      text(fmt_real_debug(v));
      return;
    }
    if (std::signbit(v)) *p_++ = '-';
    if (v == 0) {
      text("0.0");
      return;
    }
    const double a = std::abs(v);
    const auto dec = fmt::detail::dragonbox::to_decimal(a);
    std::uint64_t sig = dec.significand;
    int exp = dec.exponent;
    while (sig % 10 == 0) {
      sig /= 10;
      ++exp;
    }
    // At most seventeen digits: the first alone, then two runs of eight;
    // zeros after them, which a number ending in zeros before its point
    // shows.
    const std::uint64_t rest = sig % 10'000'000'000'000'000;
    const auto mid = static_cast<std::uint32_t>(rest / 100'000'000);
    const Digits d = digits(mid, static_cast<std::uint32_t>(rest - std::uint64_t{mid} * 100'000'000));
    char all[48];
    all[0] = static_cast<char>('0' + sig / 10'000'000'000'000'000);
    std::memcpy(all + 1, &d.high, 8);
    std::memcpy(all + 9, &d.low, 8);
    std::memset(all + 17, '0', sizeof all - 17);
    int lead = 0;
    while (all[lead] == '0') ++lead;
    const char* const shown = all + lead;
    const int len = 17 - lead;
    const int point = exp + len;
    if (!(a >= 1e-4 && a < 1e16)) {
      *p_++ = shown[0];
      if (len > 1) {
        *p_++ = '.';
        text({shown + 1, static_cast<std::size_t>(len - 1)});
      }
      *p_++ = 'e';
      p_ = std::to_chars(p_, p_ + 8, point - 1).ptr;
      return;
    }
    // Made in runs of a fixed size, each running a little past what it
    // adds (later text takes their place), within kNumMax of the number's
    // start.
    char* const p = p_;
    if (point <= 0) {
      // Below one: at most three zeros after the point (from 1e-4 on).
      std::memcpy(p, "0.000", 5);
      std::memcpy(p + 2 - point, shown, 17);
      p_ = p + 2 - point + len;
    } else if (point < len) {
      // The digits before the point, the point, then the rest.
      std::memcpy(p, shown, 16);
      p[point] = '.';
      if (point <= 14) {
        std::memcpy(p + point + 1, shown + point, 16);
      } else {
        std::memcpy(p + point + 1, shown + point, static_cast<std::size_t>(len - point));
      }
      p_ = p + len + 1;
    } else {
      // Zeros past the last digit up to the point, then ".0".
      std::memcpy(p, shown, 16);
      p[point] = '.';
      p[point + 1] = '0';
      p_ = p + point + 2;
    }
  }
  void x(double v) { num(v - f_.left); }
  void y(double v) { num(f_.top - v); }
  void pair(Vec2 v, char between) {
    x(v.x);
    *p_++ = between;
    y(v.y);
  }
  void colour(color::Rgb c) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char s[7] = {'#', kHex[c.r >> 4], kHex[c.r & 15], kHex[c.g >> 4], kHex[c.g & 15], kHex[c.b >> 4], kHex[c.b & 15]};
    std::memcpy(p_, s, 7);
    p_ += 7;
  }
  void id(std::size_t n) { p_ = std::to_chars(p_, p_ + 20, n).ptr; }
  void text(std::string_view s) {
    std::memcpy(p_, s.data(), s.size());
    p_ += s.size();
  }
  // The first `n` characters of a block of kBlockBytes, copied whole: a
  // copy of a fixed size is a few moves where one of any size is a call.
  // What lands past the text is room its element asked for anyway.
  static constexpr std::size_t kBlockBytes = 160;
  void block(const std::array<char, kBlockBytes>& b, std::size_t n) {
    std::memcpy(p_, b.data(), kBlockBytes);
    p_ += n;
  }
  void ch(char c) { *p_++ = c; }

 private:
  char* p_;
  char* end_;
  const Frame& f_;
};

// How far past its last pair Writer::pairs() may store.
#if defined(KAVREL_SVG_WIDE)
constexpr std::size_t kPairsSpill = kWideSpill;
#else
constexpr std::size_t kPairsSpill = 0;
#endif

// [SECTION] Glyphs and clips

// Each glyph's outline is written once, in outline units, and every use of
// it is a <use> with the matrix of its frame: a few dozen bytes a glyph.
class GlyphDefs {
 public:
  struct Entry {
    fonts::ttf::OutlineRef outline;
    fonts::FontBytes font;  // the key's address stays this font's
    std::optional<std::size_t> id;
  };

  // The glyph's entry, its outline looked up at its first sight. Most
  // glyphs are a few letters of one font, found again by the glyph first.
  Entry& entry(const render::PlotText& t) {
    const Key key{t.font.get(), t.face, t.glyph};
    Recent& recent = recent_[t.glyph % recent_.size()];
    if (recent.entry != nullptr && recent.key == key) return *recent.entry;
    auto it = entries_.find(key);
    if (it == entries_.end()) {
      it = entries_
               .emplace(key, Entry{fonts::ttf::outline(fonts::ttf::Face{t.font, t.face},
                                                       fonts::ttf::GlyphKey::glyph(t.glyph)),
                                   t.font, std::nullopt})
               .first;
    }
    recent = Recent{key, &it->second};
    return it->second;
  }

  // The most characters a use of the entry writes, its definition included.
  static std::size_t bound(const Entry& e) {
    std::size_t n = kElementMax + 6 * kNumMax;
    if (!e.id) n += kElementMax + 2 * e.outline->path.steps.size() + e.outline->path.points.size() * kPairMax;
    return n;
  }

  // Writes a use of the glyph (its definition first, at its first use);
  // false, having written nothing, when the outline is missing or the frame
  // has no finite form.
  bool use(Writer& w, const Frame& f, const render::PlotText& t, Entry& e, color::Rgb c) {
    const double m[6] = {t.x_axis.x * 1e-3,  -t.x_axis.y * 1e-3, t.y_axis.x * 1e-3,
                         -t.y_axis.y * 1e-3, t.origin.x - f.left, f.top - t.origin.y};
    if (!std::all_of(std::begin(m), std::end(m), [](double v) { return std::isfinite(v); })) return false;
    if (e.outline->path.steps.empty()) return false;
    if (!e.id) {
      e.id = defined_++;
      define(w, e.outline->path, *e.id);
    }
    w.text(R"(<use xlink:href="#g)");
    w.id(*e.id);
    w.text(R"(" fill=")");
    w.colour(c);
    w.text(R"(" transform="matrix()");
    // The glyphs of one text share its axes: their text is kept from the
    // glyph before when the four numbers are the same to the bit (a zero
    // keeps its sign in the document).
    if (std::memcmp(m, axes_, sizeof axes_) != 0 || axes_text_.empty()) {
      std::memcpy(axes_, m, sizeof axes_);
      const char* const from = w.at();
      for (int i = 0; i < 4; ++i) {
        if (i > 0) w.ch(' ');
        w.real_debug(m[i]);
      }
      axes_text_.assign(from, static_cast<std::size_t>(w.at() - from));
    } else {
      w.text(axes_text_);
    }
    w.ch(' ');
    w.real_debug(m[4]);
    w.ch(' ');
    // Glyphs along a level line share their offset down the page: its text
    // too is kept, the same way.
    const auto y = std::bit_cast<std::uint64_t>(m[5]);
    if (y != offset_y_ || offset_y_len_ == 0) {
      const char* const from = w.at();
      w.real_debug(m[5]);
      offset_y_ = y;
      offset_y_len_ = static_cast<std::size_t>(w.at() - from);
      std::memcpy(offset_y_text_, from, offset_y_len_);
    } else {
      w.text({offset_y_text_, offset_y_len_});
    }
    w.text(")\"/>");
    return true;
  }

 private:
  struct Key {
    const void* font = nullptr;
    std::uint32_t face = 0;
    std::uint16_t glyph = 0;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return std::hash<const void*>{}(k.font) ^ (std::size_t{k.face} << 20) ^ k.glyph;
    }
  };

  static void define(Writer& w, const fonts::ttf::OutlinePath& path, std::size_t id) {
    w.text(R"(<defs><path id="g)");
    w.id(id);
    w.text(R"(" d=")");
    using Step = fonts::ttf::OutlinePath::Step;
    std::size_t at = 0;
    bool open = false;
    for (const Step step : path.steps) {
      const std::size_t need = fonts::ttf::OutlinePath::points_of(step);
      if (at + need > path.points.size()) break;
      if (step == Step::Move && open) w.ch('Z');
      w.ch(step == Step::Move ? 'M' : step == Step::Line ? 'L' : step == Step::Quad ? 'Q' : 'C');
      for (std::size_t k = 0; k < need; ++k) {
        if (k > 0) w.ch(' ');
        w.num(path.points[at + k].x);
        w.ch(' ');
        w.num(path.points[at + k].y);
      }
      open = true;
      at += need;
    }
    if (open) w.ch('Z');
    w.text(R"("/></defs>)");
  }

  std::unordered_map<Key, Entry, KeyHash> entries_;
  // Entries never move: the map's nodes stay where they are.
  struct Recent {
    Key key;
    Entry* entry = nullptr;
  };
  std::array<Recent, 256> recent_{};
  std::size_t defined_ = 0;
  // The linear part of the last matrix written and its text.
  double axes_[4] = {};
  std::string axes_text_;
  // The last offset down the page written and its text (kNumMax at most).
  std::uint64_t offset_y_ = 0;
  std::size_t offset_y_len_ = 0;
  char offset_y_text_[kNumMax];
};

// The viewport outlines that clip glyphs cut by a viewport edge: each is
// defined once, and a run of glyphs behind one outline shares one group.
class ClipGroups {
 public:
  // The most characters enter() writes for the outline.
  std::size_t bound(const std::vector<Vec2>* outline) const {
    if (outline == open_) return 0;
    std::size_t n = kElementMax;
    if (outline != nullptr && !ids_.contains(outline)) n += kElementMax + outline->size() * kPairMax;
    return n;
  }

  // Makes the outline (null: none) the clip of what follows; false, having
  // written nothing, when the outline has no finite form.
  bool enter(Writer& w, const Frame& f, const std::vector<Vec2>* outline) {
    if (outline == open_) return true;
    if (outline != nullptr && (outline->size() < 3 || !all_finite(f, *outline))) return false;
    if (open_ != nullptr) w.text("</g>");
    open_ = outline;
    if (outline == nullptr) return true;
    auto it = ids_.find(outline);
    if (it == ids_.end()) {
      it = ids_.emplace(outline, ids_.size()).first;
      w.text(R"(<defs><clipPath id="v)");
      w.id(it->second);
      w.text(R"("><path clip-rule="evenodd" d=")");
      for (std::size_t k = 0; k < outline->size(); ++k) {
        w.ch(k == 0 ? 'M' : 'L');
        w.pair((*outline)[k], ' ');
      }
      w.text(R"(Z"/></clipPath></defs>)");
    }
    w.text(R"(<g clip-path="url(#v)");
    w.id(it->second);
    w.text(")\">");
    return true;
  }

 private:
  // The records of the list hold the outlines while it is written.
  std::unordered_map<const std::vector<Vec2>*, std::size_t> ids_;
  const std::vector<Vec2>* open_ = nullptr;
};

// The glyph records by primitive, in primitive order; of several records of
// one primitive the last stands (a later record replaces an earlier).
class GlyphIndex {
 public:
  explicit GlyphIndex(const render::DisplayList& list) {
    for (const render::PlotText& t : list.texts) {
      if (t.prim < list.prims.size() && t.font != nullptr) records_.push_back(&t);
    }
    const auto by_prim = [](const render::PlotText* a, const render::PlotText* b) { return a->prim < b->prim; };
    if (!std::is_sorted(records_.begin(), records_.end(), by_prim)) {
      std::stable_sort(records_.begin(), records_.end(), by_prim);
    }
  }
  bool empty() const { return records_.empty(); }

  // The record of primitive `i`, asked in rising order of `i`; null when
  // there is none.
  const render::PlotText* at(std::uint32_t i) {
    while (next_ < records_.size() && records_[next_]->prim < i) ++next_;
    const render::PlotText* found = nullptr;
    for (std::size_t k = next_; k < records_.size() && records_[k]->prim == i; ++k) found = records_[k];
    return found;
  }

 private:
  std::vector<const render::PlotText*> records_;
  std::size_t next_ = 0;
};

// [SECTION] The document

// The document written in passes into one buffer: each pass writes whole
// elements while they surely fit, and stops (to be given more room) before
// one that might not.
class Document {
 public:
  Document(const render::DisplayList& list, const Frame& f) : list_(&list), f_(f), glyphs_(list) {
    const std::string lw = [&] {
      char buf[kNumMax];
      Writer w(buf, buf + sizeof buf, f);
      w.num(f.line_w);
      return std::string(buf, w.at());
    }();
    const std::string head = std::string(kPolylineHead) + "#000000" + std::string(kStrokeWidth) + lw +
                             std::string(kPointsAfterWidth);
    std::memcpy(polyline_head_.data(), head.data(), head.size());
    polyline_head_len_ = head.size();
    circle_tail_ = R"(" r=")" + lw + R"(" fill=")";
    line_tail_ = std::string(kStrokeWidth) + lw + R"("/>)";
  }

  // The most characters the document is likely to take: every vertex at
  // the width of the drawn extents' numbers. Only a first guess: room is
  // checked element by element.
  std::size_t estimate() const {
    const render::DisplayList& list = *list_;
    const geom::Bounds2& e = list.extents;
    double mag = std::numeric_limits<double>::infinity();
    if (e.min.x <= e.max.x && e.min.y <= e.max.y) {
      mag = std::max({std::abs(e.min.x - f_.left), std::abs(e.max.x - f_.left), std::abs(f_.top - e.min.y),
                      std::abs(f_.top - e.max.y)});
    }
    const std::size_t pair = 2 * num_chars(mag) + 3;
    return 2 * kElementMax + list.prims.size() * kElementMax + (list.points.size() + list.tri_points.size()) * pair +
           list.texts.size() * (kElementMax + 6 * kNumMax);
  }

  // Writes on from where the last pass stopped; true when the document is
  // complete, else `need` is the room the next element asks for.
  bool pass(Writer& w, std::size_t& need) { return body(w, need) && tail(w, need); }

  // The head (once) and the primitives of the list in hand; true when they
  // are all written.
  bool body(Writer& w, std::size_t& need) {
    if (!head_done_) {
      need = 2 * kElementMax;
      if (!w.room(need)) return false;
      head(w);
      head_done_ = true;
    }
    for (; next_ < list_->prims.size(); ++next_) {
      if (!prim(w, static_cast<std::uint32_t>(next_), need)) return false;
    }
    return true;
  }
  bool tail(Writer& w, std::size_t& need) {
    need = kElementMax;
    if (!w.room(need)) return false;
    clips_.enter(w, f_, nullptr);
    w.text("</svg>");
    return true;
  }

  // Goes on with the next part of a list written in parts, from its first
  // primitive.
  void next_part(const render::DisplayList& list) {
    list_ = &list;
    glyphs_ = GlyphIndex(list);
    next_ = 0;
  }
  // Whether any part of a list written in parts holds glyph records (the
  // head then names the link namespace); told before the head is written.
  void links(bool any) { links_ = any; }
  // Every vertex of the lists to be written lies inside `extents` (those
  // of the lists themselves, as a builder keeps them): the widest pair of
  // any primitive is then told once from the box, not vertex by vertex,
  // and every number has its finite form when the box's have.
  void vertices_within(const geom::Bounds2& extents) {
    if (!extents.is_valid()) return;
    const Span s = span_of(f_, std::array<Vec2, 2>{extents.min, extents.max});
    if (s.finite) span_all_ = s;
  }

 private:
  void head(Writer& w) {
    w.text(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 )");
    w.num(f_.W);
    w.ch(' ');
    w.num(f_.H);
    w.text(R"(" width="1600" height=")");
    w.text(fmt_real(1600 * f_.H / f_.W));
    // Glyphs with a record are drawn as their outlines.
    if (links_.value_or(!glyphs_.empty())) w.text(R"(" xmlns:xlink="http://www.w3.org/1999/xlink)");
    w.text(R"("><rect width="100%" height="100%" fill="white"/>)");
  }

  // Writes primitive `i` whole, or nothing (false, with the room it needs).
  bool prim(Writer& w, std::uint32_t i, std::size_t& need) {
    const render::DPrim& p = list_->prims[i];
    thread_local std::vector<Vec2> scratch;
    const std::span<const Vec2> v = list_->corners(p, scratch);
    // A glyph cut by a viewport edge is drawn whole inside the viewport's
    // clip; when the clip has no form its clipped triangles stand.
    const render::PlotText* g = p.kind == PrimKind::Triangles && !glyphs_.empty() ? glyphs_.at(i) : nullptr;
    GlyphDefs::Entry* entry = g != nullptr ? &defs_.entry(*g) : nullptr;
    const std::vector<Vec2>* cut = g != nullptr ? g->clip.get() : nullptr;
    // A coordinate that is not finite has no SVG form: the element would be
    // malformed, so the primitive is left out.
    Span s;
    std::size_t n = 0;
    switch (p.kind) {
      case PrimKind::Polyline:
        s = span_all_ ? *span_all_ : span_of(f_, v);
        need = kElementMax + v.size() * s.pair + kPairsSpill;
        break;
      case PrimKind::Triangles:
      case PrimKind::Mask:
      case PrimKind::Glyph:
        n = v.size() / 3 * 3;
        s = span_all_ ? *span_all_ : span_of(f_, v.first(n));
        need = kElementMax + n * (s.pair + 1);
        break;
      case PrimKind::Point:
        need = kElementMax + kPairMax;
        break;
      case PrimKind::XLine:
      case PrimKind::Ray:
        need = kElementMax + 2 * kPairMax;
        break;
    }
    need += clips_.bound(cut) + kElementMax;
    if (entry != nullptr) need += GlyphDefs::bound(*entry);
    if (!w.room(need)) return false;

    if (!clips_.enter(w, f_, cut)) {
      clips_.enter(w, f_, nullptr);
      g = nullptr;
    }
    const color::Rgb c = p.contrast ? color::Rgb{0, 0, 0} : p.rgb;
    switch (p.kind) {
      case PrimKind::Polyline:
        if (!s.finite) break;
        if (c != polyline_rgb_) {
          polyline_rgb_ = c;
          Writer at(polyline_head_.data() + kPolylineHead.size(), polyline_head_.data() + polyline_head_.size(), f_);
          at.colour(c);
        }
        w.block(polyline_head_, polyline_head_len_);
        w.pairs(v, s.pair);
        w.text(R"("/>)");
        break;
      case PrimKind::Triangles:
      case PrimKind::Mask:
      case PrimKind::Glyph: {
        if (g != nullptr && defs_.use(w, f_, *g, *entry, c)) break;
        if (!s.finite) break;
        w.text(R"(<path fill=")");
        w.colour(p.kind == PrimKind::Mask ? color::Rgb{255, 255, 255} : c);
        w.text(R"(" d=")");
        for (std::size_t k = 0; k < n; k += 3) {
          w.ch('M');
          w.pair(v[k], ' ');
          w.ch('L');
          w.pair(v[k + 1], ' ');
          w.ch('L');
          w.pair(v[k + 2], ' ');
          w.ch('Z');
        }
        w.text(R"("/>)");
        break;
      }
      case PrimKind::Point:
        if (v.empty() || !all_finite(f_, v.first(1))) break;
        w.text(R"(<circle cx=")");
        w.x(v[0].x);
        w.text(R"(" cy=")");
        w.y(v[0].y);
        w.text(circle_tail_);
        w.colour(c);
        w.text(R"("/>)");
        break;
      case PrimKind::XLine:
      case PrimKind::Ray: {
        if (v.size() < 2 || !all_finite(f_, v.first(2))) break;
        const Vec2 base = v[0];
        const Vec2 d = v[1];
        double L = 2 * (f_.W + f_.H);
        if (f_.windowed) L += (base - f_.centre).length();
        const Vec2 a = p.kind == PrimKind::XLine ? base - d * L : base;
        const Vec2 b = base + d * L;
        if (!all_finite(f_, std::array<Vec2, 2>{a, b})) break;
        w.text(R"(<line x1=")");
        w.x(a.x);
        w.text(R"(" y1=")");
        w.y(a.y);
        w.text(R"(" x2=")");
        w.x(b.x);
        w.text(R"(" y2=")");
        w.y(b.y);
        w.text(R"(" stroke=")");
        w.colour(c);
        w.text(line_tail_);
        break;
      }
    }
    return true;
  }

  const render::DisplayList* list_;
  const Frame& f_;
  GlyphIndex glyphs_;
  GlyphDefs defs_;
  ClipGroups clips_;
  // A polyline's text up to its points, in the colour of the polyline
  // before (only the colour changes from one to the next): it fits the
  // block, the line width taking kNumMax at most.
  static constexpr std::string_view kPolylineHead = R"(<polyline fill="none" stroke=")";
  static constexpr std::string_view kStrokeWidth = R"(" stroke-width=")";
  static constexpr std::string_view kPointsAfterWidth = R"(" stroke-linecap="round" stroke-linejoin="round" points=")";
  static_assert(kPolylineHead.size() + 7 + kStrokeWidth.size() + kNumMax + kPointsAfterWidth.size() <=
                Writer::kBlockBytes);
  static_assert(Writer::kBlockBytes <= kElementMax);
  std::array<char, Writer::kBlockBytes> polyline_head_{};
  std::size_t polyline_head_len_ = 0;
  color::Rgb polyline_rgb_{0, 0, 0};
  std::string circle_tail_;
  std::string line_tail_;
  bool head_done_ = false;
  std::size_t next_ = 0;
  std::optional<bool> links_;
  std::optional<Span> span_all_;
};

}  // namespace

// [SECTION] Writing a list

namespace {

// Writes the document through one buffer of modest size, filled and handed
// on again and again: a document of hundreds of megabytes never stands
// whole in memory, and only the buffer's few pages are ever touched fresh.
// An element larger than the buffer gets a larger one. `next` hands out the
// parts of a list written in parts after the first, null after the last.
template <class Next>
bool write_through(Document& doc, const Frame& f, const Sink& sink, Next&& next) {
  std::size_t room = kPieceBytes;
  auto buf = std::make_unique_for_overwrite<char[]>(room);
  for (;;) {
    Writer w(buf.get(), buf.get() + room, f);
    std::size_t need = 0;
    bool done = false;
    for (;;) {
      if (!doc.body(w, need)) break;
      if (const render::DisplayList* part = next()) {
        doc.next_part(*part);
        continue;
      }
      done = doc.tail(w, need);
      break;
    }
    const auto used = static_cast<std::size_t>(w.at() - buf.get());
    if (used > 0 && !sink(std::string_view(buf.get(), used))) return false;
    if (done) return true;
    if (need > room) {
      room = std::max(need, 2 * room);
      buf = std::make_unique_for_overwrite<char[]>(room);
    }
  }
}

}  // namespace

bool write_list(const render::DisplayList& list, const std::optional<geom::Bounds2>& window, const Sink& sink) {
  const Frame f = frame_of(list, window);
  Document doc(list, f);
  return write_through(doc, f, sink, [] { return nullptr; });
}

std::string write_list(const render::DisplayList& list, const std::optional<geom::Bounds2>& window) {
  const Frame f = frame_of(list, window);
  Document doc(list, f);
  // The estimate is generous and only reserved, not touched: pages never
  // written are never backed. A pass that runs out of room is given more
  // and carries on.
  std::string out;
  std::size_t want = doc.estimate();
  // What a pass throws (glyph outlines are looked up as they are met) is
  // thrown again after the pass, not out of the string's own writing.
  std::exception_ptr failed;
  for (bool done = false; !done;) {
    const std::size_t old = out.size();
    std::size_t need = 0;
    out.resize_and_overwrite(std::max(want, old + kElementMax), [&](char* buf, std::size_t n) {
      advise_huge_pages(buf + old, n - old);
      Writer w(buf + old, buf + n, f);
      try {
        done = doc.pass(w, need);
      } catch (...) {
        failed = std::current_exception();
        done = true;
      }
      return static_cast<std::size_t>(w.at() - buf);
    });
    want = 2 * out.capacity() + need;
  }
  if (failed) std::rethrow_exception(failed);
  return out;
}

namespace {

render::BuildOptions list_options() {
  render::BuildOptions o;
  o.array_budget = render::kExpandLimit;
  o.tolerance = 0.001;
  o.min_pattern = 0;
  o.point_height = 0;
  o.text = true;
  o.fill = true;
  o.lineweights = false;
  // Glyphs are written as outline paths, never as triangles.
  o.glyph_records = true;
  return o;
}

std::expected<render::DisplayList, IoError> list_of(const doc::Drawing& drawing, const doc::Space& space) {
  render::DisplayList list;
  render::build_space(list, drawing, space, list_options(), /*plot=*/false);
  if (auto ok = plotter::whole(list); !ok) return std::unexpected(ok.error());
  return list;
}

// [SECTION] Model space in parts

// Model-space entities one part of a list written in parts holds: few
// enough that a part's list (some hundreds of kilobytes) is still in the
// processor's cache when it is written.
constexpr std::uint64_t kPartEntities = 1024;

// A run of model-space entities in draw order and what the first walk
// learned of it: the list vertices and expansions of the runs before it.
// The vertices may be more than the runs stored (never fewer): see
// measure().
struct Part {
  doc::EntityStore::Iterator first;
  std::uint64_t entities = 0;
  std::uint64_t vertices_before = 0;
  std::uint64_t expanded_before = 0;
};

void clear_arrays(render::DisplayList& l) {
  l.prims.clear();
  l.points.clear();
  l.tri_points.clear();
  l.texts.clear();
  l.layer_ids.clear();
  l.pens.clear();
}

bool strictly_inside(const geom::Bounds2& in, const geom::Bounds2& box) {
  return in.min.x > box.min.x && in.min.y > box.min.y && in.max.x < box.max.x && in.max.y < box.max.y;
}

// The first walk over model space in parts into `b`, whose list keeps the
// extents, expansions and limits of the whole walk (its arrays are cleared
// part by part). Passing over, an entity whose reach lies strictly inside
// the extents so far cannot move them and is not drawn (its expansions
// counted as drawing it would count them; one that may leave glyph records
// only once some are counted: the head tells whether there are any), and
// a part's vertices are those its entities ask room for at most (a drawn
// one's asked, one passed over its reach's): while their sum stays within the
// budget no room is ever refused, in this walk or in one that draws
// everything, so the writing walk makes the very list either would. False
// when that does not hold (the sum passes the budget, or a limit cut the
// list short): only the walk that draws everything then tells.
bool measure(render::Builder& b, const doc::Drawing& drawing, std::uint64_t budget, bool pass_over,
             std::vector<Part>& parts) {
  const doc::EntityStore& store = *drawing.model;
  b.top_total = store.size();
  render::Ctx ctx = render::Ctx::top(drawing, 0);
  std::uint64_t vertices = 0;
  std::uint64_t asked = 0;  // passing over: by the part's entities so far
  const auto end_part = [&] {
    vertices = saturating_add(vertices, pass_over ? asked : b.list.points.size() + b.list.tri_points.size());
    asked = 0;
    clear_arrays(b.list);
    // The builder never lets the list pass its budget.
    b.vertex_budget = budget - std::min(vertices, budget);
  };
  const auto end = store.iter().end();
  for (auto it = store.iter().begin(); it != end; ++it) {
    if (parts.empty() || parts.back().entities == kPartEntities) {
      if (!parts.empty()) end_part();
      parts.push_back(Part{it, 0, vertices, b.list.expanded});
    }
    const doc::Entity& e = **it;
    ctx.owner = e.handle.value;
    ++parts.back().entities;
    if (!pass_over) {
      render::entity(b, ctx, e);
    } else if (const auto r = render::reach(b, ctx, e);
               r && (!r->glyph_records || b.glyph_records_seen > 0) && strictly_inside(r->box, b.list.extents)) {
      asked = saturating_add(asked, r->vertices);
      b.list.expanded = saturating_add(b.list.expanded, r->expanded);
    } else {
      const std::uint64_t before = b.list.vertex_count();
      b.room_asked = 0;
      render::entity(b, ctx, e);
      const std::uint64_t stored = b.list.vertex_count() - before;
      asked = saturating_add(asked, std::max(b.room_asked > before ? b.room_asked - before : 0, stored));
    }
    ++b.top_done;
  }
  if (!parts.empty()) end_part();
  return !pass_over || (!b.list.truncated && vertices <= budget);
}

// Model space written without its whole list standing in memory: the
// frame needs the extents of every vertex before the first number, so a
// first walk (measure()) learns them in parts of a thousand entities,
// drawing into the same arrays and keeping only the figures; a second walk
// makes the parts again, one at a time, each written as it is made.
// Keeping parts instead (even only those with shaped glyphs) costs more
// than making them again: a large plot's parts add up to hundreds of
// megabytes of fresh memory, and clearing those pages takes the kernel
// longer than the shaping. Each part is built by one builder going on from
// the walk before it, with the vertices and expansions of the parts before
// it counted against its limits, so the document is the very one the whole
// list writes; a list a limit cut short is refused after the first walk,
// before any piece.
std::expected<std::uint64_t, IoError> export_model_in_parts(const doc::Drawing& drawing,
                                                            const render::BuildOptions& options,
                                                            const std::optional<geom::Bounds2>& window,
                                                            const Sink& sink) {
  render::BuildOptions opts = render::with_point_view(drawing, doc::Space::model(), options);
  const doc::EntityStore& store = *drawing.model;
  opts.vertex_budget = render::vertex_budget_for(opts, store.size());
  const std::uint64_t budget = opts.vertex_budget;

  // The first walk needs no glyph records, only whether there are any.
  render::BuildOptions first_opts = opts;
  first_opts.count_glyph_records = true;
  std::vector<Part> parts;
  auto b = std::make_unique<render::Builder>(drawing, first_opts, /*plotting=*/false);
  if (!measure(*b, drawing, budget, /*pass_over=*/true, parts)) {
    parts.clear();
    b = std::make_unique<render::Builder>(drawing, first_opts, /*plotting=*/false);
    measure(*b, drawing, budget, /*pass_over=*/false, parts);
  }
  if (auto ok = plotter::whole(b->list); !ok) return std::unexpected(ok.error());

  const Frame f = frame_of(b->list, window);
  render::Ctx ctx = render::Ctx::top(drawing, 0);
  const render::DisplayList none;
  Document doc(none, f);
  doc.links(b->glyph_records_seen > 0);
  // The writing walk stores the very vertices the first walk framed.
  doc.vertices_within(b->list.extents);
  render::Builder again(drawing, opts, /*plotting=*/false);
  again.top_total = store.size();
  std::size_t next = 0;
  const auto next_part = [&]() -> const render::DisplayList* {
    if (next == parts.size()) return nullptr;
    const Part& p = parts[next++];
    clear_arrays(again.list);
    again.list.expanded = p.expanded_before;
    again.vertex_budget = budget - std::min(p.vertices_before, budget);
    auto it = p.first;
    for (std::uint64_t k = 0; k < p.entities; ++k, ++it) {
      const doc::Entity& e = **it;
      ctx.owner = e.handle.value;
      render::entity(again, ctx, e);
      ++again.top_done;
    }
    return &again.list;
  };
  std::uint64_t bytes = 0;
  const bool written = write_through(doc, f,
                                     [&](std::string_view piece) {
                                       bytes += piece.size();
                                       return sink(piece);
                                     },
                                     next_part);
  if (!written) return std::unexpected(IoError::message("the SVG document could not be written"));
  return bytes;
}

}  // namespace

// [SECTION] Export

std::expected<std::uint64_t, IoError> export_window(const doc::Drawing& drawing, const doc::Space& space,
                                                   const std::optional<geom::Bounds2>& window, const Sink& sink) {
  if (space.is_model()) return export_model_in_parts(drawing, list_options(), window, sink);
  const auto list = list_of(drawing, space);
  if (!list) return std::unexpected(list.error());
  std::uint64_t bytes = 0;
  const bool written = write_list(*list, window, [&](std::string_view piece) {
    bytes += piece.size();
    return sink(piece);
  });
  if (!written) return std::unexpected(IoError::message("the SVG document could not be written"));
  return bytes;
}

std::expected<std::string, IoError> export_window(const doc::Drawing& drawing, const doc::Space& space,
                                                 const std::optional<geom::Bounds2>& window) {
  const auto list = list_of(drawing, space);
  if (!list) return std::unexpected(list.error());
  return write_list(*list, window);
}

}  // namespace kavrel::io::svg
