// Pieces of the details panes.
#include "ui/widgets/detail_cards.h"

#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/theme/styles.h"
#include "ui/widgets/analysis_text_view.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/tint_box.h"
#include "ui/widgets/qt_text.h"
#include "utils/text.h"
#include "ui/widgets/layout_helpers.h"

namespace {

using C = ThemeColors;

}  // namespace

// The card is coloured by `tint`, a ThemeColors entry. The value is bold at 18 in the text colour.
// The label is muted at 11.5 and always allowed to wrap.
QWidget* stat_card(const ThemeColors& colors, const std::string& value, std::string_view label, int tint,
                   bool wrap_value) {
  auto* card = new TintBox(colors[tint], 6);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(8, 10, 8, 10);
  column->setSpacing(2);
  // The label, and a value let wrap, break between words; what does not fit ends in "…".
  column->addWidget(fitted_label(qs(value), ui_font(18, true), colors[C::TEXT], wrap_value, card));
  column->addWidget(fitted_label(qs(label), ui_font(11.5), colors[C::TEXT_MUTED], true, card));
  // A card beside a taller one keeps its texts at the top.
  column->addStretch(1);
  card->setObjectName(QStringLiteral("stat_card"));
  return card;
}

// Equal stretch factors of 1 make the two cards share the row's width evenly, whatever their
// contents.
QHBoxLayout* card_row(QWidget* left, QWidget* right) {
  QHBoxLayout* row = bare_row(6);
  row->addWidget(left, 1);
  row->addWidget(right, 1);
  return row;
}

// The glyph is drawn in the accent colour on a SELECTED-tinted badge. The titles take stretch 1,
// so the name gets all the width left beside the badge and is shortened only when that runs out.
QHBoxLayout* details_header_row(const ThemeColors& colors, char32_t glyph, const std::string& name,
                                std::string_view subtitle) {
  QHBoxLayout* row = bare_row();
  auto* badge = new TintBox(colors[C::SELECTED], 8);
  auto* badge_layout = new QHBoxLayout(badge);
  badge_layout->setContentsMargins(6, 6, 6, 6);
  badge_layout->addWidget(plain_label(icon_glyph(glyph), ui_font(28.8, false, FontFamily::Icons), colors[C::ACCENT],
                                      false, badge));
  row->addWidget(badge, 0, Qt::AlignVCenter);
  row->addSpacing(8);
  // Created without a parent; it is reparented once the row holding it is installed in a widget's
  // layout.
  auto* titles = new QWidget;
  auto* column = new QVBoxLayout(titles);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(1);
  // The name on one line, cut with "…" in a narrow pane and then whole in its tooltip.
  FittedLabel* title = fitted_name_label(qs(name), ui_font(15, true), colors[C::TEXT], titles);
  title->setObjectName(QStringLiteral("details_name"));
  column->addWidget(title);
  column->addWidget(fitted_label(qs(subtitle), ui_font(11.5), colors[C::TEXT_MUTED], true, titles));
  row->addWidget(titles, 1, Qt::AlignVCenter);
  return row;
}

// Builds a header row, then 6 px of space, then at most one body. An answer wins over loading,
// loading over an error. A state with none of these adds only the header and the space.
void add_analysis_section(QBoxLayout* column, const ThemeColors& colors, Language language,
                          const AnalysisState& state, const ServerResponse* answer, Message analyze,
                          const PostFn& post, const std::optional<std::string>& running_elsewhere) {
  const UiTexts& texts = ui_texts(language);
  QHBoxLayout* header = bare_row();
  auto* button = new LabelButton;
  button->setObjectName(QStringLiteral("analyze_button"));
  set_zstyle(button, zstyle::FLAT);
  button->set_padding(QMargins(0, 2, 0, 2));
  button->set_spacing(6);
  TextRun star = text_run(QStringLiteral("✦"), ui_font(15), 15);
  star.color = colors[C::ACCENT];
  button->set_runs({star, text_run(qs(texts.ai_analysis_title), ui_font(15, true), 15)});
  // `analyze` is captured by value, so every click posts its own copy of the same message.
  button->setEnabled(!state.is_loading());
  // The connection's context is the button itself, so the connection ends when the button is
  // deleted.
  QObject::connect(button, &QPushButton::clicked, button, [post, analyze] { post(analyze); });
  header->addWidget(button, 0, Qt::AlignVCenter);
  header->addStretch(1);
  if (answer != nullptr) {
    auto* copy = new LabelButton;
    copy->setObjectName(QStringLiteral("copy_analysis_button"));
    set_zstyle(copy, zstyle::FLAT);
    copy->set_padding(QMargins(6, 2, 6, 2));
    copy->set_runs({text_run(icon_glyph(ICON_COPY), ui_font(13, false, FontFamily::Icons), 13)});
    // The answer text is copied into the lambda, so the copy button never reads through `answer`
    // after this call returns.
    std::string text = answer->text;
    QObject::connect(copy, &QPushButton::clicked, copy, [post, text] { post(Message::CopyFolderAnalysis{text}); });
    header->addWidget(copy, 0, Qt::AlignVCenter);
  }
  column->addLayout(header);
  column->addSpacing(6);

  // The answer is checked before loading, so a shown answer stays visible while a new request is
  // pending.
  if (answer != nullptr) {
    auto* box = new TintBox(colors[C::TINT_VIOLET], 6);
    box->setObjectName(QStringLiteral("analysis_answer"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(10, 10, 10, 10);
    inner->addWidget(analysis_rich_text(answer->text, colors, language, box));
    column->addWidget(box);
  } else if (state.is_loading()) {
    QHBoxLayout* row = bare_row(4);
    row->addWidget(plain_label(QStringLiteral("⟳"), ui_font(13), colors[C::TEXT_MUTED]));
    std::string line(texts.ai_thinking);
    // When the pending request belongs to another item, the line becomes the thinking text, a
    // space and that item's isolated name.
    if (running_elsewhere) line = fmt::format("{} {}", texts.ai_thinking, isolate_name(*running_elsewhere));
    QLabel* thinking = plain_label(qs(line), ui_font(13), colors[C::TEXT_MUTED], true);
    thinking->setObjectName(QStringLiteral("analysis_thinking"));
    row->addWidget(thinking, 1);
    column->addLayout(row);
  } else if (const auto* error = std::get_if<AnalysisState::Error>(&state.value)) {
    QLabel* label = plain_label(qs(fmt::format("❌ {}", error->text)), ui_font(13), colors[C::DANGER], true);
    label->setObjectName(QStringLiteral("analysis_error"));
    column->addWidget(label);
  }
}
