// An analysis answer drawn as a column of labels and body lines.
#include "ui/widgets/analysis_text_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/view/analysis_text.h"
#include "ui/theme/fonts.h"
#include "ui/widgets/tint_box.h"

// Each line from analysis_lines becomes a word-wrapped label in the column. Label lines are bold
// at 12. Body lines are regular at 13, and indented body lines get an 8-px lead.
QWidget* analysis_rich_text(std::string_view text, const ThemeColors& colors, Language language,
                            QWidget* parent) {
  FontFamily family = language == Language::English ? FontFamily::Ui : FontFamily::Cjk;
  auto* column = new QWidget(parent);
  column->setObjectName(QStringLiteral("analysis_rich_text"));
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  QColor ink = colors[ThemeColors::TEXT];
  for (const AnalysisLine& line : analysis_lines(text)) {
    // Only a positive space_before adds a gap. The layout's own 2-px spacing applies between every
    // pair of items.
    if (line.space_before > 0) layout->addSpacing(line.space_before);
    QString shown = QString::fromStdString(line.text);
    if (line.kind == AnalysisLine::Kind::Label) {
      QLabel* label = plain_label(shown, ui_font(12, true, family), ink, true, column);
      label->setObjectName(QStringLiteral("analysis_label"));
      layout->addWidget(label);
      continue;
    }
    QLabel* body = plain_label(shown, ui_font(13, false, family), ink, true, column);
    body->setObjectName(QStringLiteral("analysis_body"));
    if (!line.indented) {
      layout->addWidget(body);
      continue;
    }
    // An indented body sits in a row after an 8-px spacer, with stretch 1 so it still wraps to the
    // remaining width.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(8);
    row->addWidget(body, 1);
    layout->addLayout(row);
  }
  return column;
}
