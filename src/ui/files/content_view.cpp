// The Files tab's content area.
#include "ui/files/content_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "settings/texts.h"
#include "stats/stats_texts.h"
#include "ui/statistics/category_stats_view.h"
#include "ui/statistics/extension_stats_view.h"
#include "ui/files/file_list_view.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/files/path_bar_view.h"
#include "ui/theme/styles.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/wrap_label.h"

namespace {

using C = ThemeColors;

// One row per language, picked by language_index; column i labels subview button i, and the same i
// is posted as the FilesSubview, so the columns follow that enum's order.
constexpr std::array<std::array<const char*, 3>, 5> SUBVIEW_LABELS = {{
    {"Explorer", "Categories", "Extensions"},
    {"资源管理", "智能分类统计", "扩展名统计"},
    {"資源管理", "智慧分類統計", "副檔名統計"},
    {"エクスプローラー", "分類統計", "拡張子統計"},
    {"탐색기", "분류 통계", "확장자 통계"},
}};

// Read with the same language_index row as SUBVIEW_LABELS.
constexpr std::array<const char*, 5> SCAN_LABEL = {"Scan", "扫描", "掃描", "スキャン", "스캔"};

// Sets the text only when it differs, so a render that changes nothing causes no relayout or
// repaint.
void set_text(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

// The Scan button: the scan glyph and the bold label, coloured like a toolbar button's text.
class ScanButton : public QPushButton {
 public:
  // The height is 28 pixels of padding plus the taller of the label line and the glyph line, which
  // gets 2 more because paintEvent draws the glyph 2 pixels lower. For example, a 24 pixel label
  // and a 22 pixel glyph give 28 + max(24, 24) = 52.
  explicit ScanButton(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("content_scan_button"));
    set_zstyle(this, zstyle::TOOLBAR);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(200);
    setFixedHeight(28 + std::max(QFontMetrics(m_label_font).height(), 2 + QFontMetrics(m_glyph_font).height()));
  }
  void set_look(const QString& label, const ThemeColors& colors) {
    // Only the light or dark choice of the colours is compared, so a colour change that keeps the
    // same lightness does not repaint.
    if (label == m_label && colors.light() == m_colors.light()) return;
    m_label = label;
    m_colors = colors;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPushButton::paintEvent(event);  // the style sheet's background and corners
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // Pressed or hovered draws in TEXT; otherwise it draws in CHIP_TEXT.
    bool lit = isDown() || underMouse();
    p.setPen(m_colors[lit ? C::TEXT : C::CHIP_TEXT]);
    QFontMetrics glyph_metrics(m_glyph_font), label_metrics(m_label_font);
    QString glyph = icon_glyph(ICON_SCAN);
    int glyph_width = glyph_metrics.horizontalAdvance(glyph);
    int label_width = label_metrics.horizontalAdvance(m_label);
    // Centres the glyph, an 8 pixel gap and the label as one group: width 200, glyph 20 and label
    // 50 give x = (200 - 78) / 2 = 61, with the label at 89.
    int x = (width() - (glyph_width + 8 + label_width)) / 2;
    p.setFont(m_glyph_font);
    p.drawText(QRect(x, 2, glyph_width, height()), Qt::AlignLeft | Qt::AlignVCenter, glyph);
    p.setFont(m_label_font);
    p.drawText(QRect(x + glyph_width + 8, 0, label_width, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
  }

 private:
  QFont m_glyph_font = ui_font(18, false, FontFamily::Icons);
  QFont m_label_font = ui_font(18, true);
  QString m_label;
  ThemeColors m_colors = ThemeColors::for_theme(false);
};

// Holds the subview bar: narrower than the bar's buttons it scrolls them sideways, and grows
// by its scrollbar's height so that the buttons are never cut at the bottom.
class SubviewBarScroll : public QScrollArea {
 public:
  // The Ignored horizontal policy lets the layout make the area narrower than the bar, so its
  // buttons scroll. The Fixed vertical policy leaves the height to fit_height.
  explicit SubviewBarScroll(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("files_subview_scroll"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  }
  // The height is the bar's minimum height, plus the scrollbar's height only when the bar needs
  // more width than the area has. For example, a 40 pixel bar needing 360 pixels in a 300 pixel
  // area gets 40 plus the scrollbar. It is set only when it differs, so resizing does not loop.
  void fit_height() {
    if (widget() == nullptr) return;
    int bar = widget()->minimumSizeHint().height();
    bool scrolls = widget()->minimumSizeHint().width() > width();
    int h = bar + (scrolls ? horizontalScrollBar()->sizeHint().height() : 0);
    if (height() != h || minimumHeight() != h) setFixedHeight(h);
  }

 protected:
  // Width decides whether the scrollbar shows, so every resize fits the height again.
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    fit_height();
  }
};

}  // namespace

// Computing and Error count only when their path is the current path; otherwise the text is the
// generic one, "extension_empty" on the Extensions tab and "default" on the others. An error
// appends its message to the text.
std::string stats_placeholder(const AppState& s) {
  if (const auto* c = std::get_if<CategoryStatsState::Computing>(&s.stats_state.value)) {
    if (c->path == s.current_path) return stats_placeholder_text(s.language, "computing");
  }
  if (const auto* e = std::get_if<CategoryStatsState::Error>(&s.stats_state.value)) {
    if (e->path == s.current_path) return stats_placeholder_text(s.language, "error") + e->message;
  }
  return stats_placeholder_text(s.language, s.stats_tab == FilesSubview::Extensions ? "extension_empty" : "default");
}

ContentView::ContentView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("content_view"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_path_bar = new PathBarView(poster(), this);
  m_body = new QStackedWidget(this);

  m_notice = new QLabel(m_body);
  m_notice->setObjectName(QStringLiteral("content_notice"));
  m_notice->setTextFormat(Qt::PlainText);
  m_notice->setAlignment(Qt::AlignCenter);
  m_notice->setFont(ui_font(18));
  m_body->addWidget(m_notice);
  // The page order (notice 0, Scan button 1, browse 2) is what render's page numbers index.
  m_body->addWidget(build_scan_page());
  m_body->addWidget(build_browse_page());

  column->addWidget(m_path_bar);
  column->addWidget(m_body, 1);
}

QWidget* ContentView::build_scan_page() {
  auto* page = new QWidget(m_body);
  auto* centre = new QVBoxLayout(page);
  m_scan = new ScanButton(page);
  centre->addWidget(m_scan, 0, Qt::AlignCenter);
  // Scan posts Refresh; it does not start anything itself.
  connect(m_scan, &QPushButton::clicked, this, [this] { this->post(Message::Refresh{}); });
  return page;
}

QWidget* ContentView::build_browse_page() {
  auto* page = new QWidget(m_body);
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* bar_scroll = new SubviewBarScroll(page);
  auto* bar = new QWidget(bar_scroll);
  bar->setObjectName(QStringLiteral("files_subview_bar"));
  bar->setAttribute(Qt::WA_StyledBackground, true);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(12, 6, 12, 4);
  row->setSpacing(6);
  // Button i posts FilesSubview i and is stored at m_subviews[i], which render_browse labels and
  // marks by the same index.
  for (size_t i = 0; i < m_subviews.size(); ++i) {
    auto* b = new QPushButton(bar);
    b->setObjectName(QStringLiteral("files_subview_%1").arg(i));
    b->setFont(ui_font(13));
    b->setFocusPolicy(Qt::NoFocus);
    set_zstyle(b, zstyle::TAB);
    connect(b, &QPushButton::clicked, this,
            [this, i] { this->post(Message::SetFilesSubview{static_cast<FilesSubview>(i)}); });
    row->addWidget(b, 0, Qt::AlignVCenter);
    m_subviews[i] = b;
  }
  row->addStretch(1);

  auto* line = new QWidget(page);
  line->setObjectName(QStringLiteral("files_subview_rule"));
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setFixedHeight(1);

  m_subview_body = new QStackedWidget(page);
  m_list = new FileListView(poster(), m_subview_body);
  m_placeholder = new WrapLabel(m_subview_body);
  m_placeholder->setObjectName(QStringLiteral("stats_placeholder"));
  m_placeholder->setAlignment(Qt::AlignCenter);
  m_placeholder->setFont(ui_font(13));
  m_categories = new CategoryStatsView(poster(), m_subview_body);
  m_extensions = new ExtensionStatsView(poster(), m_subview_body);
  // Order matters: list 0, placeholder 1, categories 2, extensions 3, as render_browse's sub picks
  // them.
  m_subview_body->addWidget(m_list);
  m_subview_body->addWidget(m_placeholder);
  m_subview_body->addWidget(m_categories);
  m_subview_body->addWidget(m_extensions);

  bar_scroll->setWidget(bar);
  // Fitted only after setWidget, since fit_height does nothing without a widget.
  bar_scroll->fit_height();
  column->addWidget(bar_scroll);
  column->addWidget(line);
  column->addWidget(m_subview_body, 1);
  return page;
}

void ContentView::render(const AppState& s, const ThemeColors& colors) {
  m_path_bar->render(s, colors);
  // Progress text wins even when a tree exists (page 0); no tree shows the Scan button (1);
  // otherwise the browse page (2).
  int page = s.progress_text ? 0 : (!s.scan_tree ? 1 : 2);
  if (m_body->currentIndex() != page) m_body->setCurrentIndex(page);
  size_t lang = language_index(s.language);
  switch (page) {
    case 0: set_text(m_notice, qs(ui_texts(s.language).scanning_wait)); break;
    // The cast holds because build_scan_page creates m_scan as a ScanButton.
    case 1: static_cast<ScanButton*>(m_scan)->set_look(QString::fromUtf8(SCAN_LABEL[lang]), colors); break;
    default: render_browse(s, colors); break;
  }
}

void ContentView::render_browse(const AppState& s, const ThemeColors& colors) {
  size_t lang = language_index(s.language);
  for (size_t i = 0; i < m_subviews.size(); ++i) {
    QString label = QString::fromUtf8(SUBVIEW_LABELS[lang][i]);
    if (m_subviews[i]->text() != label) m_subviews[i]->setText(label);
    // The "selected" style flag marks the button whose index equals stats_tab.
    set_style_flag(m_subviews[i], "selected", static_cast<size_t>(s.stats_tab) == i);
  }
  // The statistics subviews show the cached statistics of the shown folder, or a placeholder.
  std::shared_ptr<const CategoryStats> shown = s.shown_stats();
  // The local shared_ptr keeps the statistics alive for the rest of this render, and the raw
  // pointer reads them.
  const CategoryStats* stats = shown.get();
  int sub = 0;
  // Explorer gives 0. Another tab gives 1 (placeholder) when there are no statistics, 2 for
  // Categories and 3 for Extensions. For example, the Extensions tab with no cached statistics
  // gives 1.
  if (s.stats_tab != FilesSubview::Explorer) sub = stats == nullptr ? 1 : (s.stats_tab == FilesSubview::Categories ? 2 : 3);
  if (m_subview_body->currentIndex() != sub) m_subview_body->setCurrentIndex(sub);
  // A hidden subview keeps what it shows of these statistics, so that it shows again in one
  // frame, and lets go of anything else, so that a replaced tree is freed.
  if (sub != 2) m_categories->forget_unless(stats);
  if (sub != 3) m_extensions->forget_unless(stats);
  switch (sub) {
    case 0: m_list->render(s, colors); break;
    case 1: set_text(m_placeholder, qs(stats_placeholder(s))); break;
    // Dereferencing stats is fine here: sub is 2 or 3 only when stats is non-null.
    case 2: m_categories->render(s, *stats, colors); break;
    default: m_extensions->render(s, *stats, colors); break;
  }
}
