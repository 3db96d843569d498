// The records exchanged with the analysis service: the two request bodies and the answer.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "settings/language.h"

// One of the largest children of an analysed item; written as [name, size, is_dir].
struct TopChild {
  std::string name;
  uint64_t size = 0;
  bool is_dir = false;

  bool operator==(const TopChild&) const = default;
};

// One changed child of a compared folder; written as [name, delta].
struct TopChange {
  std::string name;
  int64_t delta = 0;

  bool operator==(const TopChange&) const = default;
};

// The body of POST "/v1/analyze": a folder, a file or a clean-up candidate. Texts are UTF-8.
struct AnalyzeRequest {
  Language lang = Language::English;
  std::string path;
  uint64_t total_size = 0;
  uint64_t file_count = 0;
  uint64_t dir_count = 0;
  std::vector<TopChild> top_children;
  std::string machine_id;
  bool is_system_drive = false;
};

// The body of POST "/v1/analyze-diff": one path of a snapshot comparison.
struct AnalyzeDiffRequest {
  Language lang = Language::English;
  std::string full_path;
  uint64_t snap_a_ts = 0;  // the newer snapshot, 0 when none is loaded
  uint64_t snap_b_ts = 0;  // the older snapshot, 0 when none is loaded
  uint64_t old_size = 0;
  uint64_t new_size = 0;
  int64_t delta = 0;
  double delta_pct = 0.0;  // written as null when not finite
  std::vector<TopChange> top_children;
  std::vector<TopChange> top_file_changes;  // left out of the body when empty
  std::string machine_id;
};

// The service's answer: the analysis text (simple markdown) and the model's label.
struct ServerResponse {
  std::string text;
  std::string model;

  bool operator==(const ServerResponse&) const = default;
};

// What an analysis worker sends, once: the answer or an error text for the user.
using AnalysisResult = std::expected<ServerResponse, std::string>;
