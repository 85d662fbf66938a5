// The command runner: command lines and scripts, starting commands, the
// scripted form, feeding machines behind the guard, finishing, Esc,
// transparent commands and the history.
#include "engine/session.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/ascii.hpp"
#include "base/json.hpp"
#include "base/log.hpp"
#include "base/utf8.hpp"
#include "engine/passes.hpp"

namespace kavrel::engine {

namespace {

// Takes off CR and LF in any mix from the end, but leaves spaces and tabs, because input_line
// turns a trailing space into an Enter.
std::string_view trim_end_newlines(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// Takes text but neither points nor numbers.
bool text_only(const Prompt& p) noexcept { return p.accept.text && !p.accept.point && !p.accept.number; }

// Removes any run of the given characters in any order, not a fixed prefix, and gives an empty
// view when nothing else is left.
std::string_view strip_leading(std::string_view s, std::string_view chars) {
  const auto n = s.find_first_not_of(chars);
  return n == std::string_view::npos ? std::string_view{} : s.substr(n);
}

}  // namespace

// [SECTION] Command lines and scripts

Result Session::cmdline(std::string_view text) {
  text = trim_end_newlines(text);
  if (running) {
    // At a prompt that takes text alone the whole line is one answer, so "two words" is not split
    // at its space. input_line checks this again between words only for scripts.
    if (const auto p = current_prompt(); p && text_only(*p)) return typed(text);
    return input_line(text, /*script=*/false);
  }
  // Leading blanks would split off as empty words, and an empty word is an Enter that repeats the
  // last command. A line of blanks alone is left as it is, so there the Enters count.
  if (!trim_white_space(text).empty()) text = trim_white_space_start(text);
  return input_line(text, /*script=*/false);
}

// Cuts the line at each space or tab and hands the words over one by one: to start() while nothing
// runs, to typed() once a command does. The choice is made anew for each word, since one word may
// start or end a command. The first error drops the rest of the line.
Result Session::input_line(std::string_view text, bool script_mode) {
  bool first = true;
  std::optional<std::string_view> rest = text;
  while (rest) {
    std::string_view line = *rest;
    rest.reset();
    // The form `name {json}` takes everything after the name as one JSON value, so it is tried
    // before the line is cut at spaces. A script may use it again later on the line, once the
    // commands before it have ended; a typed line only at its start.
    if (!running && (first || script_mode)) {
      const std::string_view t = trim_white_space(line);
      const auto sp = t.find(' ');
      if (sp != std::string_view::npos) {
        const std::string_view after = trim_white_space_start(t.substr(sp + 1));
        if (!after.empty() && after.front() == '{') {
          const std::string_view name = t.substr(0, sp);
          auto value = parse_json(trim_white_space(after));
          if (!value) return std::unexpected(EngineError::invalid_params(std::string(name), value.error().what()));
          const std::string id = registry.resolve_alias(ascii_lowercase(name));
          auto out = execute(id, *value);
          if (!out) return std::unexpected(out.error());
          if (!out->is_null()) echo(to_json(*out));
          return {};
        }
      }
    }
    first = false;
    if (script_mode && running) {
      // A text prompt without keywords takes the rest of the script line, spaces included. With
      // keywords the line is still cut into words, so a keyword can be followed by further
      // answers.
      if (const auto p = current_prompt(); p && text_only(*p) && p->keywords.empty()) return typed(line);
    }
    std::string_view word = line;
    if (const auto sep = line.find_first_of(" \t"); sep != std::string_view::npos) {
      word = line.substr(0, sep);
      // The rest is set even when it is empty: "0,0 " gives the word "0,0" and then an empty word,
      // which acts as the Enter of the trailing space.
      rest = line.substr(sep + 1);
    }
    Result r;
    if (!running) {
      r = trim_white_space(word).empty() ? input(Input::enter()) : start(word);
    } else {
      r = typed(word);
    }
    if (!r) return r;
  }
  return {};
}

namespace {

// Trailing spaces are Enters and stay; other trailing white space goes, a
// whole character at a time (a last byte A0 or 85 may belong to a letter).
std::string_view trim_script_line_end(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0) {
    // Step back to the start of the last character (at most 4 bytes).
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
    std::size_t next = start;
    const auto c = utf8_next(line, next);
    // Stops at a space, at a visible character and at bytes that do not decode exactly up to the
    // end. For example "0,0 \r" loses the CR but keeps the space, and a letter stored as C3 A0 is
    // decoded whole, so its last byte is not taken for a blank.
    if (!c || next != end || *c == U' ' || !is_white_space(*c)) break;
    end = start;
  }
  return line.substr(0, end);
}

}  // namespace

Result Session::script(std::string_view text) {
  std::size_t pos = 0;
  // A newline at the very end opens no further line: "a\n" is one line, while "a\n\n" is two, the
  // second being empty and so an Enter.
  while (pos < text.size()) {
    const auto nl = text.find('\n', pos);
    std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? text.size() : nl + 1;
    line = trim_script_line_end(line);
    const std::string_view lead = trim_white_space_start(line);
    // Skipped before any prompt is asked, so a line starting with ';' cannot be the answer to a
    // text prompt either.
    if (!lead.empty() && lead.front() == ';') continue;
    if (auto r = input_line(line, /*script=*/true); !r) return r;
  }
  return {};
}

// [SECTION] Starting commands

Result Session::start(std::string_view text) {
  text = trim_white_space(text);
  bool transparent = false;
  if (!text.empty() && text.front() == '\'') {
    transparent = true;
    text.remove_prefix(1);
  }
  const std::string lower = ascii_lowercase(text);
  // The dash stays on in this first lookup, so a command registered with its own dash is found
  // under it. Only if that fails is the dash stripped too: "_.-foo" is looked up as "-foo", then
  // as "foo".
  std::string id = registry.resolve_alias(strip_leading(lower, "_."));
  const CommandSpec* row = registry.find(id);
  if (row == nullptr) {
    id = registry.resolve_alias(strip_leading(lower, "-._"));
    row = registry.find(id);
  }
  if (row == nullptr) return std::unexpected(EngineError::unknown_command(std::string(text)));

  // The apostrophe alone is not enough: unless a command is running and the row allows it, the
  // command starts the ordinary way and ends the running one.
  const bool nested = transparent && running && row->transparent;
  if (nested) {
    // There is one slot for an interrupted command, so a second machine cannot be nested. A
    // command without a machine needs no slot and still runs at once below.
    if (row->factory != nullptr && suspended) {
      echo("A transparent command is already in progress.");
      return {};
    }
    if (row->factory == nullptr) {
      echo(">>" + std::string(row->label));
      auto out = execute(row->id, JsonValue(nullptr));
      if (!out) return std::unexpected(out.error());
      return {};
    }
  } else if (running) {
    // This comes before the check, so the running command is ended even when the new one then
    // turns out to be unavailable.
    cancel();
  }
  if (auto ok = row->check(*this); !ok) {
    return std::unexpected(EngineError::unavailable(std::string(row->id), ok.error()));
  }
  if (nested) {
    echo(">>" + ascii_uppercase(row->id));
  } else {
    // Set only for commands that are not nested, so Enter at the empty prompt repeats the outer
    // command and not a transparent one used within it.
    last_command = std::string(row->id);
    echo("Command: " + ascii_uppercase(row->id));
  }
  if (row->factory == nullptr) {
    auto out = execute(row->id, JsonValue(nullptr));
    if (!out) return std::unexpected(out.error());
    if (const auto* s = out->if_string()) {
      echo(*s);
    } else if (const auto* m = out->find("message"); m != nullptr && m->is_string()) {
      // Each line of the message becomes its own history entry, without its line end: "a\r\nb" is
      // echoed as "a" and "b".
      std::string_view msg = *m->if_string();
      for (;;) {
        const auto nl = msg.find('\n');
        std::string_view line = msg.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        echo(std::string(line));
        if (nl == std::string_view::npos) break;
        msg.remove_prefix(nl + 1);
      }
    }
    return {};
  }
  // The machine is made before the running command is moved aside, so a factory that fails leaves
  // that command in place.
  auto machine = row->factory(*this);
  if (!machine) return std::unexpected(machine.error());
  auto guarded = std::make_unique<guard::Guarded>(std::move(*machine));
  // A command whose check passed without a drawing (RECOVER opens one) runs
  // on none: no start drawing to compare with, no document to finish on.
  Running r{std::string(row->id), {}, std::move(guarded), nullptr, 0};
  if (has_document()) {
    const DocState& d = documents[active];
    r.selection_before = d.selection;
    r.before = d.drawing;
    r.doc_uid = d.uid;
  }
  if (nested) suspended = std::move(running);
  running = std::move(r);
  // No input means the machine's begin() is called rather than input().
  return feed(std::nullopt);
}

// [SECTION] The scripted form

std::expected<JsonValue, EngineError> Session::execute(std::string_view id, const JsonValue& params) {
  const CommandSpec* row = registry.find(id);
  if (row == nullptr) return std::unexpected(EngineError::unknown_command(std::string(id)));
  if (auto ok = row->check(*this); !ok) {
    return std::unexpected(EngineError::unavailable(std::string(row->id), ok.error()));
  }
  // A call made while another command is in progress (a transparent
  // command, or a machine calling in) belongs to that command's step: its
  // own step would record the other command's half-finished drawing.
  const bool inside_command = command_in_progress();
  std::optional<SharedDrawing> start_drawing;
  std::vector<doc::Handle> start_selection;
  std::uint64_t uid = 0;
  if (has_document()) {
    const DocState& d = documents[active];
    start_drawing = d.drawing;
    start_selection = d.selection;
    uid = d.uid;
  }
  std::expected<JsonValue, EngineError> out = JsonValue(nullptr);
  try {
    if (row->run != nullptr) out = row->run(*this, params);
    const SharedDrawing* start_ptr = start_drawing ? &*start_drawing : nullptr;
    // The passes run even when the command returned an error, as it may have changed the drawing
    // before failing. The check for non-finite values below is for successful runs only.
    passes::groups(*this, start_ptr);
    passes::constraints(*this, start_ptr, out.has_value() && row->modifies);
    passes::assoc(*this, start_ptr, start_drawing.has_value(), uid);
    if (out && start_drawing && row->modifies) {
      if (auto ok = refuse_non_finite(uid, *start_drawing, start_selection, row->id); !ok) {
        out = std::unexpected(ok.error());
      }
    }
  } catch (const std::bad_alloc&) {
    out = std::unexpected(short_of_memory(uid, start_drawing, start_selection, row->id));
  } catch (const std::length_error&) {
    // What a container throws for a size past any memory.
    out = std::unexpected(short_of_memory(uid, start_drawing, start_selection, row->id));
  }
  // The document is looked up again by uid, since the command may have closed it or made another
  // one active. After a memory failure the drawing is back at its start, so no difference is found
  // and no step is recorded.
  if (row->modifies && start_drawing) {
    if (DocState* d = document_by_uid(uid); d != nullptr && d->drawing != *start_drawing) {
      if (!inside_command) d->push_undo(Snapshot{std::string(row->label), start_selection, *start_drawing});
      ++d->revision;
    }
  }
  return out;
}

EngineError Session::short_of_memory(std::uint64_t uid, const std::optional<SharedDrawing>& start_drawing,
                                     const std::vector<doc::Handle>& start_selection, std::string_view id) {
  // The half-built working copy is gone with the unwinding; what the
  // command had already put in the drawing goes back to where it started.
  if (DocState* d = start_drawing ? document_by_uid(uid) : nullptr; d != nullptr) {
    d->drawing = *start_drawing;
    d->selection = start_selection;
  }
  return EngineError::internal(ascii_lowercase(id), std::string(kNotEnoughMemory));
}

// [SECTION] Input

Result Session::input(Input in) {
  if (!running) {
    // Enter with nothing running repeats the last command; other input is dropped without an
    // error.
    if (in.is<Input::Enter>() && last_command) return start(*last_command);
    return {};
  }
  if (!frames.empty()) {
    // Pending modifiers see the input first. A result means they dealt with it; none lets it go on
    // to the machine.
    if (auto r = modifier_input(in)) return *r;
  }
  if (const auto* picked = in.as<Input::Picked>()) {
    const auto p = current_prompt();
    // A prompt that does not ask for snaps gets a plain point in place of the picked object, with
    // the shift state kept.
    if (!p || !p->with_snap) in = Input::point(picked->hit.point).with_shift(in.shift);
  }
  auto pre = preprocess_selection(std::move(in));
  if (!pre) return std::unexpected(pre.error());
  // An empty result without an error means the selection step used up the input, so the machine is
  // not called.
  if (!*pre) return {};
  in = std::move(**pre);
  // Worked out now because the input is moved into feed() below.
  const bool nonempty_selection = [&] {
    const auto* s = in.as<Input::Selection>();
    return s != nullptr && !s->handles.empty();
  }();
  if (auto r = feed(std::move(in)); !r) return r;
  if (single_select && nonempty_selection) {
    // Cleared before the Enter is sent, so it closes one selection only. The Enter goes out only
    // if the command still asks for a selection, as it would otherwise answer the next question.
    single_select = false;
    if (running) {
      if (const auto p = current_prompt(); p && p->accept.select) return feed(Input::enter());
    }
  }
  return {};
}

// Puts back the drawing but not the selection, and does nothing when the document is no longer
// open.
void Session::restore_start(const Running& command) {
  if (DocState* d = document_by_uid(command.doc_uid)) d->drawing = command.before;
}

Result Session::feed(std::optional<Input> in) {
  if (!running) return {};
  std::optional<Prompt> prompt_then;
  // Read now because current_prompt() needs `running`, which is emptied before the machine is
  // called.
  if (in && in->is<Input::Point>()) prompt_then = current_prompt();
  Running r = std::move(*running);
  // Moving from an optional leaves it engaged, so it is reset by hand. During the call the command
  // lives in `r` and goes back into `running` only if it continues.
  running.reset();
  std::expected<Step, EngineError> step = Step::Cancelled;
  ++machine_calls_;
  try {
    if (!in) {
      frames.clear();
      step = r.machine->begin(*this);
    } else if (in->is<Input::Cancel>()) {
      // The machine is not told of a cancel; it is destroyed with its command after finish().
      step = Step::Cancelled;
    } else {
      if (const auto* pt = in->as<Input::Point>()) {
        // Stored before the machine sees the point, so a machine reading it gets the new one.
        last_point = pt->p;
        if (prompt_then && prompt_then->base) {
          const geom::Vec2 b = *prompt_then->base;
          const geom::Vec2 p = pt->p;
          // A segment shorter than this has no usable direction, so the previous one is kept.
          if (std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(p.x) && std::isfinite(p.y) &&
              std::hypot(p.x - b.x, p.y - b.y) > 1e-12) {
            last_segment = std::pair{b, p};
          }
        }
      }
      step = r.machine->input(*this, std::move(*in));
    }
  } catch (const std::bad_alloc&) {
    step = std::unexpected(EngineError::internal(r.id, std::string(kNotEnoughMemory)));
  } catch (...) {
    step = std::unexpected(EngineError::internal(r.id, "panic"));
  }
  --machine_calls_;
  // Compared with the command's start and not with the previous step, so once the drawing differs
  // every further step raises the revision.
  if (DocState* d = document_by_uid(r.doc_uid); d != nullptr && d->drawing != r.before) ++d->revision;
  if (!step) {
    if (const auto* e = step.error().as<EngineError::Internal>()) {
      // An internal error ends the command: its changes are undone, the machine is dropped and the
      // error is returned, which stops a script. Any other error is echoed, the command stays at
      // its prompt and the call counts as a success.
      restore_start(r);
      echo("Internal error in " + e->id + ": " + e->message);
      resume_suspended();
      return std::unexpected(step.error());
    }
    echo(step.error().display());
    running = std::move(r);
    return {};
  }
  switch (*step) {
    case Step::Continue:
      running = std::move(r);
      return {};
    case Step::Done:
      finish(std::move(r));
      resume_suspended();
      return {};
    case Step::Cancelled:
      echo("*Cancel*");
      // A cancelled command goes through the same finish as a completed one, so what it had
      // already put in the drawing stays and becomes an undo step.
      finish(std::move(r));
      resume_suspended();
      return {};
  }
  std::unreachable();
}

// [SECTION] Ending commands

void Session::finish(Running command) {
  single_select = false;
  select_mode.reset();
  implied_window.reset();
  const CommandSpec* row = registry.find(command.id);
  // The command ends on the document it started on; another document made
  // active meanwhile is neither checked nor given the step.
  DocState* d = document_by_uid(command.doc_uid);
  if (row != nullptr && row->modifies) {
    if (auto ok = refuse_non_finite(command.doc_uid, command.before, command.selection_before, command.id); !ok) {
      echo(ok.error().display());
    }
  }
  if (row != nullptr && !row->modifies && d != nullptr && d->drawing != command.before) return;
  const std::string label = row != nullptr ? std::string(row->label) : std::string("Command");
  passes::groups(*this, &command.before);
  passes::constraints(*this, &command.before, /*solve=*/true);
  passes::assoc(*this, &command.before, /*had_start=*/false, command.doc_uid);
  d = document_by_uid(command.doc_uid);  // the passes may not move documents, but stay safe
  // The interrupted command's start drawing is older than this one's, so the step it records at
  // its own end covers these changes too. This is why finish() must run before resume_suspended()
  // empties the slot.
  if (suspended) {
    if (d != nullptr && d->drawing != command.before) ++d->revision;
    return;
  }
  if (d != nullptr && d->drawing != command.before) {
    d->push_undo(Snapshot{label, std::move(command.selection_before), command.before});
    ++d->revision;
  }
}

// With nothing running, Esc clears the selection. Otherwise it ends the running command and, if
// that one was transparent, the interrupted command as well.
void Session::cancel() {
  frames.clear();
  implied_window.reset();
  if (!running) {
    if (has_document()) documents[active].selection.clear();
    return;
  }
  if (suspended) {
    // Finished while the interrupted command is still suspended, so the
    // transparent command records no step of its own.
    Running transparent = std::move(*running);
    running.reset();
    finish(std::move(transparent));
    running = std::move(suspended);
    // Without the reset the moved-from optional would still test as true, and the finish of the
    // outer command would record no step.
    suspended.reset();
  }
  (void)feed(Input::cancel());
}

void Session::resume_suspended() {
  if (!suspended) return;
  echo("Resuming " + ascii_uppercase(suspended->id) + " command.");
  running = std::move(suspended);
  suspended.reset();
}

// [SECTION] Prompt, preview, history

std::optional<Prompt> Session::current_prompt() const {
  if (!running) return std::nullopt;
  Prompt p = running->machine->prompt(*this);
  // A pending selection mode asks its own question in place of the
  // selection prompt.
  if (select_mode && p.accept.select) return select_mode->prompt();
  if (!frames.empty()) return pointmod::rewrite(std::move(p), frames);
  return p;
}

std::string Session::prompt_text() const {
  if (!running) return "Command:";
  const auto p = current_prompt();
  std::string out = suspended ? ">>" : "";
  out += ascii_uppercase(running->id);
  out += ' ';
  out += p ? p->display() : std::string();
  return out;
}

std::vector<doc::Entity> Session::preview(geom::Vec2 cursor_point) const {
  if (!running) return {};
  std::vector<doc::Entity> out;
  const doc::Common common = current_common();
  for (auto& kind : running->machine->preview(*this, cursor_point)) {
    // Preview entities get the current common properties and a default handle, as they are only
    // returned to the caller and not put in the drawing.
    out.push_back(doc::Entity{std::move(kind), common, doc::Handle{}});
  }
  return out;
}

std::vector<std::string> Session::recent_commands(std::size_t n) const {
  std::vector<std::string> out;
  // Reads the commands back out of the echoed "Command: " lines, newest first, so a repeated
  // command keeps its most recent place. Nested ones are echoed with ">>" and do not count.
  for (auto it = history.rbegin(); it != history.rend() && out.size() < n; ++it) {
    const std::string_view line = *it;
    if (line.size() <= 8 || !line.starts_with("Command: ")) continue;
    const CommandSpec* row = registry.find(trim_white_space(line.substr(9)));
    if (row == nullptr) continue;
    if (std::ranges::find(out, row->id) == out.end()) out.emplace_back(row->id);
  }
  return out;
}

void Session::echo(std::string line) {
  log_debug("kavrel_engine", "{}", line);
  const bool full = history.size() >= kMaxHistory;
  history.push_back(std::move(line));
  // Drops the oldest thousand lines in one go, so the costly shift of the vector happens about
  // once in a thousand echoes and not at each one.
  if (full) history.erase(history.begin(), history.begin() + 1000);
}

}  // namespace kavrel::engine
