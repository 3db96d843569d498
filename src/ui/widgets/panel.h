// The base of every view: a widget drawn from the state, posting messages on user intent.
#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "app/app_state.h"
#include "app/message.h"
#include "ui/theme/theme_colors.h"

using PostFn = std::function<void(Message)>;

class Panel : public QWidget {
 public:
  explicit Panel(PostFn post, QWidget* parent = nullptr) : QWidget(parent), m_post(std::move(post)) {}

  // Shows what the state holds. Reads the state only and never posts from here. UI thread.
  virtual void render(const AppState& state, const ThemeColors& colors) = 0;

 protected:
  void post(Message message) const { m_post(std::move(message)); }
  const PostFn& poster() const { return m_post; }

 private:
  PostFn m_post;
};

// The cache key of a lazy panel: it rebuilds only when the key or the theme changed.
template <class Key>
class LazyKey {
 public:
  // True, remembering the new key, when a rebuild is due.
  bool changed(const Key& key, const ThemeColors& colors) {
    if (m_key && *m_key == key && m_light == colors.light()) return false;
    m_key = key;
    m_light = colors.light();
    return true;
  }
  void reset() { m_key.reset(); }

 private:
  std::optional<Key> m_key;
  bool m_light = false;
};
