// The one answer of a report export.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

struct ExportResult {
  struct Saved {
    std::filesystem::path path;
  };
  // The file that could not be written and the system's reason.
  struct Failed {
    std::filesystem::path path;
    std::string text;
  };
  struct Cancelled {};

  std::variant<Saved, Failed, Cancelled> value;
};
