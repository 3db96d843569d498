// Margin-free rows and columns the views build their layouts from, plain labels in the window's
// face, and the set-where-different update of a label's text and colour.
#pragma once

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "ui/theme/fonts.h"

// A row without margins, `spacing` pixels between its items, for a caller to add to a layout.
inline QHBoxLayout* bare_row(int spacing = 0) {
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// The same row as the layout of `owner`.
inline QHBoxLayout* bare_row(QWidget* owner, int spacing) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  return row;
}

// A column without margins as the layout of `owner`, `spacing` pixels between its items.
inline QVBoxLayout* bare_column(QWidget* owner, int spacing = 0) {
  auto* column = new QVBoxLayout(owner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

// Colours a label's text. The window's style sheet colours every label; a data colour needs a
// rule of its own. Setting the same rule again would restyle the label for nothing.
inline void set_label_color(QLabel* label, const QColor& color) {
  QString rule = QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb));
  if (label->styleSheet() != rule) label->setStyleSheet(rule);
}

// Sets a plain-text label's text and colour where they differ.
inline void set_label(QLabel* label, const QString& text, const QColor& color) {
  if (label->text() != text) label->setText(text);
  set_label_color(label, color);
}

// A plain-text label in the window's face at `px` pixels.
inline QLabel* new_label(QWidget* parent, double px, bool bold = false) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(ui_font(px, bold));
  return label;
}
