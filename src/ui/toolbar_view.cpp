// The toolbar.
#include "ui/toolbar_view.h"

#include <QHBoxLayout>

#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/label_button.h"
#include "ui/theme/styles.h"

namespace {

using Labels = std::array<std::string_view, 5>;  // English, Simplified and Traditional Chinese, Japanese, Korean

// REFRESH and STOP are kept apart because toolbar_label swaps Scan's label for STOP while busy;
// REFRESH is also the first row of LABELS.
constexpr Labels REFRESH = {"Refresh", "刷新", "重新整理", "更新", "새로고침"};
constexpr Labels STOP = {"Stop", "停止", "停止", "停止", "정지"};
// Indexed first by the ToolbarButton value, then by language_index, so the row order must follow
// the enum from Scan to Exit.
constexpr std::array<Labels, 7> LABELS = {{
    REFRESH,
    {"Files", "文件", "檔案", "ファイル", "파일"},
    {"History", "历史对比", "歷史對比", "履歴比較", "이력 비교"},
    {"C: Clean", "C盘清理", "C槽清理", "C: クリーン", "C: 정리"},
    {"Settings", "设置", "設定", "設定", "설정"},
    {"About", "关于", "關於", "について", "정보"},
    {"Exit", "退出", "結束", "終了", "종료"},
}};
// GLYPHS and NAMES follow the same button order; their seven entries match the seven buttons in
// m_buttons.
constexpr std::array<char32_t, 7> GLYPHS = {ICON_SCAN,     ICON_FOLDER, ICON_HISTORY, ICON_CLEAN,
                                            ICON_SETTINGS, ICON_ABOUT,  ICON_EXIT};
constexpr std::array<const char*, 7> NAMES = {"toolbar_scan",     "toolbar_files", "toolbar_history", "toolbar_cleanup",
                                              "toolbar_settings", "toolbar_about", "toolbar_exit"};

}  // namespace

// Only Scan depends on `busy`. For example, Scan in Japanese reads "停止" while busy and "更新"
// otherwise.
std::string_view toolbar_label(ToolbarButton button, Language language, bool busy) {
  if (button == ToolbarButton::Scan && busy) return STOP[language_index(language)];
  return LABELS[static_cast<size_t>(button)][language_index(language)];
}

ToolbarView::ToolbarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("toolbar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(2);
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    auto* b = new LabelButton(this);
    b->setObjectName(QString::fromUtf8(NAMES[i]));
    b->set_padding(QMargins(12, 10, 12, 10));
    b->set_spacing(4);
    b->set_centered(true);
    // Cleanup alone is 110 px wide; every other button is 100.
    b->setFixedWidth(static_cast<ToolbarButton>(i) == ToolbarButton::Cleanup ? 110 : 100);
    // The first (Scan) and last (Exit) buttons take the toolbar look. The five between them are
    // tabs, whose "selected" flag build sets.
    bool tab = i != 0 && i != m_buttons.size() - 1;
    set_zstyle(b, tab ? zstyle::TAB : zstyle::TOOLBAR);
    m_buttons[i] = b;
    // The stretch goes in before Exit only, so Exit sits at the right edge and the other six pack
    // to the left.
    if (i == m_buttons.size() - 1) row->addStretch(1);
    row->addWidget(b);
  }
  // Connects a button's click to posting whatever `make` returns. `make` runs at each click, so
  // every click posts a fresh message.
  auto on = [this](ToolbarButton which, auto make) {
    connect(m_buttons[static_cast<size_t>(which)], &QPushButton::clicked, this, [this, make] { this->post(make()); });
  };
  // The button means what it showed when pressed: a Stop pressed just as the scan ends (the
  // button turns into Refresh under the pointer) must not start a new scan.
  connect(m_buttons[0], &QPushButton::pressed, this, [this] { m_pressed_busy = m_busy; });
  // The click cancels when the button is busy now or was busy at press. Suppose Stop is pressed,
  // the scan ends and build sets m_busy false before release: m_pressed_busy is still true, so
  // CancelScan is posted rather than Refresh. Clearing it afterwards keeps the next click from
  // inheriting it.
  connect(m_buttons[0], &QPushButton::clicked, this, [this] {
    if (m_busy || m_pressed_busy) this->post(Message::CancelScan{});
    else this->post(Message::Refresh{});
    m_pressed_busy = false;
  });
  on(ToolbarButton::Files, [] { return Message::ShowFiles{}; });
  on(ToolbarButton::History, [] { return Message::ShowHistory{}; });
  on(ToolbarButton::Cleanup, [] { return Message::ShowCleanup{}; });
  on(ToolbarButton::Settings, [] { return Message::OpenSettings{}; });
  on(ToolbarButton::About, [] { return Message::OpenAbout{}; });
  on(ToolbarButton::Exit, [] { return Message::RequestExit{}; });
}

// Busy means a progress text is present. Any change in the key or the colours rebuilds every
// button.
void ToolbarView::render(const AppState& state, const ThemeColors& colors) {
  bool busy = state.progress_text.has_value();
  auto key = std::make_tuple(state.header_version, state.main_view == MainTab::History,
                             state.main_view == MainTab::Cleanup, busy);
  if (m_key.changed(key, colors)) build(state);
}

void ToolbarView::build(const AppState& state) {
  // m_busy is stored at build time, not in render, so the Scan click handler judges by what the
  // button currently shows.
  m_busy = state.progress_text.has_value();
  // One entry per button. Scan and Exit are listed as false, but the loop never applies a flag to
  // them.
  const std::array<bool, 7> selected = {false,
                                        state.main_view == MainTab::Files,
                                        state.main_view == MainTab::History,
                                        state.main_view == MainTab::Cleanup,
                                        state.settings_open,
                                        state.about_open,
                                        false};
  // Both fonts are made once per build and shared by all seven buttons.
  QFont glyph_font = ui_font(12.5, false, FontFamily::Icons);
  QFont label_font = ui_font(13, true);
  for (size_t i = 0; i < m_buttons.size(); ++i) {
    auto which = static_cast<ToolbarButton>(i);
    // While busy, Scan shows the stop glyph alongside the STOP label from toolbar_label.
    char32_t glyph = (i == 0 && m_busy) ? ICON_STOP : GLYPHS[i];
    QString label = QString::fromUtf8(toolbar_label(which, state.language, m_busy));
    // Each button gets two runs: the glyph, then the label.
    m_buttons[i]->set_runs({text_run(icon_glyph(glyph), glyph_font, 12.5, 3), text_run(label, label_font, 13)});
    // The same test as in the constructor, so only the tab buttons carry the "selected" flag.
    if (i != 0 && i != m_buttons.size() - 1) set_style_flag(m_buttons[i], "selected", selected[i]);
  }
}
