// Comma-, semicolon- or tab-separated text read into records (data links).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::commands::table::breaks {

inline constexpr std::size_t kMaxRecords = 2000;
inline constexpr std::size_t kMaxFields = 200;

using Records = std::vector<std::vector<std::string>>;

// Tab for a .txt or .tsv name; else ';' when the first line holds one and no
// comma; else ','.
char separator_for(std::string_view path, std::string_view text);
// Quoted fields, doubled quotes, CR LF; at most 2000 records of 200 fields.
Records parse_records(std::string_view text, char sep);

}  // namespace kavrel::commands::table::breaks
