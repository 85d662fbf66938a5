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

// Reads a JSON array of records with `read_one` (JsonResult<T>(JsonReader&));
// the first bad element fails the list.
template <class T, class F>
[[nodiscard]] JsonResult<std::vector<T>> read_record_list(JsonReader& r, F&& read_one) {
  if (auto open = r.begin_array("a sequence"); !open) return std::unexpected(std::move(open.error()));
  std::vector<T> out;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto item = read_one(r);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  if (auto end = r.end_array(); !end) return std::unexpected(std::move(end.error()));
  return out;
}

}  // namespace kavrel::doc::detail
