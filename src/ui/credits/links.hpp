// The About box's two web addresses: the product's site and the maker's
// contact page. They and the built-in contributors' profile pages are the
// only addresses the program hands to the browser.
#pragma once

#include <array>
#include <string_view>

namespace kavrel::ui::credits {

inline constexpr std::string_view kProductSite = "https://kavrel.org/";
inline constexpr std::string_view kContactPage = "https://kavrel.org/contact";

inline constexpr std::array<std::string_view, 2> about_links() { return {kProductSite, kContactPage}; }

// The host name a link label shows: "kavrel.org".
constexpr std::string_view host_name(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  return url.substr(0, url.find('/'));
}

}  // namespace kavrel::ui::credits
