// A push button whose content is a row of texts in fonts of their own (an icon glyph beside
// a bold label, a symbol, a crumb), drawn in the text colour the style sheet gives the
// button's current state.
#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPushButton>
#include <QString>

#include <vector>

// One text of the row: its font, the height of its line and space above it.
struct TextRun {
  QString text;
  QFont font;
  double line_height = 0;
  double pad_top = 0;
  QColor color;  // a colour of its own (an accent mark); invalid: the button's text colour
  bool operator==(const TextRun&) const = default;
};

// A run of `text` at `px` pixels with a line height of 1.3 times the size.
TextRun text_run(const QString& text, const QFont& font, double px, double pad_top = 0);

class LabelButton : public QPushButton {
  Q_OBJECT

 public:
  explicit LabelButton(QWidget* parent = nullptr);

  // Each setter repaints only when the value differs.
  void set_runs(std::vector<TextRun> runs);
  void set_padding(QMargins padding);
  void set_spacing(double spacing);
  // Centred rows sit in the middle of the button; others start at its left padding.
  void set_centered(bool centered);

  const std::vector<TextRun>& runs() const { return m_runs; }
  // The texts of the runs joined, for tests and accessibility.
  QString joined_text() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double row_width() const;
  double row_height() const;
  // Each run's width, measured once per runs: layouts ask for the size hint many times over at
  // each resize, and a paint measured every run twice.
  const std::vector<double>& run_widths() const;

  std::vector<TextRun> m_runs;
  mutable std::vector<double> m_run_widths;
  QMargins m_padding;
  double m_spacing = 0;
  bool m_centered = false;
};

// Draws the style sheet's background and border of `button` for its current state.
void draw_button_bevel(QPushButton* button, QPainter& painter);
