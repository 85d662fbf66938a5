// The Quick Select dialog: a selection built from a filter (scope, object
// type, one property compared with a value, how it combines with the
// current selection). The engine lists what is present ("qselect.info") and
// does the matching ("qselect"); the dialog keeps the choices between
// openings and sends the filter on OK.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "doc/handle.hpp"

namespace kavrel::ui {
class CadApp;
}

namespace kavrel::ui::quick {

// What the info in the cache was asked for: which document at which
// revision (a drawing's address can be reused by the next one), the scope
// with the selection it covered, and the object type.
struct QsInfoKey {
  std::optional<std::pair<std::uint64_t, std::uint64_t>> document;  // uid, revision
  bool apply_to_selection = false;
  std::vector<doc::Handle> selection;  // only when applying to the selection
  std::string object_type;
  friend bool operator==(const QsInfoKey&, const QsInfoKey&) = default;
};

struct QsInfoCache {
  QsInfoKey key;
  JsonValue reply;  // null after a failed request
};

struct QsState {
  std::string object_type = "Multiple";
  std::string property = "color";
  std::string op = "=";  // the filter's operator
  std::string value;
  bool apply_to_selection = false;
  bool exclude = false;
  bool append = false;
  std::optional<QsInfoCache> info_cache;
};
inline constexpr std::string_view kQsStateKey = "qselect_state";

struct QsType {
  std::string type;
  std::uint64_t count = 0;
};
// The reply's object types and property keys, ill-formed entries skipped.
std::vector<QsType> info_types(const JsonValue& reply);
std::vector<std::string> info_properties(const JsonValue& reply);

// "plotStyle" -> "Plot Style": the first character upper-cased, a space
// before every later upper-case letter.
std::string pretty(std::string_view key);

// The parameters of "qselect.info" and of "qselect" for a state.
JsonValue info_params(const QsState& state);
JsonValue qselect_params(const QsState& state);

// One frame of the dialog; clears `open` when it closes.
void qselect_dialog(CadApp& app, bool& open);

}  // namespace kavrel::ui::quick
