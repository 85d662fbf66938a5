// PUBLISH: every sheet plotted on its own with its own page setup, by running
// the plot command once per sheet. File names come from the caller's base
// name and the sheet's name, with the extension of the sheet's output; they
// are all worked out, and checked to differ, before the first file is written.
#include <algorithm>
#include <filesystem>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/unicode.hpp"
#include "base/utf8.hpp"
#include "commands/exchange/exchange.hpp"
#include "commands/layout/layout.hpp"
#include "commands/plotters/plotters.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::exchange {

namespace {

// Resolves the requested sheets to names, settles a target for each, and then plots them one at a
// time through the session's plot command, gathering the replies into one result. The caller's
// path gives the folder and stem, the sheet name is reduced to characters fit for a file name, and
// the sheet's plot options give the extension. The list of targets runs parallel to the list of
// sheets, so one index serves both. A plot that fails stops the run, with the earlier sheets
// already plotted.
constexpr std::string_view kPublishId = "publish";

// Missing `layouts`, or parameters that are not an object, selects the default set of sheets.
// Names match without regard to ASCII case, and the spelling returned is the drawing's own. Order
// and duplicates are kept, so ["model", "MODEL"] gives two entries `Model`.
std::expected<std::vector<std::string>, EngineError> publish_sheets(const doc::Drawing& d, const JsonValue& params) {
  const JsonValue* l = params.if_object() != nullptr ? params.find("layouts") : nullptr;
  if (l == nullptr) return layout::all_sheet_names(d);
  const EngineError bad_list = commands::bad(kPublishId, "`layouts` must be a list of layout names");
  const JsonArray* a = l->if_array();
  if (a == nullptr) return std::unexpected(bad_list);
  std::vector<std::string> out;
  for (const JsonValue& v : *a) {
    const std::string* s = v.if_string();
    if (s == nullptr) return std::unexpected(bad_list);
    // Model space is settled before the search through `d.layouts`, so the word never ends in the
    // no-layout error.
    if (ascii_iequals(*s, "model")) {
      out.emplace_back("Model");
      continue;
    }
    const auto it = std::find_if(d.layouts->begin(), d.layouts->end(),
                                 [&](const doc::Layout& x) { return ascii_iequals(x.name, *s); });
    if (it == d.layouts->end()) return std::unexpected(commands::bad(kPublishId, "no layout `" + *s + "`"));
    out.push_back(it->name);
  }
  return out;
}

// The stem of the last component: without the text from its last dot on,
// except a name whose only dot leads; "Drawing" when nothing is left.
std::string base_name_of(const std::filesystem::path& path) {
  // "plan.v2.pdf" gives "plan.v2" and ".pdf" stays ".pdf"; "out/" has an empty last component and
  // gives "Drawing".
  const std::string last = path.filename().string();
  if (last.empty() || last == "." || last == "..") return "Drawing";
  const std::size_t dot = last.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? last : last.substr(0, dot);
  return stem.empty() ? "Drawing" : stem;
}

// The output a sheet's plot makes: its page setup's device decides.
std::string sheet_output(const Session& session, const std::string& sheet) {
  // Only the extension is wanted here, so options that cannot be worked out do not stop
  // publishing; the name then takes pdf.
  auto options = plotters::plot_options(session, JsonValue(JsonObject{{"layout", sheet}}), "plot");
  if (!options) return "pdf";
  const auto out = commands::str_param(*options, "output");
  return output_extension(out.value_or("pdf"));
}

}  // namespace

// Path separators cannot enter the file name, as "A/B:1" becomes "A_B_1". Different sheets can
// therefore meet in one name, "A/B" and "A:B" both giving "A_B", which is why run_publish compares
// the finished targets.
std::string file_part(std::string_view sheet) {
  std::string out;
  // utf8_next moves `pos` on, so the loop has no step of its own; `at` keeps the start, and a
  // multi-byte character is copied whole.
  for (std::size_t pos = 0; pos < sheet.size();) {
    const std::size_t at = pos;
    const std::optional<char32_t> c = utf8_next(sheet, pos);
    if (c && (is_alphanumeric(*c) || *c == ' ' || *c == '-' || *c == '.' || *c == '_')) {
      out.append(sheet.substr(at, pos - at));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

// The text goes through the enum and back, so the extension is a name that json_name gives, never
// the raw input; an unknown output ends as Pdf.
std::string output_extension(std::string_view output) {
  const auto kind = doc::parse_plot_output(output);
  return std::string(doc::json_name(kind.value_or(doc::PlotOutput::Pdf)));
}

std::expected<JsonValue, EngineError> run_publish(Session& session, const JsonValue& params) {
  // The drawing is read only to resolve the sheets. They come back as copied names, so the plot
  // calls below do not rely on this pointer.
  const doc::Drawing* d = session.drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  auto sheets = publish_sheets(*d, params);
  if (!sheets) return std::unexpected(sheets.error());
  // An empty `layouts` list arrives here, since publish_sheets passes it on as it is.
  if (sheets->empty()) return std::unexpected(commands::bad(kPublishId, "there are no sheets to publish"));
  if (sheets->size() > layout::kMaxPlotSheets) {
    return std::unexpected(commands::bad(
        kPublishId, "at most " + std::to_string(layout::kMaxPlotSheets) + " sheets can be published at once"));
  }
  const auto path = commands::str_param(params, "path");
  std::vector<std::string> targets;
  if (path) {
    const std::filesystem::path given{std::string(*path)};
    const std::string base = base_name_of(given);
    // A path that ends in a separator is the folder itself: with sheet A1 and pdf output, "out/"
    // leads to "out/Drawing-A1.pdf" and "out/set.pdf" to "out/set-A1.pdf".
    const std::filesystem::path folder = given.has_filename() ? given.parent_path() : given;
    for (const std::string& sheet : *sheets) {
      const std::string file = base + "-" + file_part(sheet) + "." + sheet_output(session, sheet);
      std::string target = (folder / file).string();
      // Two different sheets must never overwrite one another's file.
      for (std::size_t i = 0; i < targets.size(); ++i) {
        // ASCII case is ignored because on some file systems "A1.pdf" and "a1.pdf" are one file.
        // The same sheet listed twice is let through and gets the same target twice.
        if ((*sheets)[i] != sheet && ascii_iequals(targets[i], target)) {
          return std::unexpected(commands::bad(kPublishId, "sheets `" + (*sheets)[i] + "` and `" + sheet +
                                                          "` would both be written to `" + target + "`"));
        }
      }
      targets.push_back(std::move(target));
    }
  }
  JsonArray out;
  std::string written;
  for (std::size_t i = 0; i < sheets->size(); ++i) {
    const std::string& sheet = (*sheets)[i];
    JsonObject request{{"layout", sheet}};
    if (path) request.set("path", JsonValue(targets[i]));
    auto r = session.execute("plot", JsonValue(std::move(request)));
    if (!r) return std::unexpected(commands::bad(kPublishId, sheet + ": " + r.error().display()));
    // The label ties a reply to its sheet; a reply that is not an object is passed on without one.
    if (JsonObject* o = r->if_object()) o->set("layout", JsonValue(sheet));
    if (path) {
      if (!written.empty()) written += ", ";
      written += targets[i];
    }
    out.push_back(std::move(*r));
  }
  // Taken before `out` is moved into the result below.
  const std::string count = std::to_string(out.size());
  JsonObject result;
  result.set("message", JsonValue(path ? "Published " + count + " sheet(s): " + written
                                       : "Published " + count + " sheet(s)"));
  result.set("sheets", JsonValue(std::move(out)));
  return JsonValue(std::move(result));
}

}  // namespace kavrel::commands::exchange
