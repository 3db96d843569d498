// What the advisor knows about well-known folders of tools, caches, games and the system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

enum class SafetyLevel : uint8_t {
  Safe = 0,          // the owner rebuilds it on demand
  ConfirmFirst = 1,  // delete only once it is no longer needed
  Keep = 2,          // better left in place or moved to another disk
  Unknown = 3,       // no rule matched
};

// One row of the table. Texts are Simplified Chinese, shown as they are in every language.
struct KnownFolderRule {
  std::string_view key;  // a lower-case path suffix with "/", or a folder name
  std::string_view name;
  std::string_view description;
  std::string_view advice;
  SafetyLevel safety = SafetyLevel::Safe;
};

struct KnownFolderInfo {
  std::string name;
  std::string description;
  std::string advice;
  SafetyLevel safety = SafetyLevel::Unknown;  // with Unknown the texts are empty

  bool operator==(const KnownFolderInfo&) const = default;
};

// What is known about the folder at `path`: the first suffix rule its lower-cased text ends
// with (backslashes read as "/"), else the rule of its last component's name; a folder named
// "target" counts as a Cargo build folder only when a "Cargo.toml" stands beside it (the one
// file-system query). Never fails; Unknown when nothing matches. Any thread.
KnownFolderInfo classify_known_folder(const std::filesystem::path& path);
