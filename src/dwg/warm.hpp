// The converter kept warm: one process per program run that has compiled the
// converter's WebAssembly module and converts one drawing at a time, each in
// a worker of its own that ends with the conversion (converter/dwg2dxf.mjs
// --serve). Starting Node.js and compiling the module is most of a cold
// conversion's time; here it is paid once, ahead of the first open.
//
// Each conversion keeps the bounds of a cold one: the server runs in its own
// process group with the converter's memory limit, in a private folder with
// the converter's environment; a conversion that passes its time limit or
// its output cap, or is cancelled, or whose server dies, kills the whole
// group and removes its folder; the next conversion starts a fresh server.
#pragma once

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "dwg/capped_writer.hpp"
#include "dwg/child.hpp"
#include "dwg/converter.hpp"

namespace kavrel::dwg {

// Starts the warm converter of `converter` (its serve_argv) unless it runs
// already; returns at once (the module compiles in the server meanwhile).
// Nothing happens for a converter without serve_argv or that is not there.
void warm_up(const Converter& converter);

// Waits until the warm converter of `converter` has its module compiled and
// a worker ready, for at most `timeout`; false when it did not get there (or
// there is none).
bool wait_warm(const Converter& converter, std::chrono::milliseconds timeout);

// Runs one conversion (the files named as the converter's three arguments)
// in the warm converter, starting it when needed: the outcome as run_child
// gives it. None when the warm converter cannot take it now (another
// conversion holds it, it could not be started, or `converter` has no
// serve_argv): the caller runs a cold converter instead.
[[nodiscard]] std::optional<std::expected<ChildOutcome, int>> run_warm(const Converter& converter,
                                                                       const std::filesystem::path& input,
                                                                       const std::filesystem::path& header,
                                                                       const std::filesystem::path& records,
                                                                       CappedWriter& out,
                                                                       const std::atomic<bool>* cancel = nullptr);

// Ends the warm converter (its whole process group), if one runs.
void stop_warm();

}  // namespace kavrel::dwg
