// The Settings dialog: general options, the scheduled folder scans and the snapshot storage.
#include "ui/dialogs/settings_dialog.h"

#include <fmt/format.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

#include "utils/time_format.h"
#include "settings/texts.h"
#include "snapshot/snapshot_trend.h"
#include "ui/widgets/pick_list.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/layout_helpers.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/overlays/overlay_view.h"
#include "ui/theme/styles.h"

namespace {

using C = ThemeColors;

// The body's and the buttons' height together, where the window has room.
constexpr int BODY_HEIGHT = 480;
// The room the dialog leaves between itself and the window's top and bottom edges.
constexpr int WINDOW_MARGIN = 8;

// The order must match threshold_index (10 → 0, 50 → 1, 100 → 2), and threshold_mb_of compares
// these exact strings.
constexpr std::array<const char*, 3> THRESHOLD_OPTIONS = {"≥ 10 MB", "≥ 50 MB", "≥ 100 MB"};
// The order must match prune_index: 10 → 0, 50 → 1, 100 → 2, 500 → 3.
constexpr std::array<const char*, 4> PRUNE_OPTIONS = {"10 MB", "50 MB", "100 MB", "500 MB"};
// Parallel with INTERVAL_NAMES: picking name i in a row's list posts INTERVALS[i].
constexpr std::array<ScheduleInterval, 6> INTERVALS = {ScheduleInterval::Disabled, ScheduleInterval::Hour1,
                                                       ScheduleInterval::Hours3,   ScheduleInterval::Hours6,
                                                       ScheduleInterval::Hours12,  ScheduleInterval::Hours24};
constexpr std::array<const char*, 6> INTERVAL_NAMES = {"Disabled", "1 hour", "3 hours", "6 hours", "12 hours",
                                                       "24 hours"};

// The message of a chosen option text, compared byte for byte.
uint32_t threshold_mb_of(const std::string& text) {
  // Any text other than the 100 and 50 options, "≥ 10 MB" included, gives 10.
  if (text == "≥ 100 MB") return 100;
  if (text == "≥ 50 MB") return 50;
  return 10;
}

uint64_t prune_mb_of(const std::string& text) {
  // Unmatched text, the "50 MB" option included, falls to 50, the value prune_index also shows for
  // any size it does not list.
  if (text == "10 MB") return 10;
  if (text == "100 MB") return 100;
  if (text == "500 MB") return 500;
  return 50;
}

// Any size but 50 and 100 shows the first option; 25 selects index 0, "≥ 10 MB".
int threshold_index(uint64_t mb) { return mb == 100 ? 2 : (mb == 50 ? 1 : 0); }

int prune_index(uint64_t mb) {
  // 50, and any size without its own option, selects index 1.
  switch (mb) {
    case 10: return 0;
    case 100: return 2;
    case 500: return 3;
    default: return 1;
  }
}

// No margins or spacing, so each caller adds its gaps explicitly; children sit centred vertically.
QHBoxLayout* row_layout(QWidget* w) {
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  l->setAlignment(Qt::AlignVCenter);
  return l;
}

void select(QComboBox* pick, int index) {
  // Leaves an unchanged pick alone, so an open list is not disturbed by each render.
  if (pick->currentIndex() == index) return;
  // The blocker silences the list's signals while the index is set from the state, so the change
  // is not reported back as the user's choice.
  QSignalBlocker block(pick);
  pick->setCurrentIndex(index);
}

QLabel* section_title(QWidget* parent, std::string_view text, const ThemeColors& colors) {
  // The bold font is passed in so section titles differ from the plain 13 px labels.
  QFont font = ui_font(13, true);
  return text_label(parent, text, 13, colors[C::TEXT], &font);
}

}  // namespace

const SettingsTexts& settings_texts(Language language) {
  // Each table is built once, on first use, and lives for the rest of the program, so the
  // references returned stay valid; the storage text keeps a `{}` that update_values fills with
  // the size in MB.
  static const SettingsTexts EN{"Settings", "General", "Launch on startup", "Language", "Theme",
                                "Snapshot file threshold", "No scheduled scans", "Snapshot Storage",
                                "Snapshot storage: {} MB", "Open folder", "Prune snapshots with change <", "Prune"};
  static const SettingsTexts ZH{"设置", "通用", "开机自启", "语言", "主题", "快照文件阈值", "暂无定时扫描任务",
                                "快照存储", "快照存储：{} MB", "打开目录", "清理变化量小于", "清理"};
  static const SettingsTexts JA{"設定", "一般", "起動時に実行", "言語", "テーマ", "スナップショットファイル閾値",
                                "スケジュールスキャンなし", "スナップショット容量", "スナップショット容量: {} MB",
                                "フォルダを開く", "変化量が未満のスナップショットを整理", "整理"};
  static const SettingsTexts KO{"설정", "일반", "시스템 시작 시 실행", "언어", "테마", "스냅샷 파일 임계값",
                                "예약된 스캔 작업이 없습니다", "스냅샷 저장 공간", "스냅샷 저장 공간: {} MB",
                                "폴더 열기", "변화량이 다음보다 적은 스냅샷 정리", "정리"};
  switch (language) {
    case Language::SimplifiedChinese:
    // Traditional Chinese shares the Simplified table.
    case Language::TraditionalChinese: return ZH;
    case Language::Japanese: return JA;
    case Language::Korean: return KO;
    default: return EN;
  }
}

std::string schedule_path_cell(const std::string& path) {
  // Counts code points, not bytes or UTF-16 units, so a character outside the BMP counts once.
  QList<uint> chars = QString::fromStdString(path).toUcs4();
  if (chars.size() <= 50) return path;
  // A 60-code-point path becomes "…" plus its last 47, 48 in all; a path of 50 or fewer comes back
  // unchanged.
  QList<uint> tail = chars.mid(chars.size() - 47);
  return "…" + QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size()).toStdString();
}

SettingsDialog::SettingsDialog(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("settings_dialog"));
  // Only the backdrop exists until the first render; build() creates the panel there.
  m_backdrop = new Backdrop(poster(), this);
  m_backdrop->setObjectName(QStringLiteral("settings_backdrop"));
}

void SettingsDialog::render(const AppState& s, const ThemeColors& colors) {
  m_backdrop->set_look(colors[C::BACKDROP], Message::CloseSettings{});
  // The panel is rebuilt only when the language or theme changes; the values are pushed into it on
  // every render, then it is re-centred.
  if (m_lazy.changed(s.language, colors)) build(s, colors);
  update_values(s, colors);
  place();
}

std::vector<SettingsDialog::Row> SettingsDialog::rows_of(const AppState& s) const {
  const UiTexts& t = ui_texts(s.language);
  int64_t bias = LOCAL_ZONE;
  std::vector<Row> rows;
  for (const ScheduleEntry& e : s.schedule_draft.entries) {
    // Every row starts as "never" with no mark; the fields below override that when data exists.
    Row row{e.id, e.path, e.interval, std::string(t.schedule_never), 0};
    // The entry's own last scan wins over the newest snapshot found for it.
    if (e.last_scan_ts) {
      row.last_scan = format_local_datetime(static_cast<int64_t>(*e.last_scan_ts), bias);
    } else if (auto newest = s.schedule_newest_snapshots.find(e.id); newest != s.schedule_newest_snapshots.end()) {
      // Read when the dialog opened (or the row was added), never here: a draw must not wait
      // on a snapshot folder of tens of thousands of files.
      row.last_scan = format_local_datetime(static_cast<int64_t>(newest->second), bias);
    }
    // A running scan shows mark 1 even when a last run is also recorded; mark 2 is used only when
    // nothing is running.
    if (s.running_schedules.contains(e.id)) row.mark = 1;
    else if (s.schedule_last_run.contains(e.id)) row.mark = 2;
    rows.push_back(std::move(row));
  }
  return rows;
}

void SettingsDialog::build(const AppState& s, const ThemeColors& colors) {
  if (m_box != nullptr) {
    m_box->hide();
    // Hidden now and deleted later, as its button may be handling the click that changed the
    // language.
    m_box->deleteLater();
  }
  m_language = s.language;
  // The new rows layout starts empty; without the reset, rows equal to the last key would be
  // skipped and the new panel would show none.
  m_rows_key.reset();
  m_box = box_widget(this, zbox::DIALOG_PANEL);
  m_box->setObjectName(QStringLiteral("settings_panel"));
  m_box->setFixedWidth(700);
  auto* column = new QVBoxLayout(m_box);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  column->addWidget(build_header(colors));

  auto* body = new QWidget();
  body->setObjectName(QStringLiteral("settings_body"));
  auto* items = new QVBoxLayout(body);
  items->setContentsMargins(20, 16, 20, 16);
  items->setSpacing(2);
  // Each divider gets its spacing before and after, on top of the layout's spacing of 2.
  auto divider = [&](int before, int after) {
    items->addSpacing(before);
    items->addWidget(menu_divider(body));
    items->addSpacing(after);
  };
  items->addWidget(section_title(body, settings_texts(m_language).general_title, colors));
  items->addSpacing(8);
  items->addWidget(build_general(colors));
  divider(10, 10);
  items->addWidget(build_schedule(colors));
  divider(10, 10);
  items->addWidget(build_storage(colors));
  items->addStretch(1);

  // Save and Cancel sit below the body, so that they stay in view while it scrolls; the body
  // and they together are at most 480 high.
  QWidget* footer = build_buttons();
  // The footer is built first so its height can be measured; with a footer 57 high the body gets
  // 423, keeping the two within 480.
  m_body = new DialogBody(body, BODY_HEIGHT - footer->sizeHint().height(), /*fill=*/false, m_box);
  m_body->setObjectName(QStringLiteral("settings_scroll"));
  column->addWidget(m_body);
  column->addWidget(footer);
  m_box->show();
}

bool SettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  // Only the pick lists install this filter; their wheel events scroll the body's viewport and are
  // consumed, so no list changes its value from the wheel.
  if (event->type() == QEvent::Wheel && m_body != nullptr && qobject_cast<QComboBox*>(watched) != nullptr) {
    QCoreApplication::sendEvent(m_body->viewport(), event);
    return true;
  }
  return Panel::eventFilter(watched, event);
}

QWidget* SettingsDialog::build_header(const ThemeColors& colors) {
  QWidget* header = box_widget(m_box, zbox::DIALOG_HEADER);
  auto* row = row_layout(header);
  row->setContentsMargins(12, 4, 12, 4);
  row->addWidget(text_label(header, settings_texts(m_language).title, 13, colors[C::TEXT]));
  row->addStretch(1);
  auto* close = new QPushButton(QStringLiteral("✕"), header);
  close->setObjectName(QStringLiteral("settings_close"));
  close->setFont(ui_font(13));
  set_zstyle(close, zstyle::FLAT);
  set_button_padding(close, 4, 10);
  close->setFocusPolicy(Qt::TabFocus);
  connect(close, &QPushButton::clicked, this, [this] { this->post(Message::CloseSettings{}); });
  row->addWidget(close);
  return header;
}

QComboBox* SettingsDialog::pick_list(QWidget* parent, const std::vector<std::string>& options, double px,
                                     bool compact) {
  auto* pick = new PickList(parent);
  pick->setFont(ui_font(px));
  set_zstyle(pick, zstyle::PICK_LIST);
  // The property is read by the style only; the compact lists are the per-row interval picks.
  if (compact) pick->setProperty("compact", true);
  pick->setFocusPolicy(Qt::NoFocus);
  // A pick list under the pointer would take the wheel and change its value while the user
  // scrolls the body: the wheel scrolls the body instead (eventFilter).
  pick->installEventFilter(this);
  for (const auto& o : options) pick->addItem(qs(o));
  // Each list is as wide as its longest option.
  pick->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return pick;
}

QWidget* SettingsDialog::build_general(const ThemeColors& colors) {
  const SettingsTexts& st = settings_texts(m_language);
  auto* w = new QWidget(m_box);
  auto* row = row_layout(w);

  auto* check = new QPushButton(w);
  check->setObjectName(QStringLiteral("settings_autostart"));
  set_zstyle(check, zstyle::HOVER_TEXT);
  check->setFocusPolicy(Qt::TabFocus);
  auto* inner = row_layout(check);
  inner->setContentsMargins(8, 4, 8, 4);
  m_check_glyph = new QLabel(check);
  m_check_glyph->setFont(ui_font(13, false, FontFamily::Icons));
  auto* label = text_label(check, fmt::format(" {}", st.launch_label), 13, colors[C::TEXT]);
  // The labels let presses through, so a click anywhere on the row reaches the button.
  for (QLabel* l : {m_check_glyph, label}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  inner->addWidget(m_check_glyph);
  inner->addWidget(label);
  // Always starts unchecked; update_values sets the real state on the first render.
  set_label(m_check_glyph, icon_glyph(ICON_UNCHECKED), colors[C::TEXT]);
  // The button's size is fixed to its inner layout's hint: a push button would otherwise size
  // itself by its own text, which is empty.
  check->setFixedSize(inner->sizeHint());
  connect(check, &QPushButton::clicked, this, [this] { this->post(Message::ToggleAutostart{}); });
  row->addWidget(check);
  row->addSpacing(16);

  std::vector<std::string> languages;
  // The list follows ALL_LANGUAGES' order, so an index from activated maps straight back to a
  // language.
  for (Language l : ALL_LANGUAGES) languages.push_back(language_display_name(l));
  row->addWidget(text_label(w, fmt::format("{}:", st.language_label), 13, colors[C::TEXT]));
  row->addSpacing(4);
  m_language_pick = pick_list(w, languages, 13, false);
  m_language_pick->setObjectName(QStringLiteral("settings_language"));
  connect(m_language_pick, &QComboBox::activated, this, [this](int i) {
    // An index outside 0 to 4 posts nothing.
    if (i >= 0 && i < 5) this->post(Message::SetLanguage{ALL_LANGUAGES[static_cast<size_t>(i)]});
  });
  row->addWidget(m_language_pick);
  row->addSpacing(16);

  row->addWidget(text_label(w, fmt::format("{}:", st.theme_label), 13, colors[C::TEXT]));
  row->addSpacing(4);
  m_theme_pick = pick_list(w, {theme_display_name(ThemeChoice::Dark), theme_display_name(ThemeChoice::Light)}, 13,
                           false);
  m_theme_pick->setObjectName(QStringLiteral("settings_theme"));
  connect(m_theme_pick, &QComboBox::activated, this, [this](int i) {
    // Index 1 is Light, any other Dark, matching the two items added above.
    this->post(Message::SetTheme{i == 1 ? ThemeChoice::Light : ThemeChoice::Dark});
  });
  row->addWidget(m_theme_pick);
  row->addStretch(1);
  return w;
}

static QPushButton* settings_button(QWidget* parent, std::string_view text, double px, int pad_v, int pad_h) {
  auto* b = new QPushButton(qs(text), parent);
  b->setFont(ui_font(px));
  set_zstyle(b, zstyle::OUTLINE);
  set_button_padding(b, pad_v, pad_h);
  b->setFocusPolicy(Qt::TabFocus);  // reached with Tab; a click leaves the focus where it is
  return b;
}

QWidget* SettingsDialog::build_schedule(const ThemeColors& colors) {
  const UiTexts& t = ui_texts(m_language);
  const SettingsTexts& st = settings_texts(m_language);
  auto* w = new QWidget(m_box);
  auto* items = new QVBoxLayout(w);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(2);

  auto* title = new QWidget(w);
  auto* title_row = row_layout(title);
  title_row->addWidget(section_title(title, t.schedule_title, colors));
  title_row->addSpacing(10);
  // The note wraps within the fixed-width dialog rather than widening it or being cut.
  QLabel* note = text_label(title, t.snapshot_auto_note, 11.5, colors[C::TEXT_MUTED]);
  note->setObjectName(QStringLiteral("schedule_note"));
  note->setWordWrap(true);
  // The ignored width and the minimum of 1 let the note take only the space the title leaves and
  // wrap there, rather than widening the 700-wide panel.
  note->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  note->setMinimumWidth(1);
  title_row->addWidget(note, 1);
  items->addWidget(title);
  items->addSpacing(6);

  auto* header = new QWidget(w);
  auto* header_row = row_layout(header);
  auto muted = [&](std::string_view text, int width) {
    QLabel* l = text_label(header, text, 11.5, colors[C::TEXT_MUTED]);
    // A width of 0 leaves the label unfixed; the path column takes the row's stretch instead.
    if (width > 0) l->setFixedWidth(width);
    return l;
  };
  header_row->addWidget(muted(t.schedule_column_path, 0), 1);
  // These widths and gaps match build_row's cells: 110, 12, 120, then 16, which a row without a
  // mark makes of 12 and 4, and 150.
  header_row->addWidget(muted(t.schedule_column_interval, 110));
  header_row->addSpacing(12);
  header_row->addWidget(muted(t.schedule_column_last_scan, 120));
  header_row->addSpacing(16);
  QLabel* actions = muted(t.schedule_column_actions, 150);
  actions->setAlignment(Qt::AlignCenter);
  header_row->addWidget(actions);
  items->addWidget(header);
  items->addSpacing(4);

  m_rows = new QWidget(w);
  m_rows->setObjectName(QStringLiteral("settings_rows"));
  m_rows_layout = new QVBoxLayout(m_rows);
  m_rows_layout->setContentsMargins(0, 0, 0, 0);
  m_rows_layout->setSpacing(2);
  items->addWidget(m_rows);
  items->addSpacing(4);

  auto* add = new QWidget(w);
  auto* add_row = row_layout(add);
  m_path_input = new QLineEdit(add);
  m_path_input->setObjectName(QStringLiteral("settings_schedule_path"));
  m_path_input->setFont(ui_font(11.5));
  m_path_input->setPlaceholderText(qs(t.schedule_new_path_placeholder));
  // textEdited fires only on the user's typing, not on the setText in update_values, so showing
  // the state never posts it back.
  connect(m_path_input, &QLineEdit::textEdited, this,
          [this](const QString& text) { this->post(Message::ScheduleFolderChanged{text.toStdString()}); });
  // Enter in the field adds the folder just as the Add button does.
  connect(m_path_input, &QLineEdit::returnPressed, this, [this] { this->post(Message::AddSchedule{}); });
  add_row->addWidget(m_path_input, 1);
  add_row->addSpacing(4);
  QPushButton* browse = settings_button(add, t.schedule_browse, 11.5, 2, 6);
  connect(browse, &QPushButton::clicked, this, [this] { this->post(Message::BrowseScheduleFolder{}); });
  add_row->addWidget(browse);
  add_row->addSpacing(4);
  QPushButton* add_button = settings_button(add, t.schedule_add, 11.5, 2, 6);
  connect(add_button, &QPushButton::clicked, this, [this] { this->post(Message::AddSchedule{}); });
  add_row->addWidget(add_button);
  items->addWidget(add);
  items->addSpacing(10);

  auto* threshold = new QWidget(w);
  auto* threshold_row = row_layout(threshold);
  threshold_row->addWidget(text_label(threshold, fmt::format("{}:", st.threshold_label), 13, colors[C::TEXT]));
  threshold_row->addSpacing(8);
  m_threshold_pick = pick_list(threshold, {THRESHOLD_OPTIONS.begin(), THRESHOLD_OPTIONS.end()}, 13, false);
  m_threshold_pick->setObjectName(QStringLiteral("settings_snapshot_threshold"));
  // The chosen option's text is turned back into megabytes by threshold_mb_of.
  connect(m_threshold_pick, &QComboBox::textActivated, this, [this](const QString& text) {
    this->post(Message::SetSnapshotFileThreshold{threshold_mb_of(text.toStdString())});
  });
  threshold_row->addWidget(m_threshold_pick);
  threshold_row->addStretch(1);
  items->addWidget(threshold);
  return w;
}

QWidget* SettingsDialog::build_row(const Row& r, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(m_language);
  auto* w = new QWidget(m_rows);
  auto* row = row_layout(w);
  // A path wider than its cell loses more of its start; the tooltip shows it whole.
  // Alone in its cell and tip, the path needs its hidden characters visible but no isolate.
  auto* path = new FittedLabel(FittedLabel::Mode::Cell, w, Qt::ElideLeft);
  // Hidden characters are made visible before shortening to 50 code points; the label may cut more
  // from the left to fit its width.
  path->set_full_text(qs(schedule_path_cell(show_hidden_characters(r.path))));
  path->setToolTip(qs_visible(r.path));
  path->setFont(ui_font(11.5));
  path->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colors[C::TEXT].name(QColor::HexArgb)));
  path->setObjectName(QStringLiteral("settings_row_path"));
  // An ignored width lets the path shrink to the space its stretch leaves instead of widening the
  // row.
  path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(path, 1);

  auto* cell = new QWidget(w);
  cell->setFixedWidth(110);
  auto* cell_row = row_layout(cell);
  std::vector<std::string> names(INTERVAL_NAMES.begin(), INTERVAL_NAMES.end());
  QComboBox* pick = pick_list(cell, names, 11.5, true);
  pick->setObjectName(QStringLiteral("settings_row_interval"));
  pick->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
  pick->setFixedWidth(90);
  // The modulo keeps the index within the six names whatever value the interval holds.
  pick->setCurrentIndex(static_cast<int>(r.interval) % 6);
  // Only the id is captured, by value; the lambdas never hold the Row, which is discarded once the
  // row is built.
  uint64_t id = r.id;
  connect(pick, &QComboBox::activated, this, [this, id](int i) {
    if (i >= 0 && i < 6) this->post(Message::SetScheduleInterval{id, INTERVALS[static_cast<size_t>(i)]});
  });
  cell_row->addWidget(pick);
  cell_row->addStretch(1);
  row->addWidget(cell);
  row->addSpacing(12);

  QLabel* last = text_label(w, r.last_scan, 11.5, colors[C::TEXT_MUTED]);
  last->setObjectName(QStringLiteral("settings_row_last_scan"));
  last->setFixedWidth(120);
  row->addWidget(last);
  if (r.mark == 0) {
    // Without a mark, 12 stands in its place so the actions column keeps its position.
    row->addSpacing(12);
  } else {
    // A running scan shows ⟳ in the warning colour; a recorded run shows ✓ in the success colour.
    QLabel* mark = text_label(w, r.mark == 1 ? "⟳" : "✓", 11.5, colors[r.mark == 1 ? C::WARNING : C::SUCCESS]);
    mark->setObjectName(QStringLiteral("settings_row_mark"));
    row->addWidget(mark);
  }
  row->addSpacing(4);

  auto* actions = new QWidget(w);
  actions->setFixedWidth(150);
  auto* actions_row = row_layout(actions);
  QPushButton* scan = settings_button(actions, t.schedule_scan_now, 11.5, 2, 4);
  connect(scan, &QPushButton::clicked, this, [this, id] { this->post(Message::RunScheduleNow{id}); });
  actions_row->addWidget(scan);
  actions_row->addSpacing(4);
  QPushButton* remove = settings_button(actions, t.schedule_remove, 11.5, 2, 4);
  connect(remove, &QPushButton::clicked, this, [this, id] { this->post(Message::RemoveSchedule{id}); });
  actions_row->addWidget(remove);
  actions_row->addStretch(1);
  row->addWidget(actions);
  return w;
}

void SettingsDialog::fill_rows(const std::vector<Row>& rows, const ThemeColors& colors) {
  // The same entries as before: only the rows that changed are built again (a scan started or
  // finished changes one row, and building every row and laying the box out again shows).
  if (m_rows_key && !rows.empty() && m_rows_key->size() == rows.size() &&
      m_rows_layout->count() == static_cast<int>(rows.size())) {
    for (size_t i = 0; i < rows.size(); ++i) {
      // Rows are compared by position; an equal row keeps its widget.
      if ((*m_rows_key)[i] == rows[i]) continue;
      QWidget* old = m_rows_layout->itemAt(static_cast<int>(i))->widget();
      QWidget* row = build_row(rows[i], colors);
      // replaceWidget returns the layout item that held the old row; deleting it frees the item,
      // while the old widget is hidden and deleted later.
      delete m_rows_layout->replaceWidget(old, row);
      old->hide();
      old->deleteLater();
      row->show();
    }
    return;
  }
  // Empties the layout, the empty-table label included; each old widget is deleted later, the
  // layout item at once.
  while (QLayoutItem* item = m_rows_layout->takeAt(0)) {
    if (QWidget* old = item->widget()) {
      old->hide();
      old->deleteLater();
    }
    delete item;
  }
  // With no entries, a single muted line takes the rows' place.
  if (rows.empty()) {
    QLabel* empty = text_label(m_rows, settings_texts(m_language).empty_table, 11.5, colors[C::TEXT_MUTED]);
    empty->setObjectName(QStringLiteral("settings_rows_empty"));
    m_rows_layout->addWidget(empty);
    empty->show();
  }
  for (const Row& r : rows) {
    QWidget* row = build_row(r, colors);
    m_rows_layout->addWidget(row);
    // Shown now, not when Qt gets round to it: the dialog's height is measured right after.
    row->show();
  }
}

QWidget* SettingsDialog::build_storage(const ThemeColors& colors) {
  const SettingsTexts& st = settings_texts(m_language);
  auto* w = new QWidget(m_box);
  auto* items = new QVBoxLayout(w);
  items->setContentsMargins(0, 0, 0, 0);
  items->setSpacing(2);
  items->addWidget(section_title(w, st.storage_title, colors));
  items->addSpacing(6);

  auto* storage = new QWidget(w);
  auto* storage_row = row_layout(storage);
  m_storage = text_label(storage, "", 13, colors[C::TEXT]);
  m_storage->setObjectName(QStringLiteral("settings_storage"));
  storage_row->addWidget(m_storage);
  storage_row->addSpacing(12);
  QPushButton* open = settings_button(storage, st.open_folder, 13, 4, 10);
  connect(open, &QPushButton::clicked, this, [this] { this->post(Message::OpenSnapshotsFolder{}); });
  storage_row->addWidget(open);
  storage_row->addStretch(1);
  items->addWidget(storage);
  items->addSpacing(4);

  auto* prune = new QWidget(w);
  auto* prune_row = row_layout(prune);
  prune_row->addWidget(text_label(prune, st.prune_label, 13, colors[C::TEXT]));
  prune_row->addSpacing(8);
  m_prune_pick = pick_list(prune, {PRUNE_OPTIONS.begin(), PRUNE_OPTIONS.end()}, 13, false);
  m_prune_pick->setObjectName(QStringLiteral("settings_prune_threshold"));
  connect(m_prune_pick, &QComboBox::textActivated, this, [this](const QString& text) {
    this->post(Message::SetPruneThreshold{prune_mb_of(text.toStdString())});
  });
  prune_row->addWidget(m_prune_pick);
  prune_row->addSpacing(8);
  QPushButton* prune_button = settings_button(prune, st.prune, 13, 4, 10);
  connect(prune_button, &QPushButton::clicked, this, [this] { this->post(Message::PruneSnapshots{}); });
  prune_row->addWidget(prune_button);
  prune_row->addSpacing(12);
  m_notice = text_label(prune, "", 13, colors[C::SUCCESS]);
  m_notice->setObjectName(QStringLiteral("settings_notice"));
  prune_row->addWidget(m_notice);
  prune_row->addStretch(1);
  items->addWidget(prune);
  return w;
}

QWidget* SettingsDialog::build_buttons() {
  const UiTexts& t = ui_texts(m_language);
  auto* footer = new QWidget(m_box);
  footer->setObjectName(QStringLiteral("settings_footer"));
  auto* column = new QVBoxLayout(footer);
  column->setContentsMargins(20, 0, 20, 16);
  column->setSpacing(0);
  column->addWidget(menu_divider(footer));
  column->addSpacing(8);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  QPushButton* save = settings_button(footer, t.settings_save, 13, 4, 8);
  QPushButton* cancel = settings_button(footer, t.settings_cancel, 13, 4, 8);
  save->setObjectName(QStringLiteral("settings_save"));
  cancel->setObjectName(QStringLiteral("settings_cancel"));
  mark_default_button(save);  // every change is saved already: Save only closes
  // Both buttons are 100 wide, whatever their language's text.
  for (QPushButton* b : {save, cancel}) b->setFixedWidth(100);
  connect(save, &QPushButton::clicked, this, [this] { this->post(Message::SaveSettings{}); });
  connect(cancel, &QPushButton::clicked, this, [this] { this->post(Message::CloseSettings{}); });
  row->addWidget(save);
  row->addSpacing(8);
  row->addWidget(cancel);
  row->addStretch(1);
  column->addLayout(row);
  return footer;
}

void SettingsDialog::update_values(const AppState& s, const ThemeColors& colors) {
  bool on = s.schedule_draft.autostart;
  // Checked shows the checked glyph in the accent colour, unchecked the plain glyph in the text
  // colour.
  set_label(m_check_glyph, icon_glyph(on ? ICON_CHECKED : ICON_UNCHECKED), colors[on ? C::ACCENT : C::TEXT]);
  select(m_language_pick, static_cast<int>(language_index(s.language)));
  select(m_theme_pick, s.light_theme ? 1 : 0);
  select(m_threshold_pick, threshold_index(s.snapshot_threshold_mb));
  select(m_prune_pick, prune_index(s.prune_threshold_mb));
  QString input = QString::fromStdString(s.schedule_path_input);
  // Set only when it differs, so text the user has just typed, and which came back through the
  // state, keeps its cursor.
  if (m_path_input->text() != input) {
    QSignalBlocker block(m_path_input);
    m_path_input->setText(input);
  }
  // Bytes to whole megabytes, rounded down: 5,000,000 bytes show 4; no value known shows 0.
  uint64_t mb = s.snapshot_storage_bytes.value_or(0) / 1048576;
  // The format string is chosen by language at run time, so it is passed through fmt::runtime.
  set_label(m_storage, qs(fmt::format(fmt::runtime(settings_texts(m_language).storage_text), mb)), colors[C::TEXT]);
  set_label(m_notice, qs(s.notice_text.value_or("")), colors[C::SUCCESS]);
  // The notice takes no room while there is no text.
  m_notice->setVisible(s.notice_text.has_value());
  std::vector<Row> rows = rows_of(s);
  // The rows are refilled only when their data changed since the last fill; build() clears the key
  // so a new panel always fills.
  if (!m_rows_key || *m_rows_key != rows) {
    fill_rows(rows, colors);
    m_rows_key = std::move(rows);
  }
}

void SettingsDialog::resizeEvent(QResizeEvent* event) {
  Panel::resizeEvent(event);
  place();
}

void SettingsDialog::showEvent(QShowEvent* event) {
  Panel::showEvent(event);
  // Each opening starts at the top of the body, not where the last one was left.
  if (m_body != nullptr) m_body->verticalScrollBar()->setValue(0);
}

void SettingsDialog::place() {
  m_backdrop->setGeometry(rect());
  if (m_box == nullptr) return;
  // The panel may be at most the window's height less 8 above and 8 below; a 400-high window
  // leaves 384.
  fit_dialog(m_box, m_body, height() - 2 * WINDOW_MARGIN);
  QSize size = m_box->size();
  // Centred, but clamped to 0 so that when the window is smaller than the panel its top-left
  // corner stays in view.
  m_box->move(std::max(0, (width() - size.width()) / 2), std::max(0, (height() - size.height()) / 2));
  m_box->raise();
}
