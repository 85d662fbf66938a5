// The selection phase and the select-then-run machine.
#include "engine/select/select_phase.hpp"

#include <algorithm>
#include <unordered_set>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {

// Collects objects over several inputs and then runs a command on them. SelectRun::begin either
// runs at once on the session's current selection or leaves the work to input, which passes each
// input to SelectPhase::feed and acts on the Fed it returns. Feed keeps the collected handles and
// a stack of batches in step, so that undo can reverse the newest batch, and it mirrors the
// handles into the session's selection after each change. Both routes end in run, which calls the
// command's registered function.
Prompt SelectPhase::prompt() const {
  Accept a;
  a.point = true;
  a.select = true;
  a.enter = true;
  return Prompt::ask(remove ? "Remove objects" : (single ? "Select object" : "Select objects"), a);
}

void SelectPhase::undo(Session& session) {
  if (batches.empty()) {
    session.echo("Nothing to undo.");
  } else {
    // Moved out first, because pop_back destroys the element that back refers to.
    Batch b = std::move(batches.back());
    batches.pop_back();
    if (b.removed) {
      // Restored handles go to the end, not to their former places: with 1, 2, 3 collected,
      // removing 2 and undoing gives 1, 3, 2.
      handles.insert(handles.end(), b.handles.begin(), b.handles.end());
    } else {
      const std::unordered_set<doc::Handle> gone(b.handles.begin(), b.handles.end());
      std::erase_if(handles, [&](doc::Handle h) { return gone.contains(h); });
    }
  }
  session.echo(std::to_string(handles.size()) + " total");
  session.set_selection(handles);
}

std::expected<SelectPhase::Fed, EngineError> SelectPhase::feed(Session& session, const Input& in) {
  const std::string* word = nullptr;
  if (const auto* k = in.as<Input::Keyword>()) word = &k->word;
  if (const auto* t = in.as<Input::Text>()) word = &t->text;
  if (word != nullptr) {
    const std::string w = ascii_lowercase(trim_white_space(*word));
    if (w == "a" || w == "add") {
      remove = false;
    } else if (w == "r" || w == "remove") {
      remove = true;
    } else if (w == "u" || w == "undo") {
      undo(session);
    } else {
      session.echo("*Invalid selection*");
    }
    return Fed{};
  }
  if (const auto* sel = in.as<Input::Selection>()) {
    Batch batch{{}, remove};
    if (remove) {
      const std::unordered_set<doc::Handle> given(sel->handles.begin(), sel->handles.end());
      // The batch records just the handles that were really collected, so undo cannot add one that
      // was never there.
      for (const doc::Handle h : handles) {
        if (given.contains(h)) batch.handles.push_back(h);
      }
      std::erase_if(handles, [&](doc::Handle h) { return given.contains(h); });
    } else {
      std::unordered_set<doc::Handle> have(handles.begin(), handles.end());
      for (const doc::Handle h : sel->handles) {
        // The insert fails both for a handle collected earlier and for a repeat within this same
        // input, which keeps the list free of repeats.
        if (have.insert(h).second) {
          batch.handles.push_back(h);
          handles.push_back(h);
        }
      }
    }
    // An input that changed nothing leaves no batch, so one undo always reverses a real change. At
    // the limit the oldest batch is dropped and its handles can no longer be undone.
    if (!batch.handles.empty()) {
      if (batches.size() >= kMaxBatches) batches.pop_front();
      batches.push_back(std::move(batch));
    }
    // Counts what was given, not what was new: 3 given with 2 of them already among 5 collected
    // echoes "3 found, 6 total".
    const std::size_t n = sel->handles.size();
    session.echo(n > 0 ? std::to_string(n) + " found, " + std::to_string(handles.size()) + " total" : "0 found");
    session.set_selection(handles);
    if (single && !handles.empty()) {
      done = true;
      session.remember_selection(handles);
      return Fed{Fed::Kind::Done, handles};
    }
    return Fed{};
  }
  if (in.is<Input::Enter>()) {
    done = true;
    if (handles.empty()) return Fed{Fed::Kind::Nothing, {}};
    session.remember_selection(handles);
    return Fed{Fed::Kind::Done, handles};
  }
  return Fed{};
}

// [SECTION] Select, then run

Prompt SelectRun::prompt(const Session&) const {
  Prompt p = phase_.prompt();
  // The custom text gives way in remove mode, so the user still sees that mode.
  if (prompt_text_ && !phase_.remove) p.text = *prompt_text_;
  return p;
}

std::expected<Step, EngineError> SelectRun::begin(Session& session) {
  const std::vector<doc::Handle> chosen = session.selection();
  if (session.settings.pickfirst && !chosen.empty()) {
    session.remember_selection(chosen);
    phase_.handles = chosen;
    return run(command_, session, chosen);
  }
  // A custom prompt text also makes the phase finish at the first object collected.
  phase_.single = prompt_text_.has_value();
  return Step::Continue;
}

std::expected<Step, EngineError> SelectRun::input(Session& session, Input in) {
  auto fed = phase_.feed(session, in);
  if (!fed) return std::unexpected(fed.error());
  switch (fed->kind) {
    case SelectPhase::Fed::Kind::Continue:
      return Step::Continue;
    case SelectPhase::Fed::Kind::Nothing:
      return Step::Done;
    case SelectPhase::Fed::Kind::Done: {
      auto step = run(command_, session, fed->handles);
      // A failed run keeps the selection.
      if (step) session.set_selection({});
      return step;
    }
  }
  std::unreachable();
}

std::expected<Step, EngineError> SelectRun::run(std::string_view command, Session& session,
                                                const std::vector<doc::Handle>& handles) {
  const CommandSpec* row = session.registry.find(command);
  if (row == nullptr) return std::unexpected(EngineError::unknown_command(std::string(command)));
  // A command registered without a function ends quietly as done.
  if (row->run == nullptr) return Step::Done;
  JsonArray list;
  list.reserve(handles.size());
  for (const doc::Handle h : handles) list.emplace_back(h.hex());
  auto out = row->run(session, JsonValue(JsonObject{{"handles", JsonValue(std::move(list))}}));
  if (!out) return std::unexpected(out.error());
  if (const auto* m = out->find("message"); m != nullptr && m->is_string()) session.echo(*m->if_string());
  return Step::Done;
}

}  // namespace kavrel::engine
