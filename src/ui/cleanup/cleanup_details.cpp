// The C: Clean details pane.
#include "ui/cleanup/cleanup_details.h"

#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>

#include "app/view/cleanup_content.h"
#include "app/view/shown_path.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/time_format.h"
#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/styles.h"
#include "ui/widgets/detail_cards.h"
#include "ui/widgets/tint_box.h"
#include "utils/format.h"
#include "utils/utf8.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/wrap_label.h"

namespace {

using C = ThemeColors;

// The cached answer for the candidate's path, when its text is not blank.
const ServerResponse* cached_answer(const AppState& s, const CleanupItem& item) {
  auto it = s.item_analysis_cache.find(candidate_answer_key(item.path));
  if (it == s.item_analysis_cache.end() || trim_unicode_space(it->second.text).empty()) return nullptr;
  return &it->second;
}

// The candidate's path as a link: plain, wrapping text that reveals the item when pressed.
class PathLink : public WrapLabel {
 public:
  // The label grows no wider than its cell, because of the Ignored horizontal policy and a minimum
  // width of 1, so a long path wraps instead of widening the pane. WA_Hover lets the QLabel:hover
  // rule set later change the colour under the pointer.
  PathLink(const QString& text, std::function<void()> pressed, QWidget* parent)
      : WrapLabel(parent), m_pressed(std::move(pressed)) {
    setObjectName(QStringLiteral("cleanup_path_link"));
    setText(text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, true);
  }

 protected:
  // Fires on release only, and only for the left button when the release lands inside the label. A
  // press dragged off the link before release reveals nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_pressed();
  }

 private:
  std::function<void()> m_pressed;
};

}  // namespace

// Starts with an empty layout that has no margins or spacing. The first render adds the shown
// widget.
CleanupDetailsPane::CleanupDetailsPane(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("cleanup_details"));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(0);
}

void CleanupDetailsPane::render(const AppState& s, const ThemeColors& colors) {
  // The index follows its candidate by path, so a valid index is the candidate that was chosen.
  std::optional<size_t> item = s.analyzing_item;
  // An analysing index past the end of the current candidate list is dropped, so the placeholder
  // shows instead of reading past the vector.
  if (item && *item >= s.advisor_items.size()) item.reset();
  // The version, language, chosen index and colours form the key. When the key reports no change,
  // the widget already built stays as it is.
  if (!m_key.changed(Key{s.advisor_version, s.language, item}, colors)) return;
  // The old view is hidden and taken out of the layout at once, but deleteLater leaves its
  // destruction to the event loop, so an event still being handled inside it does not touch freed
  // memory.
  if (m_shown != nullptr) {
    m_shown->hide();
    m_layout->removeWidget(m_shown);
    m_shown->deleteLater();
  }
  m_shown = item ? candidate_view(s, s.advisor_items[*item], colors) : placeholder(s, colors);
  m_layout->addWidget(m_shown);
}

// The placeholder is a muted, centred label parented to the pane. render puts it in the layout in
// place of a candidate view.
QWidget* CleanupDetailsPane::placeholder(const AppState& s, const ThemeColors& colors) {
  QLabel* label = plain_label(qs(cleanup_texts(s.language).pane_placeholder), ui_font(13), colors[C::TEXT_MUTED],
                              true, this);
  label->setObjectName(QStringLiteral("cleanup_details_placeholder"));
  label->setAlignment(Qt::AlignCenter);
  return label;
}

QWidget* CleanupDetailsPane::candidate_view(const AppState& s, const CleanupItem& item, const ThemeColors& colors) {
  const UiTexts& ui = ui_texts(s.language);
  const CleanupTexts& t = cleanup_texts(s.language);
  std::string category(cleanup_category_name(s.language, item.category));
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("cleanup_details_content"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(10, 0, 10, 0);
  column->setSpacing(0);
  column->addSpacing(8);
  column->addLayout(details_header_row(colors, item.is_dir ? ICON_FOLDER : ICON_FILE, item.name, category));
  column->addSpacing(12);
  // The modified time is formatted in the local zone. Its card wraps the value because this text
  // can be longer than the size beside it.
  std::string modified = candidate_modified_text(item, LOCAL_ZONE);
  column->addLayout(card_row(stat_card(colors, format_size(item.size), ui.details_total_size, C::TINT_CYAN),
                             stat_card(colors, modified, ui.details_last_modified, C::TINT_MAGENTA,
                                       /*wrap_value=*/true)));
  column->addSpacing(6);
  column->addLayout(card_row(
      stat_card(colors, std::string(item.is_dir ? t.type_directory : t.type_file), t.type_label, C::TINT_GREEN),
      stat_card(colors, category, t.category_label, C::TINT_AMBER)));
  column->addSpacing(10);

  auto* path_card = new TintBox(colors[C::TINT_VIOLET], 6);
  path_card->setObjectName(QStringLiteral("cleanup_path_card"));
  auto* path_column = new QVBoxLayout(path_card);
  path_column->setContentsMargins(10, 8, 10, 8);
  path_column->setSpacing(4);
  path_column->addWidget(plain_label(qs(t.full_path), ui_font(11.5), colors[C::TEXT_MUTED], false, path_card));
  // The path's own bytes: the link leads to the item, and its text shows every byte visibly.
  std::string path_text = utf8_from_path(item.path);
  // The shown text is the path cut for display and then shortened in the middle to TIP_END_CHARS.
  // The press sends the full, uncut path_text, captured by value so it outlives this call.
  auto* link = new PathLink(qs(cut_middle(isolated_path_text_cut(path_text), TIP_END_CHARS)), [this, path_text] { this->post(Message::RevealInExplorer{path_text}); },
                            path_card);
  link->setFont(ui_font(12.5));
  // Plain text colour at rest and accent colour on hover, over a transparent background so the
  // violet card shows through.
  link->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; } QLabel:hover { color: %2; }")
                          .arg(css_color(colors, C::TEXT), css_color(colors, C::ACCENT)));
  path_column->addWidget(link);
  column->addWidget(path_card);
  column->addSpacing(16);

  // May be null when no cached answer exists or its text is only whitespace. add_analysis_section
  // gets the analysis state, this answer and the message that starts an analysis.
  const ServerResponse* answer = cached_answer(s, item);
  add_analysis_section(column, colors, s.language, s.item_analysis, answer, Message::AnalyzeCleanupItem{}, poster());
  column->addSpacing(12);
  column->addStretch(1);

  // The scroll area is resizable with no horizontal bar, so content follows the viewport width and
  // long texts wrap. Neither the viewport nor the content fills its background, so the pane's own
  // background shows.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("cleanup_details_scroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  scroll->setWidget(content);
  return scroll;
}
