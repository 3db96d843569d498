// What decides a statistics view's detail list: the files it lists and the filter they pass.
#pragma once

#include <cstdint>
#include <string>

// What a detail list shows: a category's files or an extension's.
struct DetailSource {
  enum class Kind : uint8_t { None, Category, Extension } kind = Kind::None;
  uint8_t category = 0;   // Category
  std::string extension;  // Extension: the opened text, empty for the bucket
  bool operator==(const DetailSource&) const = default;
};

enum class ExtensionTest : uint8_t { Any, Equals, NoExtension };

struct DetailFilter {
  ExtensionTest test = ExtensionTest::Any;
  std::string extension;  // for Equals
  uint64_t min_bytes = 0;
  std::string query;  // detail_search_query of the search text; empty: no text test
  bool operator==(const DetailFilter&) const = default;
};
