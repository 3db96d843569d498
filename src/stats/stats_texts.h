// The five-language texts of the Categories and Extensions views of the Files tab.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/language.h"
#include "stats/file_category.h"
#include "stats/stats_sort.h"

// "total", "files" and "size"; any other key gives an empty text.
std::string_view stats_header_label(Language language, std::string_view key);
// "name", "path", "size" and "modified"; any other key gives an empty text.
std::string_view stats_column_label(Language language, std::string_view key);
// "error", "select_category", "extension_empty", "computing"; any other key gives the text
// shown while no category statistics exist.
std::string stats_placeholder_text(Language language, std::string_view key);

std::string_view stats_sort_label(Language language, StatsSort sort);
std::string_view detail_sort_label(Language language, DetailSort sort);
// The first minimum-size chip and the first extension chip.
std::string_view stats_all_text(Language language);
// The word after a card's file count.
std::string_view stats_files_word(Language language);
// The word before the matched count under a detail list.
std::string_view stats_matched_word(Language language);
// The bucket of files without an extension.
std::string_view no_extension_text(Language language);
std::string_view stats_search_placeholder(Language language);
std::string_view category_name(Language language, FileCategory category);
// A minimum-size chip's label: "All" for 0, "1 GB" and "3 GB" for 1024 and 3072, else "{} MB".
std::string min_size_label(Language language, uint64_t mb);
