// The details pane: what the clicked item is and holds, and its analysis.
#pragma once

#include <QVBoxLayout>

#include <cstdint>
#include <optional>
#include <string>

#include "app/view/details_content.h"
#include "ui/widgets/panel.h"

struct ServerResponse;
class QBoxLayout;
class QScrollArea;
class FittedLabel;

class DetailsPaneView : public Panel {
 public:
  explicit DetailsPaneView(PostFn post, QWidget* parent = nullptr);
  // Rebuilds only when the details version or the theme changed.
  void render(const AppState& state, const ThemeColors& colors) override;
  // The file a list row found for the path it posts: asked to show that very path of that very
  // tree, the pane takes it instead of finding it again by walking down the path's folders,
  // which for a file 100,000 folders deep took several milliseconds of the click. The last one
  // is kept. UI thread.
  static void know_file(const DirNodePtr& tree, std::string path, FileRef file);

 private:
  void build(const AppState& state, const ThemeColors& colors);
  QWidget* hint_view(const AppState& state, const ThemeColors& colors);
  QWidget* scrolled(QWidget* content);
  void add_folder_view(QBoxLayout* column, const DirNode& folder, const AppState& state,
                       const ServerResponse* answer, const ThemeColors& colors);
  void add_file_view(QBoxLayout* column, const FileRef& file, const AppState& state,
                     const ServerResponse* answer, const ThemeColors& colors);
  // Shows another file in the file view already built: its texts are set in place and only the
  // analysis part is made anew, as building the whole view costs tens of milliseconds a click.
  void update_file_view(const FileRef& file, const AppState& state, const ServerResponse* answer,
                        const ThemeColors& colors);
  // The analysis part of a file view, in a box of its own that an update replaces.
  QWidget* file_analysis_box(const AppState& state, const ServerResponse* answer, const ThemeColors& colors);
  void add_largest_items(QBoxLayout* column, const DirNode& folder, const AppState& state,
                         const ThemeColors& colors);
  void add_analysis(QBoxLayout* column, const AppState& state, const ServerResponse* answer,
                    const ThemeColors& colors);

  // The item of the last build, found again only when the item or the tree changed: finding a
  // deep item walks its whole path, and the pane is rebuilt for many other reasons.
  const DetailsTarget& target_of(const AppState& state);

  QVBoxLayout* m_layout = nullptr;
  std::optional<std::string> m_target_path;
  DirNodePtr m_target_tree;  // held, so that the target's pointers stay valid
  DetailsTarget m_target;
  QWidget* m_shown = nullptr;
  // The widgets of the file view shown, when `m_shown` is one, and the theme and language it was
  // built in.
  struct FileView {
    bool light = false;
    Language language{};
    QScrollArea* scroll = nullptr;
    QBoxLayout* column = nullptr;
    FittedLabel* name = nullptr;
    FittedLabel* size = nullptr;
    FittedLabel* modified = nullptr;
    FittedLabel* type = nullptr;
    FittedLabel* ratio = nullptr;
    QWidget* analysis = nullptr;
  };
  std::optional<FileView> m_file_view;
  LazyKey<uint64_t> m_key;
};
