// The status bar.
#include "ui/status_bar_view.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/view/shown_path.h"
#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/styles.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/qt_text.h"
#include "utils/format.h"

namespace {

constexpr std::array<const char*, 5> UPDATE_TEXT = {"Update available", "有新版本可下载", "有新版本可下載",
                                                    "新しいバージョンが利用可能", "새 버전을 사용할 수 있습니다"};

// What a line keeps of a text from each of its ends: the tooltip shows the whole text of any
// line the window can produce (a path of a few thousand characters and its reason), while a
// line cannot make the label measure without bound.
constexpr size_t LINE_END_CHARS = 4096;

// A line of the bar: as wide as its text where there is room, and cut where there is not, its
// paths first (their start and final name kept), so that the reason of an error stays in view
// at any window width; the tooltip then holds the whole line.
FittedLabel* make_label(QWidget* parent, double size) {
  auto* l = new FittedLabel(FittedLabel::Mode::Line, parent);
  l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  l->set_paths_cut_first(true);
  l->setFont(ui_font(size));
  return l;
}

}  // namespace

StatusMainText status_main_text(const AppState& s) {
  const UiTexts& t = ui_texts(s.language);
  if (s.progress_text) return {*s.progress_text, ThemeColors::STATUS_TEXT};
  if (!s.scan_tree) return {std::string(t.select_directory_hint), ThemeColors::TEXT_MUTED};
  std::string size = format_size(s.scan_tree->total_size);
  std::string files = format_thousands(s.scan_tree->file_count);
  if (s.showing_cached) {
    return {fmt::format("{}  {}  |  {} {}  {}", t.total_label, size, files, t.files_unit, t.cached_result_hint),
            ThemeColors::STATUS_TEXT};
  }
  std::string elapsed = s.last_scan_secs ? fmt::format("  |  {} {:.2f}s", t.elapsed_label, *s.last_scan_secs) : "";
  return {fmt::format("{}  {}  |  {} {}{}", t.total_label, size, files, t.files_unit, elapsed),
          ThemeColors::STATUS_TEXT};
}

StatusBarView::StatusBarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("status_bar"));
  setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(8);
  m_main.label = make_label(this, 12);
  m_error.label = make_label(this, 12);
  m_info.label = make_label(this, 12);
  m_export.label = make_label(this, 12);
  m_saving.label = make_label(this, 11.5);
  m_update = new QPushButton(this);
  m_update->setFont(ui_font(12));
  set_zstyle(m_update, zstyle::LINK);
  m_update->setCursor(Qt::PointingHandCursor);
  m_clipboard.label = make_label(this, 13);
  row->addWidget(m_main.label);
  row->addWidget(m_error.label);
  row->addWidget(m_info.label);
  row->addWidget(m_export.label);
  row->addStretch(1);
  row->addWidget(m_saving.label);
  row->addWidget(m_update);
  row->addWidget(m_clipboard.label);
  connect(m_update, &QPushButton::clicked, this, [this] {
    if (!m_update_url.empty()) this->post(Message::OpenExternal{m_update_url});
  });
}

// Sets text and colour only when they differ, and shows the label only with a text. The lines
// carry names and paths, isolated where they were put in; a direction control that reached a
// line otherwise is shown visibly rather than reordering the rest of it.
void StatusBarView::show_text(Line& line, const std::string& text, const QColor& color) {
  if (line.text != text) {
    line.label->set_full_text(qs(cut_middle(visible_direction_controls_in_line(text), LINE_END_CHARS)));
    line.text = text;
  }
  QString sheet = QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb));
  if (line.label->styleSheet() != sheet) line.label->setStyleSheet(sheet);
  line.label->setVisible(!text.empty());
}

void StatusBarView::render(const AppState& s, const ThemeColors& c) {
  const UiTexts& t = ui_texts(s.language);
  QString sheet = QStringLiteral("#status_bar { background: %1; }").arg(css_color(c, ThemeColors::BACKGROUND));
  if (styleSheet() != sheet) setStyleSheet(sheet);

  StatusMainText main = status_main_text(s);
  show_text(m_main, main.text, c[main.color]);
  show_text(m_error, s.error_text ? fmt::format("⚠ {}", *s.error_text) : "", c[ThemeColors::DANGER]);
  show_text(m_info, s.info_text ? fmt::format("✓ {}", *s.info_text) : "", c[ThemeColors::SUCCESS]);
  // A failed export reads as an error: the error's mark and colour, never the success ones.
  bool export_failed = s.export_status && s.export_status->failed;
  std::string export_line;
  if (s.export_status) export_line = fmt::format("{} {}", export_failed ? "⚠" : "📊", s.export_status->text);
  show_text(m_export, export_line, c[export_failed ? ThemeColors::DANGER : ThemeColors::SUCCESS]);
  show_text(m_saving, s.snapshot_save_rx ? std::string(t.saving_snapshot) : "", c[ThemeColors::WARNING]);

  m_update_url = s.update_url.value_or("");
  QString update_text = QString::fromUtf8(UPDATE_TEXT[language_index(s.language)]);
  if (m_update->text() != update_text) m_update->setText(update_text);
  QString update_sheet = QStringLiteral("color: %1;").arg(c[ThemeColors::DANGER].name(QColor::HexArgb));
  if (m_update->styleSheet() != update_sheet) m_update->setStyleSheet(update_sheet);
  m_update->setVisible(s.update_url.has_value());

  std::string clip;
  if (!s.clipboard.items.empty()) {
    bool cut = s.clipboard.mode == ClipboardMode::Cut;
    clip = fmt::format("{} {} {} {}", cut ? "✂" : "📋", cut ? t.clipboard_cut : t.clipboard_copied,
                       s.clipboard.items.size(), t.items_unit);
  }
  show_text(m_clipboard, clip, c[ThemeColors::PRIMARY]);
}
