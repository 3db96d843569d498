// The application icon, drawn with QPainter so no image file has to ship with the program.
#include "ui/theme/app_icon.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <vector>

namespace {

// A ring chart with one slice taken out: a disk that is mostly full. `device` is px square
// and transparent.
void paint_icon(QPaintDevice* device, int px, const QColor& primary) {
  QPainter p(device);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal margin = px / 16.0;
  const QRectF disk(margin, margin, px - 2 * margin, px - 2 * margin);
  p.setPen(Qt::NoPen);
  p.setBrush(primary);
  // Qt angles are in 1/16 degree, counter-clockwise from three o'clock; the used part is 300°.
  p.drawPie(disk, 90 * 16, -300 * 16);
  QColor free_part = primary;
  free_part.setAlpha(110);
  p.setBrush(free_part);
  p.drawPie(disk.adjusted(px / 16.0, px / 16.0, -px / 16.0, -px / 16.0), 90 * 16, 60 * 16);
  // The hub keeps the glyph readable as a disk at 16 px.
  p.setCompositionMode(QPainter::CompositionMode_Clear);
  const qreal hub = px * 0.28;
  p.drawEllipse(QRectF((px - hub) / 2, (px - hub) / 2, hub, hub));
}

QPixmap draw_icon(int px, const QColor& primary) {
  QPixmap pixmap(px, px);
  pixmap.fill(Qt::transparent);
  paint_icon(&pixmap, px, primary);
  return pixmap;
}

}  // namespace

namespace {
constexpr std::array<int, 6> SIZES = {16, 32, 48, 64, 128, 256};
}  // namespace

QIcon make_app_icon(const QColor& primary) {
  QIcon icon;
  for (int px : SIZES) icon.addPixmap(draw_icon(px, primary));
  return icon;
}

std::string app_icon_png(int px, const QColor& primary) {
  QImage image(px, px, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  paint_icon(&image, px, primary);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

std::string app_icon_ico(const QColor& primary) {
  // An icon file: a 6-byte header, a 16-byte entry per image, then the images, here PNGs (which
  // Windows reads in icon files since Vista). Numbers are little-endian; 0 stands for 256 px.
  std::string out;
  auto put16 = [&out](uint32_t v) { out += {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  std::vector<std::string> images;
  for (int px : SIZES) images.push_back(app_icon_png(px, primary));
  put16(0);
  put16(1);
  put16(static_cast<uint32_t>(images.size()));
  uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    auto side = static_cast<char>(SIZES[i] >= 256 ? 0 : SIZES[i]);
    out += {side, side, 0, 0};  // width, height, no palette, reserved
    put16(1);                   // colour planes
    put16(32);                  // bits per pixel
    put32(static_cast<uint32_t>(images[i].size()));
    put32(offset);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) out += image;
  return out;
}
