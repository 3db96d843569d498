// The one answer of a report export.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

struct ExportResult {
  struct Saved {
    std::filesystem::path path;
  };
  struct Failed {
    std::string text;
  };
  struct Cancelled {};

  std::variant<Saved, Failed, Cancelled> value;
};
