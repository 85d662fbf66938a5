// The scripted forms of U, UNDO, REDO and MREDO on top of the document's
// undo history: counts, marks, Back, groups, Auto and the control modes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "commands/edit/edit.hpp"
#include "engine/session.hpp"

namespace kavrel::commands::edit {

namespace {

using RunResult = std::expected<JsonValue, EngineError>;

// Applies only to counts that pass through step_count. Back runs until its target depth, and MREDO
// with all uses the length of the redo list, so both may go further.
constexpr std::uint32_t kMaxCount = 1000;

enum class UndoMode : std::uint8_t { Count, Mark, Back, Begin, End, Auto, Control };

// The names are used in the "needs UNDO Control All" message. The switch has no default, so a new
// mode needs its own case or it reaches std::unreachable, which is undefined behaviour.
std::string_view mode_name(UndoMode m) {
  switch (m) {
    case UndoMode::Count:
      return "Count";
    case UndoMode::Mark:
      return "Mark";
    case UndoMode::Back:
      return "Back";
    case UndoMode::Begin:
      return "Begin";
    case UndoMode::End:
      return "End";
    case UndoMode::Auto:
      return "Auto";
    case UndoMode::Control:
      return "Control";
  }
  std::unreachable();
}

std::expected<UndoMode, EngineError> read_mode(const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("mode") : nullptr;
  // A missing or null mode means a plain count, which lets run_u pass an empty object and {count:
  // 3} work without naming a mode.
  if (v == nullptr || v->is_null()) return UndoMode::Count;
  const auto bad_mode = [] { return bad("undo", "mode: count, mark, back, begin, end, auto or control"); };
  const auto text = v->as_string();
  if (!text) return std::unexpected(bad_mode());
  // White space and case are ignored, so " Mark " is read as mark. "group" in the table is a
  // second word for begin, though the error text does not list it.
  const std::string m = ascii_lowercase(trim_white_space(*text));
  static constexpr std::array<std::pair<std::string_view, UndoMode>, 9> kModes{{{"", UndoMode::Count},
                                                                                {"count", UndoMode::Count},
                                                                                {"mark", UndoMode::Mark},
                                                                                {"back", UndoMode::Back},
                                                                                {"begin", UndoMode::Begin},
                                                                                {"group", UndoMode::Begin},
                                                                                {"end", UndoMode::End},
                                                                                {"auto", UndoMode::Auto},
                                                                                {"control", UndoMode::Control}}};
  for (const auto& [name, mode] : kModes) {
    if (m == name) return mode;
  }
  return std::unexpected(bad_mode());
}

std::string join(const std::vector<std::string>& labels) {
  std::string out;
  for (const auto& l : labels) {
    // The separator depends on the text so far, not on the position: "LINE" and "MOVE" give "LINE,
    // MOVE".
    if (!out.empty()) out += ", ";
    out += l;
  }
  return out;
}

JsonArray label_array(const std::vector<std::string>& labels) {
  JsonArray a;
  for (const auto& l : labels) a.emplace_back(l);
  return a;
}

// The common reply of the modes that change settings or marks: the message, the number of usable
// marks and the control bits. It reads the state afresh through the session, so callers make their
// changes first.
RunResult undo_state(const Session& session, std::string message) {
  const DocState* d = session.state();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  const std::uint32_t depth = d->depth();
  // Marks above the depth are left out of the number but not removed; only back_undo erases them.
  // With depth 4 and marks 2, 4 and 7 the reply says 2.
  const auto marks = std::ranges::count_if(d->undo_ctl.marks, [depth](std::uint32_t m) { return m <= depth; });
  JsonObject o;
  o.set("marks", JsonValue(static_cast<std::uint64_t>(marks)));
  o.set("message", JsonValue(std::move(message)));
  o.set("undoctl", JsonValue(d->undo_ctl.bits()));
  return JsonValue(std::move(o));
}

EngineError undo_off() {
  return EngineError::message("Undo is turned off (UNDO Control None); UNDO Control All turns it on.");
}

// Called at the start of both run_undo and redo_steps, so a command in progress is cancelled
// before the history moves.
void cancel_running(Session& session) {
  if (session.running) session.cancel();
}

// Undoes until `more` says stop or the history is empty; the labels in the
// order undone.
template <class More>
std::expected<std::vector<std::string>, EngineError> undo_while(Session& session, More more) {
  std::vector<std::string> labels;
  // `more` is given the number of steps undone so far. count_undo compares it with its limit,
  // while back_undo ignores it and looks at the depth.
  while (more(labels.size())) {
    auto r = session.undo();
    // An error drops the labels gathered so far, but the steps already undone stay undone.
    if (!r) return std::unexpected(r.error());
    // An empty optional inside a successful result means there was nothing left to undo, which is
    // a normal end and not an error.
    if (!*r) break;
    labels.push_back(std::move(**r));
  }
  return labels;
}

RunResult count_undo(Session& session, DocState& d, const JsonValue& params) {
  // Checked before the open group is ended, so a refused undo leaves the group as it was.
  if (d.undo_ctl.control == UndoControl::None) return std::unexpected(undo_off());
  const std::uint32_t count = step_count(params);
  (void)d.end_undo_group();
  // Asking for more than there is does not fail: a count of 5 with two steps left returns two
  // labels. Only when not even one step was undone does the message say everything has been
  // undone, and that reply has no "undone" list.
  auto labels = undo_while(session, [count](std::size_t done) { return done < count; });
  if (!labels) return std::unexpected(labels.error());
  JsonObject o;
  if (labels->empty()) {
    o.set("message", JsonValue("Everything has been undone"));
    return JsonValue(std::move(o));
  }
  o.set("message", JsonValue(join(*labels)));
  o.set("undone", JsonValue(label_array(*labels)));
  return JsonValue(std::move(o));
}

RunResult back_undo(Session& session, DocState& d, const JsonValue& params) {
  const std::optional<bool> confirm = on_param(params, "confirm");
  (void)d.end_undo_group();
  const std::uint32_t depth = d.depth();
  // Marks above the depth belong to steps already undone and would give a target that cannot be
  // reached by undoing. Removing them first makes back() the latest usable mark.
  std::erase_if(d.undo_ctl.marks, [depth](std::uint32_t m) { return m > depth; });
  std::uint32_t target = 0;
  if (!d.undo_ctl.marks.empty()) {
    // The mark is used up before any step is undone, so the next Back goes to the one before. With
    // depth 6 and marks 2, 5 and 9, the 9 is erased, 5 becomes the target and 2 remains.
    target = d.undo_ctl.marks.back();
    d.undo_ctl.marks.pop_back();
  } else if (confirm == false) {
    // Reached only without a usable mark and with an explicit no. A missing or unreadable confirm
    // does not equal false, so a scripted Back then goes on to depth 0. Any open group has already
    // been ended by this point.
    return undo_state(session, "Nothing undone");
  }
  // The document stays where it is while undo swaps its drawings, so the
  // depth is read through the session each time.
  auto labels = undo_while(session, [&session, target](std::size_t) {
    const DocState* s = session.state();
    // Compares depths instead of counting steps, so the loop stops as soon as the history is at or
    // below the mark, and also if the session no longer has a state.
    return s != nullptr && s->depth() > target;
  });
  if (!labels) return std::unexpected(labels.error());
  std::string message = join(*labels);
  // With no labels the document was already at the target. A target of 0 covers both having no
  // mark and a mark set at the very start, and the two share one message.
  if (labels->empty()) message = target > 0 ? "Back at the mark" : "Everything has been undone";
  auto report = undo_state(session, std::move(message));
  if (!report) return report;
  // undo_state returns an object whenever it succeeds, so if_object can be dereferenced. The
  // object is copied in order to add the list of undone labels.
  JsonObject o = *report->if_object();
  o.set("undone", JsonValue(label_array(*labels)));
  return JsonValue(std::move(o));
}

RunResult control_undo(Session& session, DocState& d, const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("control") : nullptr;
  const auto text = v != nullptr ? v->as_string() : std::nullopt;
  // With no control word, or a value that is not text, the choice is all. An unknown word is an
  // error instead.
  const std::string c = text ? ascii_lowercase(trim_white_space(*text)) : std::string("all");
  if (c == "all") {
    d.set_undo_control(UndoControl::All);
    return undo_state(session, "UNDO Control All");
  }
  if (c == "none") {
    d.set_undo_control(UndoControl::None);
    return undo_state(session, "UNDO Control None: undo is off");
  }
  if (c == "one") {
    d.set_undo_control(UndoControl::One);
    return undo_state(session, "UNDO Control One: only the last step can be undone");
  }
  if (c == "combine") {
    // Sets the flag alone and leaves the control mode as it is. Without a readable `on` the option
    // is switched on; layer works the same way.
    d.undo_ctl.combine = on_param(params, "on").value_or(true);
    return undo_state(session, "UNDO Control Combine set");
  }
  if (c == "layer") {
    d.undo_ctl.layer = on_param(params, "on").value_or(true);
    return undo_state(session, "UNDO Control Layer set");
  }
  return std::unexpected(bad("undo", "control: all, none, one, combine or layer"));
}

// Shared by REDO and MREDO. The count has 64 bits because MREDO passes the size of the redo list
// uncapped. "redone" is present even when empty, unlike "undone" in count_undo.
RunResult redo_steps(Session& session, std::uint64_t count) {
  cancel_running(session);
  std::vector<std::string> labels;
  while (labels.size() < count) {
    auto r = session.redo();
    if (!r) return std::unexpected(r.error());
    if (!*r) break;
    labels.push_back(std::move(**r));
  }
  JsonObject o;
  o.set("message", JsonValue(labels.empty() ? std::string("Nothing to redo") : join(labels)));
  o.set("redone", JsonValue(label_array(labels)));
  return JsonValue(std::move(o));
}

}  // namespace

std::optional<bool> on_param(const JsonValue& params, std::string_view key) {
  const JsonValue* v = params.is_object() ? params.find(key) : nullptr;
  if (v == nullptr) return std::nullopt;
  if (const bool* b = v->if_bool()) return *b;
  if (const JsonNumber* n = v->if_number()) {
    // Fractions are no answer, so 2.5 gives nothing, while any non-zero integer, including -3, is
    // a yes. Integers that do not fit a signed 64-bit value also give nothing.
    if (!n->is_integer()) return std::nullopt;
    const auto i = n->as_i64();
    if (!i) return std::nullopt;
    return *i != 0;
  }
  const auto s = v->as_string();
  if (!s) return std::nullopt;
  const std::string w = ascii_lowercase(trim_white_space(*s));
  for (std::string_view yes : {"1", "y", "on", "yes", "true"}) {
    if (w == yes) return true;
  }
  for (std::string_view no : {"0", "n", "no", "off", "false"}) {
    if (w == no) return false;
  }
  return std::nullopt;
}

std::uint32_t step_count(const JsonValue& params) {
  const JsonValue* v = params.is_object() ? params.find("count") : nullptr;
  const auto n = v != nullptr ? v->as_u64() : std::nullopt;
  if (!n) return 1;
  if (*n == 0) return 1;
  // The minimum is taken in 64 bits before narrowing, so a huge count becomes 1000 instead of
  // wrapping: 5000000000 gives 1000, and 7 stays 7.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, kMaxCount));
}

RunResult run_undo(Session& session, const JsonValue& params) {
  // Comes before the parameters are read, so even a call with a bad mode cancels the running
  // command.
  cancel_running(session);
  auto mode = read_mode(params);
  if (!mode) return std::unexpected(mode.error());
  auto state = session.state_mut();
  if (!state) return std::unexpected(state.error());
  DocState& d = **state;
  // These four depend on marks or groups and are refused under One and None. Auto and Control stay
  // available in every mode, which is how a script can turn undo on again; Count makes its own
  // check in count_undo.
  const bool needs_all = *mode == UndoMode::Mark || *mode == UndoMode::Back || *mode == UndoMode::Begin ||
                         *mode == UndoMode::End;
  if (needs_all && d.undo_ctl.control != UndoControl::All) {
    return std::unexpected(
        EngineError::message("UNDO " + std::string(mode_name(*mode)) + " needs UNDO Control All."));
  }
  switch (*mode) {
    case UndoMode::Count:
      return count_undo(session, d, params);
    case UndoMode::Mark:
      d.undo_mark();
      return undo_state(session, "Mark set");
    case UndoMode::Back:
      return back_undo(session, d, params);
    case UndoMode::Begin: {
      const bool was_open = d.end_undo_group();
      // Read after the previous group has ended, so the new group starts from whatever depth that
      // leaves. Beginning twice therefore replaces the group instead of nesting it.
      d.undo_ctl.group = d.depth();
      return undo_state(session, was_open ? "Group ended; new group begun" : "Group begun");
    }
    case UndoMode::End:
      // Ending without an open group is reported in the message and is not an error.
      return undo_state(session, d.end_undo_group() ? "Group ended" : "No group to end");
    case UndoMode::Auto: {
      const auto on = on_param(params, "on");
      // Auto has no assumed value: a missing or unreadable `on` is refused, whereas combine and
      // layer take it as true.
      if (!on) return std::unexpected(bad("undo", "`on` (true/false) is required for mode auto"));
      d.undo_ctl.auto_ = *on;
      return undo_state(session, *on ? "UNDO Auto on" : "UNDO Auto off");
    }
    case UndoMode::Control:
      return control_undo(session, d, params);
  }
  std::unreachable();
}

// The empty object makes read_mode choose Count and step_count return 1, so any count passed to U
// is ignored.
RunResult run_u(Session& session, const JsonValue& /*params*/) { return run_undo(session, JsonValue(JsonObject{})); }

RunResult run_redo(Session& session, const JsonValue& params) { return redo_steps(session, step_count(params)); }

RunResult run_mredo(Session& session, const JsonValue& params) {
  const JsonValue* all = params.is_object() ? params.find("all") : nullptr;
  // Only a boolean true selects everything; false or another type falls through to the count.
  if (all != nullptr && all->if_bool() != nullptr && *all->if_bool()) {
    const DocState* d = session.state();
    if (d == nullptr) return std::unexpected(EngineError::no_document());
    // The list size skips the cap of 1000, so 2500 entries are all asked for. The lower limit of 1
    // still makes one session.redo() call when the list is empty, letting an error from it come
    // through.
    return redo_steps(session, std::max<std::uint64_t>(d->redo.size(), 1));
  }
  return redo_steps(session, step_count(params));
}

}  // namespace kavrel::commands::edit
