#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "ui/theme/fonts.h"
#include "ui/theme/glyph_warm_up.h"

namespace {

// The characters the warm-up draws for every face made so far: printable ASCII and the
// ellipsis for a text face (the application font among them), the icon glyphs for an icon face.
size_t characters_of_all_faces() {
  size_t text_face = 0x7F - 0x20 + 1;
  size_t total = text_face;
  for (const MadeFont& made : fonts_made()) {
    total += made.family == FontFamily::Icons ? static_cast<size_t>(icon_glyphs().size()) : text_face;
  }
  return total;
}

}  // namespace

TEST(GlyphWarmUp, DrawsEveryFaceInShortTurnsFacesMadeMeanwhileIncluded) {
  (void)ui_font(13.25, true);
  (void)ui_font(21.5, false, FontFamily::Icons);
  GlyphWarmUp warm_up;
  int turns = 0;
  bool made_another = false;
  bool more = true;
  while (more) {
    size_t before = warm_up.characters_drawn();
    more = warm_up.turn();
    ++turns;
    ASSERT_LE(warm_up.characters_drawn() - before, static_cast<size_t>(GlyphWarmUp::CHARACTERS_PER_TURN));
    if (!made_another && turns == 3) {
      // A face made after the warm-up began, as a view's first paint may make one.
      (void)ui_font(17.75);
      made_another = true;
    }
    ASSERT_LT(turns, 100000);
  }
  EXPECT_EQ(warm_up.faces_done(), fonts_made().size() + 1);
  EXPECT_EQ(warm_up.characters_drawn(), characters_of_all_faces());
  EXPECT_FALSE(warm_up.turn());
}

TEST(GlyphWarmUp, RunsByItselfOnceStartedAndStops) {
  GlyphWarmUp warm_up;
  warm_up.start(0);
  EXPECT_TRUE(warm_up.running());
  QElapsedTimer waited;
  waited.start();
  while (warm_up.running() && waited.elapsed() < 60000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(warm_up.running());
  EXPECT_EQ(warm_up.faces_done(), fonts_made().size() + 1);
  EXPECT_EQ(warm_up.characters_drawn(), characters_of_all_faces());
}
