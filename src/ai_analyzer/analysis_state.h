// The state of one analysis panel and the cache of folder answers.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ai_analyzer/analysis_types.h"

struct AnalysisState {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Loading {
    bool operator==(const Loading&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  struct Error {
    std::string text;
    bool operator==(const Error&) const = default;
  };

  std::variant<Idle, Loading, Done, Error> value;
  bool operator==(const AnalysisState&) const = default;
  bool is_loading() const { return std::holds_alternative<Loading>(value); }
};

// Folder answers by path, at most 50; the oldest is dropped first. Keys compare as paths.
class AnalysisCache {
 public:
  static constexpr size_t CAPACITY = 50;

  const ServerResponse* get(const std::filesystem::path& path) const;
  // The same by the path's text (`utf8_from_path`): a deep item's details make no path object.
  const ServerResponse* get_by_text(std::string_view path_text) const;
  void insert(std::filesystem::path path, ServerResponse answer);
  size_t size() const { return m_entries.size(); }

 private:
  std::deque<std::pair<std::filesystem::path, ServerResponse>> m_entries;  // oldest first
};
