// Compact JSON text and sorted JSON value trees of the table records, run
// through the same field descriptions and back-ends as the entity records, so
// both forms hold the same keys and write non-finite numbers as null.
#pragma once

#include <string>

#include "base/json.hpp"
#include "doc/entity_fields.hpp"
#include "doc/json_backend.hpp"

namespace kavrel::doc::detail {

// Keys in field order, no white space.
template <class R>
void append_record_text(std::string& out, const R& r) {
  JsonWriter w(out);
  TextBackend backend(w);
  FieldWalker<TextBackend> walker(backend);
  walker.write(r);
}

template <class R>
std::string record_text(const R& r) {
  std::string out;
  append_record_text(out, r);
  return out;
}

// Every object's keys in ascending byte order.
template <class R>
JsonValue record_tree(const R& r) {
  TreeBackend backend;
  FieldWalker<TreeBackend> walker(backend);
  walker.write(r);
  return backend.take();
}

}  // namespace kavrel::doc::detail
