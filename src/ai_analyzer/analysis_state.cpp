// The cache of folder answers.
#include "ai_analyzer/analysis_state.h"

#include <vector>

#include "utils/paths.h"

// A linear scan under paths_equal, at most CAPACITY comparisons; null when no key matches. The
// pointer leads into the deque entry, so a later insert for the same path changes the answer it
// shows.
const ServerResponse* AnalysisCache::get(const std::filesystem::path& path) const {
  for (const auto& [key, answer] : m_entries) {
    if (paths_equal(key, path)) return &answer;
  }
  return nullptr;
}

const ServerResponse* AnalysisCache::get_by_text(std::string_view path_text) const {
  if (m_entries.empty()) return nullptr;
  // The query is split once. Each key is turned into text and split by the same path_components,
  // so keys match by their component lists, not by raw text. The early return on an empty cache
  // skips the split.
  std::vector<std::string_view> wanted = path_components(path_text);
  for (const auto& [key, answer] : m_entries) {
    std::string key_text = utf8_from_path(key);
    if (path_components(key_text) == wanted) return &answer;
  }
  return nullptr;
}

void AnalysisCache::insert(std::filesystem::path path, ServerResponse answer) {
  // A known path keeps its place in the order; only its answer changes.
  for (auto& entry : m_entries) {
    if (paths_equal(entry.first, path)) {
      entry.second = std::move(answer);
      return;
    }
  }
  // Eviction happens only for a new key. At 50 entries the front, the earliest first inserted, is
  // dropped before the append, so size never passes CAPACITY.
  if (m_entries.size() >= CAPACITY) m_entries.pop_front();
  m_entries.emplace_back(std::move(path), std::move(answer));
}
