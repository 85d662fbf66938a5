// The session summary the control channel and inspection tools read, and the
// grip points of one object.
#include <cstdint>

#include "doc/grips.hpp"
#include "engine/session.hpp"

namespace kavrel::engine {

// Builds a JSON snapshot of the session from its documents, selection, prompt, running command and
// drafting settings, and finds the grip points of one object by its handle. Both methods only read
// the session.
JsonValue Session::summary() const {
  JsonArray docs;
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const DocState& d = documents[i];
    // Model space and the layouts are added up: 10 entities in the model and 3 on one layout give
    // 13.
    std::uint64_t entities = d.drawing->model->size();
    for (const doc::Layout& l : *d.drawing->layouts) entities += l.entities.size();
    docs.emplace_back(JsonObject{
        {"active", i == active},
        {"dirty", d.modified()},
        {"entities", entities},
        {"index", i},
        {"path", d.path ? JsonValue(*d.path) : JsonValue(nullptr)},
        {"revision", d.revision},
        {"title", d.title},
    });
  }
  JsonArray selected;
  for (const doc::Handle h : selection()) selected.emplace_back(h.hex());
  return JsonValue(JsonObject{
      {"documents", std::move(docs)},
      {"prompt", prompt_text()},
      {"running", running ? JsonValue(running->id) : JsonValue(nullptr)},
      {"selection", std::move(selected)},
      {"settings", drafting_settings().serialize()},
  });
}

std::expected<std::vector<geom::Vec2>, EngineError> Session::grips_of(doc::Handle handle) const {
  const doc::Drawing* d = drawing();
  if (d == nullptr) return std::unexpected(EngineError::no_document());
  // The model is searched first, then the layouts in their order; the first store that holds the
  // handle gives the answer.
  if (const doc::EntityRef e = d->model->get(handle)) return doc::grips(e->kind);
  for (const doc::Layout& l : *d->layouts) {
    if (const doc::EntityRef e = l.entities.get(handle)) return doc::grips(e->kind);
  }
  return std::unexpected(EngineError::message("no such object"));
}

}  // namespace kavrel::engine
