// The cache of folder answers.
#include "ai_analyzer/analysis_state.h"

#include "utils/paths.h"

const ServerResponse* AnalysisCache::get(const std::filesystem::path& path) const {
  for (const auto& [key, answer] : m_entries) {
    if (paths_equal(key, path)) return &answer;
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
  if (m_entries.size() >= CAPACITY) m_entries.pop_front();
  m_entries.emplace_back(std::move(path), std::move(answer));
}
