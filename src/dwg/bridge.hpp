// The DWG bridge: DWG bytes become ASCII DXF text through a converter run as
// a separate process, under caps on input, output, time and memory, with the
// corrections of corrections.hpp applied and the header variables the
// converter's text may lack added; and the answer to a
// request to write DWG, which this build cannot do.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dwg/capped_writer.hpp"
#include "dwg/converter.hpp"

namespace kavrel::dwg {

// A size in messages: units of 1,048,576 bytes with " MB", one decimal below
// 100 and none from 100 on (52,428,800 bytes -> "50.0 MB", 600,000,000 ->
// "572 MB").
std::string size_text(std::uint64_t bytes);

// ASCII DXF text converted from the DWG bytes by the installed converter, or
// the message the user sees. The input cap is tested before anything else;
// the output is read into a CappedWriter of max_output bytes, then corrected
// for the DWG file's version and given the missing header variables.
[[nodiscard]] std::expected<std::string, std::string> dwg_to_dxf_with(std::string_view dwg, std::uint64_t max_input,
                                                                      std::uint64_t max_output);
// The same through the given converter (tests give a stand-in).
[[nodiscard]] std::expected<std::string, std::string> dwg_to_dxf_with(std::string_view dwg, std::uint64_t max_input,
                                                                      std::uint64_t max_output,
                                                                      const Converter& converter);

// Converted text with what the conversion left out on the way: one line per
// kind of damaged record (damaged.hpp), for the drawing's read notes.
struct Converted {
  std::string text;
  std::vector<std::string> notes;
};
// dwg_to_dxf_with with its notes; `cancel` (when given) is polled while the
// converter runs, and once set the converter's whole process group is killed
// and the conversion ends with kCancelled.
[[nodiscard]] std::expected<Converted, std::string> convert_dwg(std::string_view dwg, std::uint64_t max_input,
                                                                std::uint64_t max_output, const Converter& converter,
                                                                const std::atomic<bool>* cancel = nullptr);
// The message of a conversion the user cancelled.
inline constexpr std::string_view kCancelled = "DWG: opening was cancelled";

// The years of the DWG versions this build writes; empty: the converter reads
// DWG but no component here writes it.
std::span<const std::string_view> written_versions() noexcept;

// DWG bytes of the version named by `version` (a version string such as
// "AC1018"; blanks around it and lower case are accepted), or the message.
[[nodiscard]] std::expected<std::string, std::string> dxf_to_dwg_as(std::string_view dxf, std::string_view version);
// The conversion proper, for a version string already validated.
[[nodiscard]] std::expected<std::string, std::string> convert(std::string_view dxf, std::string_view version);
// The message for a version that cannot be written.
std::string unsupported(std::string_view version);

}  // namespace kavrel::dwg
