// A long text is cut to what its room can show before it is measured: the cell must read as the
// whole text fitted to the same room would.
#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <string>

#include "ui/theme/fonts.h"
#include "ui/widgets/fitted_text.h"

namespace {

std::string repeated(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

TEST(FittedShownText, ALongTextCutBeforeFittingReadsAsTheWholeTextFitted) {
  const std::string texts[] = {
      "/deep" + repeated("/cc", 3000) + "/end",
      "/home/u" + repeated("/\xe6\x96\x87\xe6\x9b\xb8", 800) + "/last.txt",  // CJK folders
      repeated("W", 2000) + "i" + repeated("i", 2000),                         // wide head, narrow tail
      repeated("i", 2000) + "W" + repeated("W", 2000),                         // narrow head, wide tail
  };
  const QFont fonts[] = {ui_font(11.5), ui_font(13, true)};
  for (const std::string& text : texts) {
    for (const QFont& font : fonts) {
      for (double width : {8.0, 40.0, 111.0, 260.0, 900.0}) {
        for (Qt::TextElideMode mode : {Qt::ElideMiddle, Qt::ElideRight}) {
          SCOPED_TRACE(testing::Message() << text.substr(0, 12) << " width " << width << " mode " << mode);
          EXPECT_EQ(fitted_shown_text(text, font, width, mode), fitted_text(QString::fromStdString(text), font, width, mode));
        }
      }
    }
  }
}

// A tip is drawn in the window's faces, which hold the marks around names, never in the
// platform's tip face: looking for the marks through the system's faces crashed the toolkit
// under Wine. A face name that would end the style is left out. The text stays literal, line
// breaks and markup-like names included.
TEST(PlainToolTip, IsDrawnInTheWindowsFacesAndKeepsItsTextLiteral) {
  QFont window = QApplication::font();
  QFont faces = window;
  faces.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("O'Brien \"Sans\"")});
  QApplication::setFont(faces);
  const QString text = QStringLiteral("<b>a</b>  &amp;\n\u2068name\u2069");
  QTextDocument doc;
  doc.setHtml(plain_tool_tip(text));
  QApplication::setFont(window);
  EXPECT_EQ(doc.toPlainText(), text);
  for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      EXPECT_EQ(it.fragment().charFormat().fontFamilies().toStringList(),
                (QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans")}))
          << block.text().toStdString();
    }
  }
  EXPECT_TRUE(plain_tool_tip(QString()).isEmpty());
}

}  // namespace
