// The addresses the program hands to the browser: the built-in contributors'
// profile pages only (the program has no web site of its own).
#pragma once

#include <string_view>

namespace kavrel::ui::credits {

// The host name of an address: "example.org" for "https://example.org/a".
constexpr std::string_view host_name(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find('/'));
}

}  // namespace kavrel::ui::credits
