// A wrapping label that keeps the heights it gave must give what a plain wrapping label gives
// after any change of what it shows.
#include <QLabel>
#include <gtest/gtest.h>

#include "ui/theme/fonts.h"
#include "ui/widgets/wrap_label.h"

TEST(WrapLabel, HeightsFollowTextFontAndMarginsAtEveryWidth) {
  WrapLabel kept;
  QLabel plain;
  plain.setTextFormat(Qt::PlainText);
  plain.setWordWrap(true);
  struct Change {
    const char* what;
    void (*apply)(QLabel&);
  };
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
      for (int width : {60, 140, 400, 60}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(kept.heightForWidth(width), plain.heightForWidth(width));
      }
    }
  }
}
