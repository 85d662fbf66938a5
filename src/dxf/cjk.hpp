// Double-byte Asian code pages through ICU (kept out of every public header).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dxf/codepage.hpp"

namespace kavrel::dxf::detail {

// Shift_JIS, GBK, Big5 or EUC-KR; malformed sequences become U+FFFD.
std::string decode_cjk(std::string_view bytes, Encoding e);
// The same without replacement: nothing when any sequence is malformed.
std::optional<std::string> decode_cjk_strict(std::string_view bytes, Encoding e);

}  // namespace kavrel::dxf::detail
