// Rounded colour boxes and plain labels of the details pane and the analysis text.
#include "ui/widgets/tint_box.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/widgets/wrap_label.h"

TintBox::TintBox(QColor color, double radius, QWidget* parent)
    : QWidget(parent), m_color(color), m_radius(radius) {}

void TintBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(m_color);
  p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

QLabel* plain_label(const QString& text, const QFont& font, const QColor& color, bool wrap, QWidget* parent) {
  QLabel* label = wrap ? new WrapLabel(parent) : new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  label->setFont(font);
  // The window's style sheet colours every label; a data colour needs a rule of its own.
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  if (wrap) {
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(1);
    // A wrapped label may be given more height than its lines take: its text starts at the top.
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  return label;
}
