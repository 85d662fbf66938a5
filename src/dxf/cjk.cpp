// The four double-byte code pages, decoded by ICU and brought in line with
// the web's encoding standard where ICU's tables differ from it:
// - Shift_JIS uses ICU's Windows table (ibm-943_P15A-2003, which is what the
//   standard's Shift_JIS is); a lone 0x80 is U+0080 in the standard;
// - GBK is the standard's gb18030 decoder: ICU's gb18030 plus the single
//   byte 0x80 as U+20AC;
// - EUC-KR is the standard's Unified Hangul Code (ICU's windows-949) without
//   ICU's private-use extras (user rows, 0x80, 0xFF), which are errors there;
// - Big5 is the standard's HKSCS-based table: ICU's Big5-HKSCS:2008, whose
//   four private-use code points for composed letters become the standard's
//   pairs, and whose other private-use code points are errors there.
// Known remaining difference: ICU 72 predates the 2022 revision of GB18030,
// so about 18 GBK code points decode to private-use characters where the
// current standard gives the new assignments.
#include "dxf/cjk.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utf16.h>

#include <array>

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
// standard's reading of a lone 0x80 where it has one.
void substitute(const void* context, UConverterToUnicodeArgs* args, const char* units, int32_t length,
                UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  const auto* ctx = static_cast<const CallbackContext*>(context);
  UChar c = 0xFFFD;
  if (length == 1 && static_cast<unsigned char>(units[0]) == 0x80) {
    if (ctx->encoding == Encoding::Gbk) c = 0x20AC;
    if (ctx->encoding == Encoding::ShiftJis) c = 0x0080;
  }
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &c, 1, 0, err);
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

// Appends one decoded code point with the standard's corrections; false when
// the standard has no character for it (strict decoding fails there).
bool append_corrected(std::string& out, char32_t c, Encoding e) {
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
  bool ok = true;
  UChar pending_high = 0;  // a high surrogate split across two chunks
  for (;;) {
    UChar* dst = buf.data();
    err = U_ZERO_ERROR;
    ucnv_toUnicode(conv, &dst, buf.data() + buf.size(), &src, src_end, nullptr, /*flush=*/true, &err);
    if (err != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(err)) return std::nullopt;
    const int32_t n = static_cast<int32_t>(dst - buf.data());
    int32_t i = 0;
    if (pending_high && n > 0) {
      const UChar low = buf[0];
      if (U16_IS_TRAIL(low)) {
        ok &= append_corrected(out, U16_GET_SUPPLEMENTARY(pending_high, low), e);
        i = 1;
      } else {
        ok &= append_corrected(out, kReplacementChar, e);
      }
      pending_high = 0;
    }
    while (i < n) {
      const UChar u = buf[static_cast<std::size_t>(i)];
      if (U16_IS_LEAD(u) && i + 1 == n && err == U_BUFFER_OVERFLOW_ERROR) {
        pending_high = u;
        ++i;
        break;
      }
      UChar32 c;
      U16_NEXT(buf.data(), i, n, c);
      ok &= append_corrected(out, static_cast<char32_t>(c), e);
    }
    if (err != U_BUFFER_OVERFLOW_ERROR) break;
  }
  if (pending_high) ok &= append_corrected(out, kReplacementChar, e);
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
