// The JSON value of a multileader style.
#include "doc/mleader_style.hpp"

#include "base/json.hpp"
#include "doc/record_json.hpp"

namespace kavrel::doc {

// Pairs each member with its JSON key. A member added to the struct needs a line here to reach the
// value; these calls do not follow ascending key order.
template <class V>
void visit_fields(V& v, const MLeaderStyle& r) {
  v.field("name", r.name);
  v.field("arrowSize", r.arrow_size);
  v.field("textHeight", r.text_height);
  v.field("landingGap", r.landing_gap);
  v.field("dogleg", r.dogleg);
  v.field("textStyle", r.text_style);
  v.field("annotative", r.annotative);
}

JsonValue to_json_value(const MLeaderStyle& style) { return detail::record_tree(style); }

}  // namespace kavrel::doc
