// The C: Clean tab.
#include "ui/widgets/pick_list.h"
#include "ui/cleanup/cleanup_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "utils/time_format.h"
#include "ui/cleanup/cleanup_candidates.h"
#include "ui/cleanup/cleanup_details.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/styles.h"
#include "ui/theme/tone_colors.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/pane_divider.h"
#include "ui/widgets/tint_box.h"
#include "utils/format.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/layout_helpers.h"

namespace {

using C = ThemeColors;

// Height of the category list's painted header and of the candidate list's header widget, so the
// two line up.
constexpr int HEADER_HEIGHT = 32;
// Left inset of each category row's first glyph, and the right margin after its text.
constexpr int ROW_PADDING = 8;
constexpr int GLYPH_BOX = 24;
// The failures shown over a list that still holds candidates: a few lines, the rest scrolled.
constexpr int LIST_FAILURES_MAX_HEIGHT = 150;

// A scrollable that asks for the height its wrapped lines take at its width, so that a short
// list of failures leaves the rest to the candidates.
class FittedScrollArea : public QScrollArea {
 public:
  // Asks for the height the content needs at the viewport's current width, plus the frame on both
  // sides. For example, content 120 px tall at that width under NoFrame gives a hint of 120. When
  // the content has no height-for-width (-1), its plain size hint height is used.
  QSize sizeHint() const override {
    QSize hint = QScrollArea::sizeHint();
    if (widget() == nullptr) return hint;
    int h = widget()->heightForWidth(viewport()->width());
    if (h < 0) h = widget()->sizeHint().height();
    return QSize(hint.width(), h + 2 * frameWidth());
  }

 protected:
  // Wrapped lines change height with the width, so after each resize the layout is told to ask for
  // the hint again.
  void resizeEvent(QResizeEvent* event) override {
    QScrollArea::resizeEvent(event);
    updateGeometry();
  }
};

// Maps each category to its row glyph: single files for thumbnails, logs and large files, the
// clean glyph for the recycle bin, a folder for every other category.
char32_t category_glyph(CleanupCategory category) {
  switch (category) {
    case CleanupCategory::ThumbnailCache:
    case CleanupCategory::AppLogs:
    case CleanupCategory::LargeFiles: return ICON_FILE;
    case CleanupCategory::RecycleBin: return ICON_CLEAN;
    default: return ICON_FOLDER;
  }
}

// Returns a colour entry, not a colour. The focused row always takes the accent; otherwise the
// recycle bin, large files and the rest each have their own entry.
int category_glyph_entry(CleanupCategory category, bool focused) {
  if (focused) return C::ACCENT;
  if (category == CleanupCategory::RecycleBin) return C::BAR_HIGH;
  if (category == CleanupCategory::LargeFiles) return C::SIZE_HUGE;
  return C::FOLDER_ICON;
}

// The clean run's progress bar: two 6-px blocks of the line's width.
class ProgressBar : public QWidget {
 public:
  // Keeps its own copy of the progress and the two colours, so painting needs nothing from the
  // state. The size is fixed at the line's width and 6 px.
  ProgressBar(const CleanProgressView& progress, const ThemeColors& colors, QWidget* parent)
      : QWidget(parent), m_progress(progress), m_fill(colors[C::ACCENT]), m_track(colors[C::BAR_TRACK]) {
    setObjectName(QStringLiteral("cleanup_progress_bar"));
    setFixedSize(static_cast<int>(CLEAN_PROGRESS_BAR_WIDTH), 6);
  }
  const CleanProgressView& progress() const { return m_progress; }

 protected:
  // The filled block runs from 0 to filled, and the track starts where the fill ends and runs rest
  // pixels. Either block is skipped when its length is 0. The 3-px radius is half the 6-px height,
  // so each block has round ends.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    if (m_progress.filled > 0) {
      p.setBrush(m_fill);
      p.drawRoundedRect(QRectF(0, 0, m_progress.filled, 6), 3, 3);
    }
    if (m_progress.rest > 0) {
      p.setBrush(m_track);
      p.drawRoundedRect(QRectF(m_progress.filled, 0, m_progress.rest, 6), 3, 3);
    }
  }

 private:
  CleanProgressView m_progress;
  QColor m_fill;
  QColor m_track;
};

// Sets the object name and hands the same label back, so it can wrap a constructor call.
QLabel* named(QLabel* label, const char* name) {
  label->setObjectName(QString::fromUtf8(name));
  return label;
}

}  // namespace

// The Ignored horizontal policy lets the enclosing scroll area set the width, while the height
// stays fixed. Mouse tracking is needed for hover highlighting without a pressed button.
CleanupCategoryList::CleanupCategoryList(PostFn post, QWidget* parent) : QWidget(parent), m_post(std::move(post)) {
  setObjectName(QStringLiteral("cleanup_categories"));
  setMouseTracking(true);
  // The header and every row: a lower window scrolls the list, so that each category can be
  // reached.
  setFixedHeight(HEADER_HEIGHT + CLEANUP_ROW_HEIGHT * static_cast<int>(CLEANUP_CATEGORY_COUNT));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

// Skips the repaint when the context is equal and colours are already set with the same light
// flag. Only the light flag of the colours is compared.
void CleanupCategoryList::set_context(const Context& context, const ThemeColors& colors) {
  if (m_context == context && m_colors && m_colors->light() == colors.light()) return;
  m_context = context;
  m_colors = colors;
  update();
}

// Returns no row for points in the header, outside the width or below the last row. For example, y
// = HEADER_HEIGHT + 2 * CLEANUP_ROW_HEIGHT + 5 gives row 2. Negative y fails the first test.
std::optional<uint8_t> CleanupCategoryList::row_at(QPoint point) const {
  if (point.y() < HEADER_HEIGHT || point.x() < 0 || point.x() >= width()) return std::nullopt;
  int row = (point.y() - HEADER_HEIGHT) / CLEANUP_ROW_HEIGHT;
  if (row >= static_cast<int>(CLEANUP_CATEGORY_COUNT)) return std::nullopt;
  return static_cast<uint8_t>(row);
}

QRect CleanupCategoryList::row_rect(uint8_t category) const {
  return QRect(0, HEADER_HEIGHT + category * CLEANUP_ROW_HEIGHT, width(), CLEANUP_ROW_HEIGHT);
}

// The check box occupies the first glyph box of the row, at ROW_PADDING from the left and spanning
// the full row height.
QRect CleanupCategoryList::check_rect(uint8_t category) const {
  return QRect(ROW_PADDING, HEADER_HEIGHT + category * CLEANUP_ROW_HEIGHT, GLYPH_BOX, CLEANUP_ROW_HEIGHT);
}

// Text starts after two 24-px glyph boxes and an 8-px gap: 8 + 48 + 8 = 64. The name line, a 2-px
// gap and the size line form one block centred in the row. The width is clamped at 0 in a very
// narrow list.
QRect CleanupCategoryList::name_rect(uint8_t category) const {
  int name_h = QFontMetrics(ui_font(13)).height();
  int size_h = QFontMetrics(ui_font(11.5, true)).height();
  int x = ROW_PADDING + 2 * GLYPH_BOX + 8;
  int y = HEADER_HEIGHT + category * CLEANUP_ROW_HEIGHT + (CLEANUP_ROW_HEIGHT - (name_h + 2 + size_h)) / 2;
  return QRect(x, y, std::max(0, width() - x - ROW_PADDING), name_h);
}

QRect CleanupCategoryList::size_rect(uint8_t category) const {
  QRect name = name_rect(category);
  return QRect(name.left(), name.bottom() + 1 + 2, name.width(), QFontMetrics(ui_font(11.5, true)).height());
}

// Gives a tip only when the pointer is over the name or size text and at least one of the two is
// elided at the row's width. The tip then holds both lines in full. Otherwise it returns an empty
// string.
QString CleanupCategoryList::tool_tip_at(QPoint point) const {
  auto row = row_at(point);
  if (!row || !name_rect(*row).united(size_rect(*row)).contains(point)) return {};
  auto category = static_cast<CleanupCategory>(*row);
  QString name = qs(cleanup_category_name(m_context.language, category));
  QString size = qs(category_size_line(m_context.language, category, m_context.totals[*row], m_context.scanning));
  int room = name_rect(*row).width();
  if (text_fits(name, ui_font(13), room) && text_fits(size, ui_font(11.5, true), room)) return {};
  return name + QLatin1Char('\n') + size;
}

// Tooltip events go to answer_tool_tip with tool_tip_at as the source. Every other event, or one
// it does not take, reaches QWidget.
bool CleanupCategoryList::event(QEvent* event) {
  if (answer_tool_tip(event, this, [this](QPoint at) { return tool_tip_at(at); })) return true;
  return QWidget::event(event);
}

// The press is accepted for every button, so Qt does not pass it on to the parent scroll area.
// Only a left press on a row acts.
void CleanupCategoryList::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  QPoint at = event->position().toPoint();
  auto row = row_at(at);
  if (!row) return;
  // The check box lies on top of its row: its press is the check box's alone.
  if (check_rect(*row).contains(at)) m_post(Message::ToggleCleanupCategory{*row});
  else m_post(Message::SetAdvisorCategory{*row});
}

// Repaints only when the pointer crosses into another row or out of all rows, not on every move.
void CleanupCategoryList::mouseMoveEvent(QMouseEvent* event) {
  auto row = row_at(event->position().toPoint());
  if (row != m_hover) {
    m_hover = row;
    update();
  }
}

void CleanupCategoryList::leaveEvent(QEvent*) {
  if (m_hover) {
    m_hover.reset();
    update();
  }
}

// Nothing is drawn until set_context has supplied colours. The header title is elided to the width
// minus the 12-px insets.
void CleanupCategoryList::paintEvent(QPaintEvent*) {
  if (!m_colors) return;
  const ThemeColors& c = *m_colors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.fillRect(QRect(0, 0, width(), HEADER_HEIGHT), c[C::LIST_HEADER]);
  p.setFont(ui_font(11.5));
  p.setPen(c[C::TEXT_MUTED]);
  p.drawText(QRect(12, 0, width() - 24, HEADER_HEIGHT), Qt::AlignLeft | Qt::AlignVCenter,
             fitted_text(qs(cleanup_texts(m_context.language).categories), p.font(), width() - 24));
  for (uint8_t i = 0; i < CLEANUP_CATEGORY_COUNT; ++i) paint_row(p, i, HEADER_HEIGHT + i * CLEANUP_ROW_HEIGHT);
}

// The selected background wins over hover. The check glyph is checked only when the whole category
// is selected, and takes the accent whenever any part is selected, so a partly selected category
// shows an unchecked box in accent.
void CleanupCategoryList::paint_row(QPainter& p, uint8_t i, int top) const {
  const ThemeColors& c = *m_colors;
  auto category = static_cast<CleanupCategory>(i);
  const CategoryTotal& total = m_context.totals[i];
  bool focused = m_context.focused == i;
  QColor background;
  if (focused) background = c[C::SELECTED];
  else if (m_hover == i) background = c[C::HOVER];
  if (background.isValid()) {
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawRoundedRect(QRectF(0, top, width(), CLEANUP_ROW_HEIGHT), 4, 4);
  }
  int x = ROW_PADDING;
  p.setFont(ui_font(14, false, FontFamily::Icons));
  p.setPen(c[category_partly_selected(total) ? C::ACCENT : C::TEXT_MUTED]);
  p.drawText(QRect(x, top, GLYPH_BOX, CLEANUP_ROW_HEIGHT), Qt::AlignCenter,
             icon_glyph(category_fully_selected(total) ? ICON_CHECKED : ICON_UNCHECKED));
  x += GLYPH_BOX;
  p.setFont(ui_font(15, false, FontFamily::Icons));
  p.setPen(c[category_glyph_entry(category, focused)]);
  p.drawText(QRect(x, top, GLYPH_BOX, CLEANUP_ROW_HEIGHT), Qt::AlignCenter, icon_glyph(category_glyph(category)));

  QFont name_font = ui_font(13);
  QFont size_font = ui_font(11.5, true);
  QRect name = name_rect(i);
  QRect size = size_rect(i);
  p.setFont(name_font);
  p.setPen(c[C::TEXT]);
  p.drawText(name, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fitted_text(qs(cleanup_category_name(m_context.language, category)), name_font, name.width()));
  p.setFont(size_font);
  // The size line's colour follows the size's tone, falling back to muted text.
  p.setPen(c[tone_entry(total_size_tone(total.size), C::TEXT_MUTED)]);
  p.drawText(size, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
             fitted_text(qs(category_size_line(m_context.language, category, total, m_context.scanning)), size_font,
                         size.width()));
}

// The body is one row: the category scroll, a 1-px rule, the middle stack that takes all spare
// width, the divider and the details pane box. Fixed widths for the scroll and the pane box are
// set by render.
CleanupView::CleanupView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("cleanup_view"));
  QVBoxLayout* column = bare_column(this, 0);
  column->addWidget(build_header());

  auto* body = new QWidget(this);
  QHBoxLayout* row = bare_row(body, 0);
  m_category_scroll = new QScrollArea(body);
  m_category_scroll->setObjectName(QStringLiteral("cleanup_category_scroll"));
  m_category_scroll->setFrameShape(QFrame::NoFrame);
  m_category_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_category_scroll->setWidgetResizable(true);
  m_category_scroll->viewport()->setAutoFillBackground(false);
  set_scroll_bar_size(m_category_scroll, 4, 4);
  m_categories = new CleanupCategoryList(poster());
  m_category_scroll->setWidget(m_categories);
  auto* line = new QWidget(body);
  line->setObjectName(QStringLiteral("cleanup_category_rule"));
  line->setAttribute(Qt::WA_StyledBackground, true);
  line->setFixedWidth(1);
  m_middle = new QStackedWidget(body);
  m_middle->setObjectName(QStringLiteral("cleanup_middle"));
  m_middle->setAttribute(Qt::WA_StyledBackground, true);
  m_list = build_list();
  m_middle->addWidget(m_list);
  // In a narrow window the middle area gives way; the fixed columns are then cut at the right.
  m_middle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_divider = new PaneDivider(poster(), Divider::AdvisorPane, body);
  m_pane_box = new QWidget(body);
  m_pane_box->setObjectName(QStringLiteral("cleanup_pane_box"));
  m_pane_box->setAttribute(Qt::WA_StyledBackground, true);
  QVBoxLayout* pane_layout = bare_column(m_pane_box, 0);
  m_details = new CleanupDetailsPane(poster(), m_pane_box);
  pane_layout->addWidget(m_details);
  row->addWidget(m_category_scroll);
  row->addWidget(line);
  row->addWidget(m_middle, 1);
  row->addWidget(m_divider);
  row->addWidget(m_pane_box);
  column->addWidget(body, 1);
}

QWidget* CleanupView::build_header() {
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("cleanup_header"));
  header->setAttribute(Qt::WA_StyledBackground, true);
  m_header_row = bare_row(header, 0);
  m_header_row->setContentsMargins(12, 10, 12, 10);

  m_status = new QWidget(header);
  m_header_row->addWidget(m_status, 0, Qt::AlignVCenter);
  m_header_row->addStretch(1);

  m_threshold = new QWidget(header);
  QHBoxLayout* threshold = bare_row(m_threshold, 6);
  m_threshold_label = named(new QLabel(m_threshold), "cleanup_threshold_label");
  m_threshold_label->setTextFormat(Qt::PlainText);
  m_threshold_label->setFont(ui_font(11.5));
  m_threshold_pick = new PickList(m_threshold);
  m_threshold_pick->setObjectName(QStringLiteral("cleanup_threshold"));
  m_threshold_pick->setFont(ui_font(11.5));
  m_threshold_pick->setFocusPolicy(Qt::NoFocus);
  set_zstyle(m_threshold_pick, zstyle::PICK_LIST);
  m_threshold_pick->setProperty("threshold", true);
  // Items are added in option order with the megabytes as data, so a pick-list index equals an
  // option index. Both the activated handler and render_actions rely on this.
  for (const auto& option : LARGE_FILE_THRESHOLD_OPTIONS) {
    m_threshold_pick->addItem(qs(option.label), QVariant::fromValue<qulonglong>(option.mb));
  }
  // activated is emitted for user choices only. The bounds check drops the -1 index of an empty
  // choice.
  connect(m_threshold_pick, &QComboBox::activated, this, [this](int i) {
    if (i >= 0 && i < static_cast<int>(LARGE_FILE_THRESHOLD_OPTIONS.size())) {
      this->post(Message::SetLargeFileThreshold{LARGE_FILE_THRESHOLD_OPTIONS[static_cast<size_t>(i)].mb});
    }
  });
  threshold->addWidget(m_threshold_label, 0, Qt::AlignVCenter);
  threshold->addWidget(m_threshold_pick, 0, Qt::AlignVCenter);
  // While a scan or clean runs, an empty space of the same size takes its place.
  QSizePolicy keep = m_threshold->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  m_threshold->setSizePolicy(keep);
  m_header_row->addWidget(m_threshold, 0, Qt::AlignVCenter);
  m_header_row->addSpacing(12);

  // Rescan and Clean now post messages only. Their labels and enabled state come from
  // render_actions.
  m_rescan = new LabelButton(header);
  m_rescan->setObjectName(QStringLiteral("cleanup_rescan"));
  set_zstyle(m_rescan, zstyle::TOOLBAR);
  m_rescan->set_padding(QMargins(12, 6, 12, 6));
  m_rescan->set_spacing(4);
  connect(m_rescan, &QPushButton::clicked, this, [this] { this->post(Message::StartAdvisorScan{}); });
  m_header_row->addWidget(m_rescan, 0, Qt::AlignVCenter);
  m_header_row->addSpacing(8);

  m_clean = new LabelButton(header);
  m_clean->setObjectName(QStringLiteral("cleanup_clean_now"));
  set_zstyle(m_clean, zstyle::WARNING_FILL);
  m_clean->set_padding(QMargins(14, 6, 14, 6));
  m_clean->set_spacing(4);
  connect(m_clean, &QPushButton::clicked, this, [this] { this->post(Message::CleanSelected{}); });
  m_header_row->addWidget(m_clean, 0, Qt::AlignVCenter);
  return header;
}

QWidget* CleanupView::build_list() {
  auto* list = new QWidget(m_middle);
  QVBoxLayout* column = bare_column(list, 0);
  m_list_column = column;
  auto* header = new QWidget(list);
  header->setObjectName(QStringLiteral("cleanup_list_header"));
  header->setAttribute(Qt::WA_StyledBackground, true);
  header->setFixedHeight(HEADER_HEIGHT);
  header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QHBoxLayout* row = bare_row(header, 0);
  // Leaves room for the rows' check and glyph columns, so the first title starts over the path
  // column.
  row->addSpacing(CANDIDATE_CHECK_WIDTH + CANDIDATE_GLYPH_WIDTH + CANDIDATE_GAP);
  // 0 marks the path column, which stretches. The other two columns take the rows' fixed widths.
  // Index 2, the size column, is right-aligned like its values.
  const int widths[] = {0, CANDIDATE_MODIFIED_WIDTH, CANDIDATE_SIZE_WIDTH};
  for (size_t i = 0; i < m_columns.size(); ++i) {
    auto* label = new QLabel(header);
    label->setObjectName(QStringLiteral("cleanup_column_%1").arg(i));
    label->setTextFormat(Qt::PlainText);
    label->setFont(ui_font(13));
    if (widths[i] > 0) label->setFixedWidth(widths[i]);
    else label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (i == 2) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(label, widths[i] > 0 ? 0 : 1);
    m_columns[i] = label;
  }
  m_header_right = new QWidget(header);
  m_header_right->setFixedWidth(CANDIDATE_RIGHT_SPACE);
  row->addWidget(m_header_right);
  m_rows = new CandidateRowsArea(poster(), list);
  set_scroll_bar_size(m_rows, 4, 4);
  // The titles stand over the rows' columns: the Modified title goes with its column, and the
  // right space takes in the rows' scroll bar.
  m_rows->set_on_columns([this](const CandidateColumns& columns) {
    m_columns[1]->setVisible(columns.modified);
    m_header_right->setFixedWidth(CANDIDATE_RIGHT_SPACE + m_rows->width() - m_rows->viewport()->width());
  });
  column->addWidget(header);
  column->addWidget(m_rows, 1);
  return list;
}

// The divider, pane widths and details pane are handled on every call, since they depend on the
// window and the chosen item. The header, categories and middle are rebuilt only when the advisor
// version, language, threshold or colours change.
void CleanupView::render(const AppState& s, const ThemeColors& colors) {
  m_divider->render(s, colors);
  // A narrow window narrows the pane, then the category list, so that the candidate list keeps
  // its names and sizes in view; the stored width returns in a wider window.
  CleanupPaneWidths widths = cleanup_pane_widths(s.window_size.first, s.advisor_pane_width);
  int pane = static_cast<int>(widths.pane);
  // setFixedWidth is called only when the width differs, so an unchanged window does not trigger a
  // new layout pass.
  if (m_pane_box->minimumWidth() != pane || m_pane_box->maximumWidth() != pane) m_pane_box->setFixedWidth(pane);
  int list = static_cast<int>(widths.categories);
  if (m_category_scroll->minimumWidth() != list || m_category_scroll->maximumWidth() != list) {
    m_category_scroll->setFixedWidth(list);
  }
  m_details->render(s, colors);
  Key key{s.advisor_version, s.language, s.large_file_threshold_mb};
  if (!m_key.changed(key, colors)) return;
  render_status(s, colors);
  render_actions(s, colors);
  m_categories->set_context({cleanup_category_totals(s.advisor_items, s.advisor_selection), s.advisor_category,
                             s.advisor_scanning, s.language},
                            colors);
  render_middle(s, colors);
}

// Builds a fresh status widget on each call and swaps it into the header in place of the previous
// one.
void CleanupView::render_status(const AppState& s, const ThemeColors& colors) {
  const CleanupTexts& t = cleanup_texts(s.language);
  auto* status = new QWidget;
  status->setObjectName(QStringLiteral("cleanup_status"));
  QVBoxLayout* column = bare_column(status, 0);
  auto line = [&](std::string_view text, double px, int entry, const char* name, bool bold = false) {
    return named(plain_label(qs(text), ui_font(px, bold), colors[entry]), name);
  };
  // The result's count lines are the long ones: in a narrow window they give way with "…" (the
  // whole line in the tip) rather than run under the threshold and the buttons beside them.
  auto yielding_line = [&](std::string_view text, int entry, const char* name) {
    FittedLabel* label = fitted_label(qs(text), ui_font(11.5), colors[entry], false);
    // Asks for its whole width where there is room, unlike a fitted label that fills a cell.
    label->setSizePolicy(QSizePolicy::Preferred, label->sizePolicy().verticalPolicy());
    return named(label, name);
  };
  // cleanup_status picks one case from the scanning, cleaning, result and empty-list flags. Each
  // case fills the same column.
  switch (cleanup_status(s.advisor_scanning, s.cleaning, s.last_clean_result.has_value(), s.advisor_items.empty())) {
    case CleanupStatus::Scanning: column->addWidget(line(t.scanning, 13, C::TEXT_MUTED, "cleanup_status_text")); break;
    case CleanupStatus::Cleaning: {
      CleanProgressView progress = clean_progress_view(s.clean_progress);
      column->addWidget(line(clean_progress_line(s.language, progress), 13, C::TEXT_MUTED, "cleanup_status_text"));
      column->addSpacing(4);
      column->addWidget(new ProgressBar(progress, colors, status));
      break;
    }
    case CleanupStatus::Result: {
      const CleanResult& r = *s.last_clean_result;
      auto* row_box = new QWidget(status);
      QHBoxLayout* row = bare_row(row_box, 0);
      row->addWidget(line(t.freed, 13, C::SUCCESS, "cleanup_status_text"), 0, Qt::AlignVCenter);
      row->addWidget(line(format_size(r.freed_bytes), 18, C::SUCCESS, "cleanup_status_size", true), 0,
                     Qt::AlignVCenter);
      row->addSpacing(16);
      row->addWidget(yielding_line(clean_done_line(s.language, r.cleaned), C::TEXT_MUTED, "cleanup_status_done"), 1,
                     Qt::AlignVCenter);
      column->addWidget(row_box);
      // The failure line appears only when at least one candidate failed.
      if (r.failed != 0) {
        column->addSpacing(2);
        column->addWidget(yielding_line(clean_failure_line(s.language, r.failed), C::WARNING, "cleanup_status_failed"));
      }
      break;
    }
    case CleanupStatus::Analysing: column->addWidget(line(t.analysing, 13, C::TEXT_MUTED, "cleanup_status_text")); break;
    case CleanupStatus::Selection: {
      auto* row_box = new QWidget(status);
      QHBoxLayout* row = bare_row(row_box, 0);
      uint64_t total = selected_cleanup_size(s.advisor_items, s.advisor_selection);
      row->addWidget(line(selection_summary_line(s.language, s.advisor_selection.size()), 13, C::TEXT,
                          "cleanup_status_text"),
                     0, Qt::AlignVCenter);
      // The selected total is coloured by its size tone, with the accent as fallback.
      int tone = tone_entry(total_size_tone(total), C::ACCENT);
      row->addWidget(line(format_size(total), 20, tone, "cleanup_status_size", true), 0, Qt::AlignVCenter);
      column->addWidget(row_box);
      break;
    }
  }
  // The layout hands back the old widget's item, which is ours to delete.
  delete m_header_row->replaceWidget(m_status, status);
  // The replaced widget is hidden at once and deleted later by the event loop, so any event it is
  // still handling can finish.
  m_status->hide();
  m_status->deleteLater();
  m_status = status;
}

// While a scan or clean runs, the threshold picker is hidden and both buttons are disabled. Clean
// now also needs a non-empty selection.
void CleanupView::render_actions(const AppState& s, const ThemeColors& colors) {
  const CleanupTexts& t = cleanup_texts(s.language);
  bool busy = s.advisor_scanning || s.cleaning;
  m_threshold->setVisible(!busy);
  m_threshold_label->setText(qs(t.large_files_at_least));
  m_threshold_label->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(colors, C::TEXT_MUTED)));
  // Stays -1 when the stored threshold matches no option, which leaves the pick list with no
  // current item.
  int current = -1;
  for (size_t i = 0; i < LARGE_FILE_THRESHOLD_OPTIONS.size(); ++i) {
    if (LARGE_FILE_THRESHOLD_OPTIONS[i].mb == s.large_file_threshold_mb) current = static_cast<int>(i);
  }
  if (m_threshold_pick->currentIndex() != current) {
    // The blocker stops the programmatic index change from emitting the combo box's signals.
    QSignalBlocker block(m_threshold_pick);
    m_threshold_pick->setCurrentIndex(current);
  }
  m_rescan->set_runs({text_run(icon_glyph(ICON_SCAN), ui_font(12.5, false, FontFamily::Icons), 12.5, 2),
                      text_run(qs(t.rescan), ui_font(13), 13)});
  m_rescan->setEnabled(!busy);
  m_clean->set_runs({text_run(icon_glyph(ICON_CLEAN), ui_font(13, false, FontFamily::Icons), 13),
                     text_run(qs(t.clean_now), ui_font(13, true), 13)});
  m_clean->setEnabled(!busy && !s.advisor_selection.empty());
}

// Checked in order: a running scan, a running clean, then no result or a result without errors,
// which gives "nothing found". Only a result with errors yields the failure lines.
QWidget* CleanupView::middle_message(const AppState& s, const ThemeColors& colors) {
  const CleanupTexts& t = cleanup_texts(s.language);
  auto centred = [&](const std::string& text) {
    QLabel* label = plain_label(qs(text), ui_font(18), colors[C::TEXT_MUTED], true);
    label->setObjectName(QStringLiteral("cleanup_middle_text"));
    label->setAlignment(Qt::AlignCenter);
    return label;
  };
  if (s.advisor_scanning) return centred(std::string(t.scanning_wait));
  if (s.cleaning) return centred(cleaning_middle_line(s.language, clean_progress_view(s.clean_progress)));
  if (!s.last_clean_result || s.last_clean_result->errors.empty()) return centred(std::string(t.nothing_found));
  return failure_lines(s, colors);
}

// Each error becomes one wrapped line under the warning heading. The scroll area has no parent;
// the caller's layout or stack takes it.
QWidget* CleanupView::failure_lines(const AppState& s, const ThemeColors& colors) {
  const CleanupTexts& t = cleanup_texts(s.language);
  // The failed candidates, one line each, under their heading; the list may be long.
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("cleanup_errors"));
  QVBoxLayout* column = bare_column(content, 4);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(named(plain_label(qs(t.failure_heading), ui_font(13, true), colors[C::WARNING], true),
                          "cleanup_error_heading"));
  for (const std::string& error : s.last_clean_result->errors) {
    column->addWidget(plain_label(qs_line(error), ui_font(11.5), colors[C::TEXT], true));
  }
  column->addStretch(1);
  auto* scroll = new FittedScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}

// Any earlier message and failure block are removed on each call before the middle is rebuilt.
void CleanupView::render_middle(const AppState& s, const ThemeColors& colors) {
  const CleanupTexts& t = cleanup_texts(s.language);
  std::vector<size_t> visible = visible_cleanup_indices(s.advisor_items, s.advisor_category);
  if (m_message != nullptr) {
    m_middle->removeWidget(m_message);
    m_message->hide();
    m_message->deleteLater();
    m_message = nullptr;
  }
  if (m_list_failures != nullptr) {
    m_list_column->removeWidget(m_list_failures);
    m_list_failures->hide();
    m_list_failures->deleteLater();
    m_list_failures = nullptr;
  }
  // With a scan or clean running or no visible candidate, the stack shows a message, and the rows
  // lose their context.
  if (s.advisor_scanning || s.cleaning || visible.empty()) {
    m_message = middle_message(s, colors);
    m_middle->addWidget(m_message);
    m_middle->setCurrentWidget(m_message);
    m_rows->set_context(nullptr);
    return;
  }
  // What the last clean could not do is said with its result, above what is still listed (a
  // recycle bin left partly full stays there).
  if (s.last_clean_result && !s.last_clean_result->errors.empty()) {
    m_list_failures = failure_lines(s, colors);
    m_list_failures->setObjectName(QStringLiteral("cleanup_list_failures"));
    // The cap holds the block to 150 px. With the Maximum vertical policy the block shrinks to the
    // fitted hint when it needs less, leaving the rest to the rows.
    m_list_failures->setMaximumHeight(LIST_FAILURES_MAX_HEIGHT);
    m_list_failures->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Index 0 places the failures above the column header.
    m_list_column->insertWidget(0, m_list_failures);
  }
  const std::array<std::string_view, 3> titles = {t.column_path, t.column_modified, t.column_size};
  for (size_t i = 0; i < m_columns.size(); ++i) {
    m_columns[i]->setText(qs(titles[i]));
    m_columns[i]->setStyleSheet(QStringLiteral("color: %1;").arg(css_color(colors, C::TEXT_MUTED)));
  }
  // The rows get their own shared copy of the items, selection and colours.
  auto ctx = std::make_shared<CandidateRowsContext>();
  ctx->items = s.advisor_items;
  // The total is computed from visible before the next line moves it out, so these two lines must
  // stay in this order.
  ctx->visible_total = cleanup_size_of(s.advisor_items, visible);
  ctx->visible = std::move(visible);
  ctx->selection = s.advisor_selection;
  // The index of the candidate shown in the details pane goes to the rows as well.
  ctx->shown = s.analyzing_item;
  ctx->bias_minutes = LOCAL_ZONE;
  ctx->colors = colors;
  m_rows->set_context(std::move(ctx));
  m_middle->setCurrentWidget(m_list);
}
