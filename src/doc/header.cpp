// Header variable lookup by normalised name.
#include "doc/header.hpp"

#include "base/ascii.hpp"

namespace kavrel::doc {

std::string Header::normalize(std::string_view name) {
  while (!name.empty() && name.front() == '$') name.remove_prefix(1);
  return ascii_uppercase(name);
}

const HVal* Header::get(std::string_view name) const {
  const auto it = vars_.find(normalize(name));
  return it == vars_.end() ? nullptr : &it->second;
}

void Header::set(std::string_view name, HVal value) { vars_.insert_or_assign(normalize(name), std::move(value)); }

}  // namespace kavrel::doc
