// A long text is cut to what its room can show before it is measured: the cell must read as the
// whole text fitted to the same room would.
#include <QApplication>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <string>

#include "ui/theme/fonts.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/path_line.h"
#include "utils/text.h"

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

// A status or error line too wide for its room cuts its paths first, in their middle: the
// path's start and its final name stay, and so does what the line says of it.
TEST(PathLine, CutsThePathsInTheirMiddleAndKeepsTheRestOfTheLine) {
  const QFont font = ui_font(12);
  QFontMetricsF m(font);
  std::string deep = "C:\\chain";
  for (int i = 0; i < 40; ++i) deep += "\\level" + std::to_string(10 + i) + "_abcdefghijklmnopqrstuvwxyz0123456789abcdefghij";
  const QString start = qs(isolate_path_names("C:\\"));
  const QString name = qs(isolate_name("final report.txt"));
  const QString path = qs(isolate_path_names(deep + "\\")) + name;
  const QString reason = QStringLiteral(": The filename cannot be resolved. (os error 1921)");
  const QString other = qs(isolate_path_names("D:\\target\\")) + qs(isolate_name("kept.bin"));
  struct Case {
    const char* name;
    QString line;
    QString rest;              // what must stay whole: the words around the paths
    QStringList kept_names;    // the final names
    bool start_kept;
    double least_width;        // where the rest and the names fit with room to spare
  };
  const Case cases[] = {
      {"an error on a deep item", QStringLiteral("⚠ ") + path + reason, reason, {name}, true, 420},
      {"two paths", QStringLiteral("Could not move ") + path + QStringLiteral(" to ") + other + reason, reason,
       {name, qs(isolate_name("kept.bin"))}, true, 800},
  };
  for (const Case& c : cases) {
    for (double width : {420.0, 640.0, 800.0, 1200.0}) {
      if (width < c.least_width) continue;
      SCOPED_TRACE(testing::Message() << c.name << " at " << width);
      QString fitted = fitted_line_keeping_paths(c.line, font, width);
      EXPECT_LE(m.horizontalAdvance(fitted), width);
      EXPECT_TRUE(fitted.endsWith(c.rest)) << fitted.toStdString();
      for (const QString& kept : c.kept_names) EXPECT_TRUE(fitted.contains(kept)) << fitted.toStdString();
      if (c.start_kept) {
        EXPECT_TRUE(fitted.contains(start)) << fitted.toStdString();
      }
      EXPECT_TRUE(fitted.contains(QChar(0x2026)));
      EXPECT_EQ(fitted.count(QChar(0x2068)), fitted.count(QChar(0x2069))) << "every isolate stays closed";
    }
  }
  // A line that fits is left whole; a name wider than all the room is cut in its middle, the
  // reason still in view.
  const QString short_line = QStringLiteral("⚠ ") + qs(isolate_path_names("C:\\a\\b.txt")) + reason;
  EXPECT_EQ(fitted_line_keeping_paths(short_line, font, 2000), short_line);
  const QString long_name = qs(isolate_name(std::string(300, 'n') + "END"));
  QString fitted = fitted_line_keeping_paths(qs(isolate_path_names("C:\\x\\")) + long_name + reason, font, 500);
  EXPECT_TRUE(fitted.endsWith(QStringLiteral("END⁩") + reason)) << fitted.toStdString();
  EXPECT_LE(m.horizontalAdvance(fitted), 500);

  // Words as wide as the whole line, or wider (a reason with a long note), leave each path its
  // final name still, and their own start: they are cut at their end.
  QString note = QStringLiteral(": a link to a file, left as it is so that the file it leads to stays untouched.");
  for (int i = 0; i < 4; ++i) note += QStringLiteral(" Not moved to the Recycle Bin: it would take what the link leads to.");
  const QString named = QStringLiteral("⚠ ") + path + note;
  for (double width : {420.0, 800.0}) {
    SCOPED_TRACE(width);
    QString cut = fitted_line_keeping_paths(named, font, width);
    EXPECT_LE(m.horizontalAdvance(cut), width);
    EXPECT_TRUE(cut.contains(name)) << cut.toStdString();
    EXPECT_TRUE(cut.contains(QStringLiteral(": a link to a file"))) << cut.toStdString();
  }
  const QString folder_name = qs(isolate_name("rz"));
  const QString link_name = qs(isolate_name("lnk"));
  const QString two = QStringLiteral("⚠ ") + qs(isolate_path_names("E:\\")) + folder_name +
                      QStringLiteral(": Not moved to the Recycle Bin: it holds links to items outside it, which would "
                                     "be deleted through them: ") +
                      qs(isolate_path_names("E:\\rz\\sub\\")) + link_name;
  const double words = m.horizontalAdvance(two) - m.horizontalAdvance(qs(isolate_path_names("E:\\")) + folder_name) -
                       m.horizontalAdvance(qs(isolate_path_names("E:\\rz\\sub\\")) + link_name);
  QString both = fitted_line_keeping_paths(two, font, words + 4);
  EXPECT_TRUE(both.contains(folder_name) && both.contains(link_name)) << both.toStdString();
  EXPECT_TRUE(both.contains(QStringLiteral(": Not moved to the Recycle Bin"))) << both.toStdString();

  // A line about several items (failures joined by "; "): each path stays followed by the
  // start of what is said of it and by the "; " before the next, however narrow the line; the
  // last reason is cut at its end.
  QString several = QStringLiteral("⚠ ");
  const char* names[] = {"pl<U+000A>ain.txt", "plain.txt", "pl<U+200B>ain.txt", "pl<U+202E>ain.txt", "pl<0xFF>ain.txt"};
  const QString failure = QStringLiteral(": No such file or directory (os error 2)");
  for (size_t i = 0; i < std::size(names); ++i) {
    if (i > 0) several += QStringLiteral("; ");
    several += qs(isolate_path_names(std::string("/tmp/odd71/") + names[i])) + failure;
  }
  for (double width : {800.0, 1280.0}) {
    SCOPED_TRACE(width);
    QString cut = fitted_line_keeping_paths(several, font, width);
    EXPECT_LE(m.horizontalAdvance(cut), width);
    EXPECT_EQ(cut.count(QStringLiteral("\u2069: ")), 5) << cut.toStdString();
    EXPECT_EQ(cut.count(QStringLiteral("; ")), 4) << cut.toStdString();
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
