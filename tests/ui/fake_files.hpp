// Stand-ins for the engine's document requests (open, close, switch, save,
// save as, message), so the frame's flows can be driven without files.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/registry.hpp"
#include "engine/session.hpp"

namespace kavrel::ui::fake {

// What the stand-ins were asked, in order ("close 1", "qsave Two", ...).
inline std::vector<std::string> calls;
// The error qsave answers with, when set.
inline std::string qsave_error;

inline std::size_t index_param(const JsonValue& p) { return static_cast<std::size_t>(p.find("index")->as_u64().value_or(99)); }

inline std::expected<JsonValue, engine::EngineError> open(engine::Session& s, const JsonValue& p) {
  const std::string path(*p.find("path")->as_string());
  calls.push_back("open " + path);
  if (path.find("bad") != std::string::npos) return std::unexpected(engine::EngineError::message(path + ": not found"));
  s.open_drawing(doc::Drawing::new_imperial(), path, path);
  return JsonValue(nullptr);
}

inline std::expected<JsonValue, engine::EngineError> close(engine::Session& s, const JsonValue& p) {
  const std::size_t i = index_param(p);
  if (i >= s.documents.size()) return std::unexpected(engine::EngineError::message("no such drawing"));
  // As the engine's: unsaved work closes only when the caller says so.
  const JsonValue* discard = p.find("discard");
  if (s.documents[i].modified() && !(discard && discard->as_bool().value_or(false))) {
    calls.push_back("refused " + s.documents[i].title);
    return std::unexpected(engine::EngineError::message("unsaved changes"));
  }
  calls.push_back("close " + s.documents[i].title);
  s.documents.erase(s.documents.begin() + static_cast<std::ptrdiff_t>(i));
  if (s.active >= s.documents.size() && !s.documents.empty()) s.active = s.documents.size() - 1;
  return JsonValue(nullptr);
}

inline std::expected<JsonValue, engine::EngineError> doc_switch(engine::Session& s, const JsonValue& p) {
  const std::size_t i = index_param(p);
  if (i >= s.documents.size()) return std::unexpected(engine::EngineError::message("no such drawing"));
  calls.push_back("switch " + s.documents[i].title);
  s.active = i;
  return JsonValue(nullptr);
}

inline std::expected<JsonValue, engine::EngineError> qsave(engine::Session& s, const JsonValue&) {
  engine::DocState& d = s.documents[s.active];
  calls.push_back("qsave " + d.title);
  if (!qsave_error.empty()) return std::unexpected(engine::EngineError::message(qsave_error));
  if (!d.path) return std::unexpected(engine::EngineError::message("the drawing has no file name"));
  d.saved = d.drawing;
  return JsonValue(nullptr);
}

inline std::expected<JsonValue, engine::EngineError> saveas(engine::Session& s, const JsonValue& p) {
  engine::DocState& d = s.documents[s.active];
  calls.push_back("saveas " + d.title + " " + std::string(*p.find("path")->as_string()) + " " +
                  std::string(*p.find("format")->as_string()));
  d.path = std::string(*p.find("path")->as_string());
  d.saved = d.drawing;
  return JsonValue(nullptr);
}

inline std::expected<JsonValue, engine::EngineError> message(engine::Session&, const JsonValue&) {
  return JsonValue(JsonObject{{"message", "a\r\nb\n"}, {"n", 1}});
}

inline engine::CommandSpec row(std::string_view id, engine::CommandSpec::Run run) {
  engine::CommandSpec r;
  r.id = id;
  r.label = id;
  r.params = "{}";
  r.run = run;
  return r;
}

// The process registry's rows followed by the stand-ins.
inline commands::Registry registry() {
  static const std::vector<engine::CommandSpec> rows = [] {
    std::vector<engine::CommandSpec> r{row("open", open),     row("close", close), row("document.switch", doc_switch),
                                       row("qsave", qsave),   row("saveas", saveas), row("fake.message", message)};
    for (const engine::CommandSpec& spec : commands::command_specs()) r.push_back(spec);
    return r;
  }();
  return commands::Registry{rows, nullptr};
}

// A document made modified: its drawing is no longer the saved one.
inline void modify(engine::DocState& d) { d.drawing = std::make_shared<const doc::Drawing>(*d.drawing); }

}  // namespace kavrel::ui::fake
