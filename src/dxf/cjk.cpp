// The four double-byte code pages, decoded by ICU and brought in line with
// the web's encoding standard where ICU's tables differ from it:
// - Shift_JIS uses ICU's Windows table (ibm-943_P15A-2003, which is what the
//   standard's Shift_JIS is); a lone 0x80 is U+0080 in the standard, and every
//   byte below 0x80 is itself (ICU's table swaps the controls 1A, 1C and 7F);
// - GBK is the standard's gb18030 decoder: ICU's gb18030 plus the single
//   byte 0x80 as U+20AC, with the 18 two-byte codes that the 2022 revision
//   moved from private use to their real characters corrected;
// - EUC-KR is the standard's Unified Hangul Code (ICU's windows-949) without
//   ICU's private-use extras (user rows, 0x80, 0xFF), which are errors there;
// - Big5 is the standard's HKSCS-based table: ICU's Big5-HKSCS:2008, whose
//   four private-use code points for composed letters become the standard's
//   pairs, and whose other private-use code points are errors there.
// In all four, a well-formed pair that has no character gives U+FFFD and, when
// its second byte is ASCII, that byte read again as itself.
#include "dxf/cjk.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/utf8.hpp"

namespace kavrel::dxf::detail {

namespace {

const char* icu_name(Encoding e) {
  switch (e) {
    case Encoding::ShiftJis:
      return "ibm-943_P15A-2003";
    case Encoding::Gbk:
      return "gb18030";
    case Encoding::Big5:
      return "ibm-1375_P100-2008";
    case Encoding::EucKr:
      return "windows-949-2000";
    default:
      return nullptr;
  }
}

std::size_t slot(Encoding e) {
  switch (e) {
    case Encoding::ShiftJis:
      return 0;
    case Encoding::Gbk:
      return 1;
    case Encoding::Big5:
      return 2;
    default:
      return 3;
  }
}

// Converters are not thread-safe: each thread opens its own, once.
struct ConverterCache {
  std::array<UConverter*, 4> open{};
  ~ConverterCache() {
    for (UConverter* c : open) {
      if (c) ucnv_close(c);
    }
  }
};

struct CallbackContext {
  Encoding encoding;
};

// Substitutes U+FFFD for each malformed or unmapped sequence, and the
// standard's reading of a lone 0x80 where it has one. ICU consumes both bytes
// of an unmapped pair; the standard reads an ASCII second byte again.
void substitute(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* ctx = static_cast<const CallbackContext*>(context);
  std::array<UChar, 2> c{0xFFFD, 0};
  int32_t n = 1;
  if (length == 1 && static_cast<unsigned char>(units[0]) == 0x80) {
    if (ctx->encoding == Encoding::Gbk) c[0] = 0x20AC;
    if (ctx->encoding == Encoding::ShiftJis) c[0] = 0x0080;
  }
  if (length == 2 && static_cast<unsigned char>(units[1]) < 0x80) {
    c[1] = static_cast<unsigned char>(units[1]);
    n = 2;
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, c.data(), n, 0, err);
}

UConverter* converter(Encoding e) {
  thread_local ConverterCache cache;
  UConverter*& c = cache.open[slot(e)];
  if (!c) {
    UErrorCode err = U_ZERO_ERROR;
    c = ucnv_open(icu_name(e), &err);
    if (U_FAILURE(err)) c = nullptr;
  }
  if (c) ucnv_reset(c);
  return c;
}

bool is_private_use(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The 2022 revision of GB18030 gave these two-byte codes (A6D9..A6F3 and
// FE59..FEA0) their real characters; ICU 72 still reads them as the 2005
// private-use code points. Sorted by the private-use code point.
constexpr std::array<std::pair<char32_t, char32_t>, 18> kGb2022 = {{
    {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13}, {0xE791, 0xFE14},
    {0xE792, 0xFE15}, {0xE793, 0xFE16}, {0xE794, 0xFE17}, {0xE795, 0xFE18}, {0xE796, 0xFE19},
    {0xE81E, 0x9FB4}, {0xE826, 0x9FB5}, {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7}, {0xE832, 0x9FB8},
    {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE864, 0x9FBB},
}};

char32_t gb_2022(char32_t c) {
  const auto* it = std::lower_bound(kGb2022.begin(), kGb2022.end(), c,
                                    [](const auto& entry, char32_t key) { return entry.first < key; });
  return it != kGb2022.end() && it->first == c ? it->second : c;
}

// The bytes of the sequence that produced an output character: where it
// starts in the input (nothing when ICU did not say).
struct Source {
  std::string_view bytes;
  std::optional<std::size_t> at;

  unsigned char byte(std::size_t i) const { return static_cast<unsigned char>(bytes[*at + i]); }
  bool has(std::size_t n) const { return at && *at + n <= bytes.size(); }
};

// Appends one decoded code point with the standard's corrections; false when
// the standard has no character for it (strict decoding fails there).
bool append_corrected(std::string& out, char32_t c, Encoding e, const Source& src) {
  if (e == Encoding::ShiftJis && src.has(1) && src.byte(0) < 0x80) {
    out.push_back(static_cast<char>(src.byte(0)));
    return true;
  }
  if (e == Encoding::Gbk) c = gb_2022(c);
  if (e == Encoding::Big5) {
    switch (c) {
      case 0xF325:
        out += "\u00CA\u0304";
        return true;
      case 0xF327:
        out += "\u00CA\u030C";
        return true;
      case 0xF344:
        out += "\u00EA\u0304";
        return true;
      case 0xF346:
        out += "\u00EA\u030C";
        return true;
      default:
        break;
    }
  }
  if ((e == Encoding::Big5 || e == Encoding::EucKr) && (is_private_use(c) || (c >= 0x80 && c <= 0x9F))) {
    utf8_append(out, kReplacementChar);
    // A pair with no character: an ASCII second byte is read again.
    if (src.has(2) && src.byte(0) >= 0x81 && src.byte(0) <= 0xFE && src.byte(1) < 0x80) {
      out.push_back(static_cast<char>(src.byte(1)));
    }
    return false;
  }
  utf8_append(out, c);
  return true;
}

// Converts with the given callback; nothing when ICU fails or (strict) when
// any sequence is malformed.
std::optional<std::string> run(std::string_view bytes, Encoding e, bool strict) {
  UConverter* conv = converter(e);
  if (!conv) return std::nullopt;
  CallbackContext ctx{e};
  UErrorCode err = U_ZERO_ERROR;
  if (strict) {
    ucnv_setToUCallBack(conv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
  } else {
    ucnv_setToUCallBack(conv, substitute, &ctx, nullptr, nullptr, &err);
  }
  if (U_FAILURE(err)) return std::nullopt;

  std::string out;
  out.reserve(bytes.size() * 3 / 2 + 4);
  const char* src = bytes.data();
  const char* const src_end = bytes.data() + bytes.size();
  std::array<UChar, 1024> buf;
  std::array<int32_t, 1024> offsets;  // where each output unit's sequence starts, from src at the call
  bool ok = true;
  UChar pending_high = 0;  // a high surrogate split across two chunks
  Source pending_src{bytes, std::nullopt};
  for (;;) {
    UChar* dst = buf.data();
    const auto base = static_cast<std::size_t>(src - bytes.data());
    err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &dst, buf.data() + buf.size(), &src, src_end, offsets.data(), /*flush=*/true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
    const int32_t n = static_cast<int32_t>(dst - buf.data());
    const auto source = [&](int32_t k) {
      const int32_t off = offsets[static_cast<std::size_t>(k)];
      return Source{bytes, off < 0 ? std::nullopt : std::optional<std::size_t>(base + static_cast<std::size_t>(off))};
    };
    int32_t i = 0;
    if (pending_high && n > 0) {
      const UChar low = buf[0];
      if (U16_IS_TRAIL(low)) {
        ok &= append_corrected(out, U16_GET_SUPPLEMENTARY(pending_high, low), e, pending_src);
        i = 1;
      } else {
        ok &= append_corrected(out, kReplacementChar, e, pending_src);
      }
      pending_high = 0;
    }
    while (i < n) {
      const UChar u = buf[static_cast<std::size_t>(i)];
      const Source at = source(i);
      if (U16_IS_LEAD(u) && i + 1 == n && err == U_BUFFER_OVERFLOW_ERROR) {
        pending_high = u;
        pending_src = at;
        ++i;
        break;
      }
      UChar32 c;
      U16_NEXT(buf.data(), i, n, c);
      ok &= append_corrected(out, static_cast<char32_t>(c), e, at);
    }
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
  }
  if (pending_high) ok &= append_corrected(out, kReplacementChar, e, pending_src);
  if (strict && !ok) return std::nullopt;
  return out;
}

}  // namespace

std::string decode_cjk(std::string_view bytes, Encoding e) {
  if (auto s = run(bytes, e, /*strict=*/false)) return std::move(*s);
  // ICU without the converter: nothing can be read, everything is a bad byte.
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      utf8_append(out, kReplacementChar);
    }
  }
  return out;
}

std::optional<std::string> decode_cjk_strict(std::string_view bytes, Encoding e) {
  return run(bytes, e, /*strict=*/true);
}

}  // namespace kavrel::dxf::detail
