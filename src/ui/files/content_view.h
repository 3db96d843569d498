// The Files tab's content area: path bar over the scanning notice, the Scan button, or the
// subview bar with the file list or the statistics.
#pragma once

#include <array>
#include <string>

#include "ui/widgets/panel.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class FileListView;
class CategoryStatsView;
class ExtensionStatsView;
class PathBarView;

// The placeholder the Categories and Extensions subviews show while the cache holds no
// statistics of the shown folder.
std::string stats_placeholder(const AppState& state);

class ContentView : public Panel {
 public:
  explicit ContentView(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  FileListView* file_list() const { return m_list; }
  CategoryStatsView* categories() const { return m_categories; }
  ExtensionStatsView* extensions() const { return m_extensions; }

 private:
  QWidget* build_scan_page();
  QWidget* build_browse_page();
  void render_browse(const AppState& state, const ThemeColors& colors);

  PathBarView* m_path_bar = nullptr;
  QStackedWidget* m_body = nullptr;  // scanning notice, Scan button, browse
  QLabel* m_notice = nullptr;
  QPushButton* m_scan = nullptr;
  std::array<QPushButton*, 3> m_subviews{};
  QStackedWidget* m_subview_body = nullptr;  // file list, statistics placeholder, the two views
  FileListView* m_list = nullptr;
  QLabel* m_placeholder = nullptr;
  CategoryStatsView* m_categories = nullptr;
  ExtensionStatsView* m_extensions = nullptr;
};
