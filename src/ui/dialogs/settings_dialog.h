// The Settings dialog: general options, the scheduled folder scans and the snapshot storage,
// drawn over the window with its own backdrop while the settings are open.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>
#include <vector>

#include "settings/config.h"
#include "ui/widgets/panel.h"

class Backdrop;
class DialogBody;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The texts the dialog holds itself; Traditional Chinese shows the Simplified row.
struct SettingsTexts {
  const char* title;
  const char* general_title;
  const char* launch_label;
  const char* language_label;
  const char* theme_label;
  const char* threshold_label;
  const char* empty_table;
  const char* storage_title;
  const char* storage_text;  // "{}": whole mebibytes
  const char* open_folder;
  const char* prune_label;
  const char* prune;
};
const SettingsTexts& settings_texts(Language language);

// The path cell's text: the path itself up to 50 characters, else "…" and its last 47.
std::string schedule_path_cell(const std::string& path);

class SettingsDialog : public Panel {
 public:
  explicit SettingsDialog(PostFn post, QWidget* parent = nullptr);
  void render(const AppState& state, const ThemeColors& colors) override;

  // The centred dialog panel, for tests.
  QWidget* box() const { return m_box; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What one table row shows; the rows are rebuilt only when one of these changes.
  struct Row {
    uint64_t id = 0;
    std::string path;  // whole; the cell shortens it
    ScheduleInterval interval = ScheduleInterval::Disabled;
    std::string last_scan;
    int mark = 0;  // 0 none, 1 running, 2 done
    bool operator==(const Row&) const = default;
  };

  std::vector<Row> rows_of(const AppState& state) const;
  void build(const AppState& state, const ThemeColors& colors);
  QWidget* build_header(const ThemeColors& colors);
  QWidget* build_general(const ThemeColors& colors);
  QWidget* build_schedule(const ThemeColors& colors);
  QWidget* build_storage(const ThemeColors& colors);
  QWidget* build_buttons();
  QWidget* build_row(const Row& row, const ThemeColors& colors);
  void fill_rows(const std::vector<Row>& rows, const ThemeColors& colors);
  void update_values(const AppState& state, const ThemeColors& colors);
  QComboBox* pick_list(QWidget* parent, const std::vector<std::string>& options, double px, bool compact);
  void place();

  Backdrop* m_backdrop = nullptr;
  QWidget* m_box = nullptr;
  DialogBody* m_body = nullptr;
  LazyKey<Language> m_lazy;
  Language m_language = Language::English;
  std::optional<std::vector<Row>> m_rows_key;
  QWidget* m_rows = nullptr;
  QVBoxLayout* m_rows_layout = nullptr;
  QLabel* m_check_glyph = nullptr;
  QComboBox* m_language_pick = nullptr;
  QComboBox* m_theme_pick = nullptr;
  QComboBox* m_threshold_pick = nullptr;
  QComboBox* m_prune_pick = nullptr;
  QLineEdit* m_path_input = nullptr;
  QLabel* m_storage = nullptr;
  QLabel* m_notice = nullptr;
};
