// A plain-text label that never cuts its text hard at its edge: on one line the text ends in
// "…" where the label is too narrow; wrapping, it breaks between words and a word wider than the
// label ends in "…". Whatever is shortened shows whole in the tooltip.
#pragma once

#include <QLabel>
#include <QStringList>

class QColor;
class QFont;

class FittedLabel : public QLabel {
 public:
  // `wrap`: the text takes as many lines as the width needs; else one line.
  explicit FittedLabel(bool wrap, QWidget* parent = nullptr);

  // The text to show; `whole` is what the tooltip shows when anything is cut (by default the
  // text itself, for a text already shortened the original).
  void set_full_text(const QString& text, const QString& whole = QString());
  const QString& full_text() const { return m_full; }
  // Whether the shown text leaves anything of the full text out (a "…" stands for it).
  bool cut() const { return m_cut; }
  // A file name: each shown line is isolated (qs_name), measured without the marks.
  void set_isolated(bool isolated);

  // The lines of `text` in `font` at `width` pixels: one line or wrapped between words, each
  // ending in "…" where it does not fit; `cut`, when given, tells whether one does.
  static QStringList fitted_lines(const QString& text, const QFont& font, int width, bool wrap,
                                  bool* cut = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_wrap; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Shows the lines that fit the present width.
  void refit();
  // The height of `lines` with the label's margins.
  int height_of(const QStringList& lines) const;

  bool m_wrap;
  bool m_isolated = false;
  bool m_cut = false;
  QString m_full;
  QString m_whole;
};

// A fitted label in one font and colour, as plain_label makes plain ones.
FittedLabel* fitted_label(const QString& text, const QFont& font, const QColor& color, bool wrap,
                          QWidget* parent = nullptr);
// The same for a file name, isolated; `whole` is the name before any shortening.
FittedLabel* fitted_name_label(const QString& name, const QFont& font, const QColor& color, QWidget* parent = nullptr,
                               const QString& whole = QString());
