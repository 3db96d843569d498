// Widgets that keep what they measured must give and draw what a new widget would after any
// change of what they show.
#include <QImage>
#include <QLabel>
#include <gtest/gtest.h>

#include "ui/theme/fonts.h"
#include "ui/widgets/label_button.h"
#include "ui/widgets/wrap_label.h"

// Each change is applied to both labels in turn and stays applied, so later changes stack on
// earlier ones: the font change is measured with the text already lengthened.
TEST(WrapLabel, HeightsFollowTextFontAndMarginsAtEveryWidth) {
  WrapLabel kept;
  QLabel plain;
  plain.setTextFormat(Qt::PlainText);
  plain.setWordWrap(true);
  struct Change {
    const char* what;
    void (*apply)(QLabel&);
  };
  // The order matters: "longer text" prepends to whatever text the previous change set.
  const Change changes[] = {
      {"text", [](QLabel& l) { l.setText(QStringLiteral("Right-click a folder to add it to the favourites.")); }},
      {"longer text", [](QLabel& l) { l.setText(QStringLiteral("お気に入りはまだない。フォルダを右クリックで追加。 ") + l.text()); }},
      {"font", [](QLabel& l) { l.setFont(ui_font(20)); }},
      {"margins", [](QLabel& l) { l.setContentsMargins(12, 8, 30, 8); }},
      {"margin", [](QLabel& l) { l.setMargin(9); }},
      {"indent", [](QLabel& l) { l.setIndent(40); }},
      {"short text", [](QLabel& l) { l.setText(QStringLiteral("x")); }},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(kept);
    c.apply(plain);
    // Each width asked twice and in turn, as a layout settling asks.
    for (int round = 0; round < 2; ++round) {
      // Width 60 comes again last, so a height kept for 400 must not answer for 60.
      for (int width : {60, 140, 400, 60}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width));
      }
    }
  }
}

TEST(LabelButtonMeasures, NewRunsAreMeasuredAndDrawnAsOnANewButton) {
  LabelButton reused;
  reused.set_padding(QMargins(8, 3, 8, 3));
  // The last, empty look checks that clearing the runs leaves nothing of the earlier ones measured
  // or drawn.
  const std::vector<std::vector<TextRun>> looks = {
      {text_run(QStringLiteral("\u25B6"), ui_font(15), 15), text_run(QStringLiteral("Open"), ui_font(13, true), 13)},
      {text_run(QStringLiteral("\u25B6"), ui_font(15), 15), text_run(QStringLiteral("開く フォルダ"), ui_font(13, true), 13)},
      {text_run(QStringLiteral("Open"), ui_font(20), 20)},
      {},
  };
  for (size_t i = 0; i < looks.size(); ++i) {
    SCOPED_TRACE(i);
    reused.set_runs(looks[i]);
    // A new button with the same padding and runs is built for each look as the reference.
    LabelButton fresh;
    fresh.set_padding(QMargins(8, 3, 8, 3));
    fresh.set_runs(looks[i]);
    // A size mismatch stops this look, since the pixel comparison below would then fail anyway.
    ASSERT_EQ(reused.sizeHint(), fresh.sizeHint());
    // Whole, and too narrow, where the last text is shortened with "…".
    for (int width : {fresh.sizeHint().width(), fresh.sizeHint().width() / 2}) {
      SCOPED_TRACE(width);
      reused.resize(width, fresh.sizeHint().height());
      fresh.resize(width, fresh.sizeHint().height());
      // Both grabs are compared pixel for pixel, so elision and run placement must match exactly.
      EXPECT_EQ(reused.grab().toImage(), fresh.grab().toImage());
    }
  }
}
