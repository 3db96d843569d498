// The C: Clean details pane: one candidate in detail (what it is, how large and old, where it
// lies) and its analysis, or the placeholder when no listed candidate is chosen.
#pragma once

#include <QVBoxLayout>

#include <filesystem>
#include <optional>

#include "ui/widgets/panel.h"

class CleanupDetailsPane : public Panel {
 public:
  explicit CleanupDetailsPane(PostFn post, QWidget* parent = nullptr);
  // Rebuilds only when the advisor's version, the language or the theme changed.
  void render(const AppState& state, const ThemeColors& colors) override;

 private:
  struct Key {
    uint64_t advisor_version = 0;
    Language language = Language::English;
    std::optional<size_t> item;
    bool operator==(const Key&) const = default;
  };

  QWidget* placeholder(const AppState& state, const ThemeColors& colors);
  QWidget* candidate_view(const AppState& state, const CleanupItem& item, const ThemeColors& colors);

  QVBoxLayout* m_layout = nullptr;
  QWidget* m_shown = nullptr;
  LazyKey<Key> m_key;
};
