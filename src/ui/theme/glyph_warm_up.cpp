// The glyph warm-up.
#include "ui/theme/glyph_warm_up.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimerEvent>

#include "ui/theme/fonts.h"

namespace {

QString printable_ascii() {
  QString text;
  for (char16_t c = 0x20; c < 0x7F; ++c) text += QChar(c);
  // Elided names and paths end in it.
  text += QChar(0x2026);
  return text;
}

}  // namespace

GlyphWarmUp::GlyphWarmUp(QObject* parent) : QObject(parent) {}

void GlyphWarmUp::start(int delay_ms) {
  // The first turn waits for the delay; the later ones follow one another at once, each after
  // the events that came in meanwhile.
  m_timer.start(delay_ms, Qt::CoarseTimer, this);
}

void GlyphWarmUp::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_timer.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  if (turn()) {
    m_timer.start(0, this);
  } else {
    m_timer.stop();
  }
}

// Face 0 is the application font; the others are those ui_font made, in order.
size_t GlyphWarmUp::face_count() const { return fonts_made().size() + 1; }

QFont GlyphWarmUp::face_font(size_t face) const {
  return face == 0 ? QApplication::font() : fonts_made()[face - 1].font;
}

QString GlyphWarmUp::characters_of(size_t face) const {
  static const QString ascii = printable_ascii();
  static const QString icons = icon_glyphs();
  if (face > 0 && fonts_made()[face - 1].family == FontFamily::Icons) return icons;
  return ascii;
}

bool GlyphWarmUp::turn() {
  if (m_image.isNull()) {
    // The window's glyphs are cached by face, format and scale: an opaque 32-bit image at the
    // screen's pixel ratio takes the same ones as the window's backing store.
    qreal ratio = 1.0;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) ratio = screen->devicePixelRatio();
    m_image = QImage(QSize(64, 64) * ratio, QImage::Format_ARGB32_Premultiplied);
    m_image.setDevicePixelRatio(ratio);
  }
  QPainter painter(&m_image);
  int left = CHARACTERS_PER_TURN;
  while (left > 0 && m_face < face_count()) {
    const QString characters = characters_of(m_face);
    if (m_next_character >= characters.size()) {
      ++m_face;
      m_next_character = 0;
      continue;
    }
    if (m_kept.size() <= m_face) {
      // Fonts that only painters use are dropped from the toolkit's cache, rendered characters
      // and all, once nothing holds them; a font that has looked up its face holds it.
      QFont font = face_font(m_face).resolve(QApplication::font());
      (void)QFontMetrics(font).height();
      m_kept.push_back(font);
    }
    painter.setFont(m_kept[m_face]);
    // A character at a time, so that each turn draws its share and no more; a surrogate pair
    // (an icon beyond the first plane) stays whole.
    qsizetype length = characters.at(m_next_character).isHighSurrogate() ? 2 : 1;
    painter.drawText(QPointF(4, 40), characters.mid(m_next_character, length));
    m_next_character += length;
    ++m_drawn;
    --left;
  }
  return m_face < face_count();
}
