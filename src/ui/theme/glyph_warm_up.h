// Draws the common characters of the window's faces ahead of their first use.
#pragma once

#include <QBasicTimer>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QString>

#include <cstddef>
#include <vector>

// Under Windows the toolkit renders each character of a face through the system the first time
// it draws it. Under Wine that costs about half a millisecond a character, and the first opening
// of a view, which draws dozens of new characters at once, stalled the window 50-100 ms. This
// draws the printable ASCII characters of every text face and the icon glyphs of every icon
// face (fonts_made, and the application font) into an image, a few characters per turn of the
// event loop, so that each turn stays short. Faces made while it runs are drawn too. It holds
// the faces it drew: the toolkit's cache would drop one that nothing holds, and with it the
// characters it rendered. UI thread.
class GlyphWarmUp : public QObject {
 public:
  // The characters one turn draws.
  static constexpr int CHARACTERS_PER_TURN = 8;

  explicit GlyphWarmUp(QObject* parent = nullptr);
  // Begins after `delay_ms`; it ends by itself once every face is drawn.
  void start(int delay_ms);
  bool running() const { return m_timer.isActive(); }
  // Draws up to CHARACTERS_PER_TURN characters; false once nothing is left.
  bool turn();
  // What it has drawn so far: the faces it finished, and the characters.
  size_t faces_done() const { return m_face; }
  size_t characters_drawn() const { return m_drawn; }

 protected:
  void timerEvent(QTimerEvent* event) override;

 private:
  QString characters_of(size_t face) const;
  QFont face_font(size_t face) const;
  size_t face_count() const;

  QBasicTimer m_timer;
  QImage m_image;
  std::vector<QFont> m_kept;
  size_t m_face = 0;
  qsizetype m_next_character = 0;
  size_t m_drawn = 0;
};
