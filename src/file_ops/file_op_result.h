// The one answer of a permanent-delete or paste worker.
#pragma once

#include <string>

struct FileOpResult {
  bool success = false;
  std::string text;  // the info text on success, the error text (failures joined by "; ") otherwise

  static FileOpResult ok(std::string t) { return {true, std::move(t)}; }
  static FileOpResult error(std::string t) { return {false, std::move(t)}; }
  bool operator==(const FileOpResult&) const = default;
};
