// A container painted as a rounded rectangle of one colour, with its padding as layout margins.
#pragma once

#include <QColor>
#include <QLabel>
#include <QWidget>

class TintBox : public QWidget {
 public:
  TintBox(QColor color, double radius, QWidget* parent = nullptr);
  QColor color() const { return m_color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_color;
  double m_radius;
};

// A plain-text label in one font and colour; wrapping labels give up their width to the layout.
QLabel* plain_label(const QString& text, const QFont& font, const QColor& color, bool wrap = false,
                    QWidget* parent = nullptr);
