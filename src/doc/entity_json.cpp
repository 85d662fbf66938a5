// Entity kinds and common properties written by the field descriptions.
#include "doc/entity_json.hpp"

#include "base/json.hpp"
#include "doc/entity_fields.hpp"
#include "doc/json_backend.hpp"

namespace kavrel::doc {

// TextBackend and TreeBackend are the only difference between the two forms of a kind: FieldWalker
// takes either one, so the field descriptions are shared. The string overloads wrap the target in
// a JsonWriter and forward to the writer overload.
void serialize(const EntityKind& kind, JsonWriter& w) {
  TextBackend b(w);
  FieldWalker<TextBackend>(b).kind(kind);
}

void serialize(const EntityKind& kind, std::string& out) {
  JsonWriter w(out);
  serialize(kind, w);
}

JsonValue serialize(const EntityKind& kind) {
  TreeBackend b;
  FieldWalker<TreeBackend>(b).kind(kind);
  return b.take();
}

void serialize(const Common& common, JsonWriter& w) {
  TextBackend b(w);
  FieldWalker<TextBackend>(b).record(common);
}

void serialize(const Common& common, std::string& out) {
  JsonWriter w(out);
  serialize(common, w);
}

}  // namespace kavrel::doc
