// The closing flow: documents queued by uid and closed one by one across
// frames, stopping at each modified one for the prompt's answer; with quit on,
// the window closes once the queue is worked off.
#include "ui/app/cad_app.hpp"

#include <algorithm>

#include "base/json.hpp"

namespace kavrel::ui {

namespace {

// Each request gathers the uids to close, and the one that starts a flow runs advance_close at
// once. That loop closes unmodified documents itself and returns at a modified one with the step
// at Asking. answer_close, and save_chosen after a file dialog, take the flow up from there and
// call advance_close again. The queue holds uids because indexes shift as documents close, so
// index_of looks positions up anew. A save that fails or is called off ends the whole flow through
// close_not_saved.
std::optional<std::size_t> index_of(const engine::Session& session, std::uint64_t uid) {
  for (std::size_t i = 0; i < session.documents.size(); ++i) {
    if (session.documents[i].uid == uid) return i;
  }
  return std::nullopt;
}

// A new flow unless one runs (requests made during a flow are ignored).
bool begin_flow(std::optional<CloseFlow>& flow, std::deque<std::uint64_t> queue, bool quit) {
  // False tells the caller to leave advance_close alone: run during ChoosePath, it would set the
  // step back to Asking, and save_chosen would then ignore the chosen path.
  if (flow) return false;
  flow = CloseFlow{CloseFlow::Step::Advancing, 0, std::move(queue), quit};
  return true;
}

}  // namespace

void CadApp::request_close(std::optional<std::size_t> index) {
  // No index means the active document; with no documents at all, either value fails the range
  // check below.
  const std::size_t i = index.value_or(session.active);
  if (i >= session.documents.size()) {
    i18n::LanguageScope scope(language());
    session.echo(std::string(i18n::t("Close: no drawing to close")));
    return;
  }
  if (begin_flow(close_flow, {session.documents[i].uid}, /*quit=*/false)) advance_close();
}

void CadApp::request_close_all() {
  std::deque<std::uint64_t> queue;
  for (const engine::DocState& d : session.documents) queue.push_back(d.uid);
  // An empty session gives an empty queue, and advance_close ends such a flow in its first pass.
  if (begin_flow(close_flow, std::move(queue), /*quit=*/false)) advance_close();
}

void CadApp::request_close_others(std::size_t index) {
  std::deque<std::uint64_t> queue;
  for (std::size_t i = 0; i < session.documents.size(); ++i) {
    if (i != index) queue.push_back(session.documents[i].uid);
  }
  if (begin_flow(close_flow, std::move(queue), /*quit=*/false)) advance_close();
}

void CadApp::request_quit() {
  std::deque<std::uint64_t> queue;
  for (const engine::DocState& d : session.documents) queue.push_back(d.uid);
  if (begin_flow(close_flow, std::move(queue), /*quit=*/true)) advance_close();
}

bool CadApp::take_close_request() {
  // Reading the request uses it up. With one modified drawing, the first call starts the quit flow
  // and returns false; when the queue is worked off, advance_close sets quit_request and
  // allow_close, and the next call returns true.
  if (!quit_request) return false;
  quit_request = false;
  const bool unsaved = std::any_of(session.documents.begin(), session.documents.end(),
                                   [](const engine::DocState& d) { return d.modified(); });
  if (allow_close || !unsaved) return true;
  request_quit();
  return false;
}

void CadApp::advance_close() {
  while (close_flow) {
    if (close_flow->queue.empty()) {
      // Read before the reset destroys the flow.
      const bool quit = close_flow->quit;
      close_flow.reset();
      if (quit) {
        allow_close = true;
        quit_request = true;
      }
      return;
    }
    const std::optional<std::size_t> index = index_of(session, close_flow->queue.front());
    if (!index) {
      // The document was closed by other means since it was queued.
      close_flow->queue.pop_front();
      continue;
    }
    if (!session.documents[*index].modified()) {
      // close_front takes the uid off the queue, which is what moves this loop on.
      close_front(*index);
      continue;
    }
    if (*index != session.active) (void)run("document.switch", JsonObject{{"index", *index}});
    ui_state.start_tab = false;
    // The uid stays at the front of the queue while the question is open; close_front removes it
    // once the document is to close.
    close_flow->step = CloseFlow::Step::Asking;
    close_flow->uid = session.documents[*index].uid;
    return;
  }
}

void CadApp::close_front(std::size_t index) {
  if (close_flow) {
    // The uid leaves the queue before the command runs, so a close that fails is not tried again
    // and advance_close cannot loop on it.
    if (!close_flow->queue.empty()) close_flow->queue.pop_front();
    close_flow->step = CloseFlow::Step::Advancing;
  }
  // Only what needs no answer, was answered Don't Save or has just been
  // saved comes here: the question about unsaved work was asked already.
  (void)run("close", JsonObject{{"discard", true}, {"index", index}});
}

const engine::DocState* CadApp::asked_document() const {
  if (!close_flow || close_flow->step != CloseFlow::Step::Asking) return nullptr;
  const std::optional<std::size_t> i = index_of(session, close_flow->uid);
  // Points into the session's list: use it before a command changes that list.
  return i ? &session.documents[*i] : nullptr;
}

void CadApp::answer_close(CloseAnswer answer) {
  if (!close_flow || close_flow->step != CloseFlow::Step::Asking) return;
  const std::uint64_t uid = close_flow->uid;
  const std::optional<std::size_t> index = index_of(session, uid);
  if (!index) {
    // The document went away while the question stood: Cancel still ends the flow, another answer
    // goes on with the queue.
    if (answer == CloseAnswer::Cancel) {
      close_flow.reset();
    } else {
      advance_close();
    }
    return;
  }
  switch (answer) {
    case CloseAnswer::DontSave:
      close_front(*index);
      advance_close();
      return;
    case CloseAnswer::Cancel:
      // Drops the rest of the queue and a pending quit too; documents closed earlier in the flow
      // stay closed.
      close_flow.reset();
      return;
    case CloseAnswer::Save:
      break;
  }
  // qsave is given no index, so the asked document is made active first.
  if (*index != session.active) (void)run("document.switch", JsonObject{{"index", *index}});
  // A drawing that never had a file is saved as: a plain save has no path to
  // write to and would leave it unsaved.
  if (!session.documents[*index].path) {
    const engine::DocState& doc = session.documents[*index];
    if (!start_dialog(DialogPurpose::CloseSave, suggested_name(ui_state.save_format, doc.title))) {
      close_not_saved(uid, std::nullopt);
      return;
    }
    // From here the flow waits for save_chosen; answer_close ignores answers in this step.
    close_flow->step = CloseFlow::Step::ChoosePath;
    return;
  }
  auto saved = run("qsave", nullptr);
  // Looked up again because a command has run. A save that reports success but leaves the document
  // modified must not reach close_front, which discards changes.
  const std::optional<std::size_t> now = index_of(session, uid);
  if (saved && now && !session.documents[*now].modified()) {
    close_front(*now);
    advance_close();
    return;
  }
  close_not_saved(uid, saved ? std::nullopt : std::optional<std::string>(saved.error()));
}

void CadApp::save_chosen(std::optional<std::string> path) {
  if (!close_flow || close_flow->step != CloseFlow::Step::ChoosePath) return;
  const std::uint64_t uid = close_flow->uid;
  std::optional<std::size_t> index = index_of(session, uid);
  if (!index) {
    close_flow->step = CloseFlow::Step::Advancing;
    advance_close();
    return;
  }
  if (!path) {
    close_not_saved(uid, std::nullopt);
    return;
  }
  if (*index != session.active) (void)run("document.switch", JsonObject{{"index", *index}});
  auto saved = run("saveas", JsonObject{{"format", std::string(save_format_name(ui_state.save_format))},
                                        {"path", *path},
                                        {"version", ui_state.save_version}});
  index = index_of(session, uid);
  if (saved && index && !session.documents[*index].modified()) {
    close_front(*index);
    advance_close();
    return;
  }
  close_not_saved(uid, saved ? std::nullopt : std::optional<std::string>(saved.error()));
}

void CadApp::close_not_saved(std::uint64_t uid, const std::optional<std::string>& error) {
  close_flow.reset();
  const std::optional<std::size_t> index = index_of(session, uid);
  const std::string title = index ? session.documents[*index].title : std::string();
  i18n::LanguageScope scope(language());
  std::string text = error ? i18n::format("{title} was not saved ({error}); it stays open.",
                                          {{"title", title}, {"error", *error}})
                           : i18n::format("{title} was not saved; it stays open.", {{"title", title}});
  // The echo comes first, as the next line moves the text away.
  session.echo(text);
  set_status(std::move(text));
}

}  // namespace kavrel::ui
