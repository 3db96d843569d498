// The plain-text label every view fits its text to its width with: on one line the text ends in
// "…" where the label is too narrow; wrapping, it breaks between words. Each mode keeps the size
// the views it serves are laid out by.
#pragma once

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

class QColor;
class QFont;

// A QObject of its own, so that findChild and qobject_cast tell it from a plain QLabel.
class FittedLabel : public QLabel {
  Q_OBJECT

 public:
  enum class Mode {
    // One line with "…" where cut (at its end unless told otherwise). The label takes the width
    // its layout gives and asks for its whole text, measured as the fitting measures it; the
    // tooltip gives a cut text whole.
    Line,
    // Lines broken between words, a word wider than the label ending in "…"; the height follows
    // the width. The tooltip as for Line.
    Wrap,
    // One line that asks for its text's width in fractional pixels and gives way down to "…";
    // the tooltip shows a cut text literally (a summary card's texts).
    Shrink,
    // One line cut where the elide mode puts the "…" (a text that already starts with one is cut
    // further, not given a second); it asks for the width of what it shows, and its tooltip is
    // the whole text, cut or not (a menu's header, a table's cell).
    Cell,
    // Lines broken between words, and inside a word wider than the label (a long path or file
    // name): nothing is cut, every character stays in view.
    WrapAnywhere,
  };

  // `elide` says where Cell and Line cut; the other modes cut at the end.
  explicit FittedLabel(Mode mode, QWidget* parent = nullptr, Qt::TextElideMode elide = Qt::ElideRight);

  // The text to show; `whole` is what the tooltip of Line and Wrap shows when anything is cut
  // (by default the text itself, for a text already shortened the original).
  void set_full_text(const QString& text, const QString& whole = QString());
  const QString& full_text() const { return m_full; }
  // The text and its colour, each set only where it differs.
  void set_look(const QString& text, const QColor& color);
  // Whether the shown text leaves anything of the full text out (a "…" stands for it).
  bool cut() const { return m_cut; }
  // A file name (Line and Wrap): each shown line is isolated (qs_name), measured without the
  // marks.
  void set_isolated(bool isolated);
  // A status or error line (Line): the paths in it are cut first, in their middle, so that the
  // words around them stay in view (fitted_line_keeping_paths); the tooltip holds the whole
  // text literally whenever anything is cut, and the kept tip window shows it fitted to the
  // screen in the same way (TIP_KEEPING_PATHS).
  void set_paths_cut_first(bool paths_first);

  // The lines of `text` in `font` at `width` pixels: one line or wrapped between words, each
  // ending in "…" where it does not fit; `cut`, when given, tells whether one does.
  static QStringList fitted_lines(const QString& text, const QFont& font, int width, bool wrap,
                                  bool* cut = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Shows what of the full text fits the present width.
  void refit();
  void refit_lines();
  void refit_cell();
  // The height of `lines` with the label's margins; a text height with the margins added; the
  // height of `lines` without them.
  int height_of(const QStringList& lines) const;
  int with_margins(int text_height) const;
  int text_height_of(const QStringList& lines) const;
  int wrap_anywhere_height(int width) const;
  void show_text(const QString& shown);
  void show_tip(const QString& tip);

  // The heights `heightForWidth` gave for the present text and font at the last few widths: a
  // layout asks for them many times over while it settles, and each is a layout of the whole
  // text.
  struct KnownHeight {
    int width;
    QMargins margins;
    int margin;
    int height;
  };
  mutable std::vector<KnownHeight> m_heights;
  mutable QFont m_heights_font;
  // The present text's measures in the present font, whole: its width as one line's fitting
  // measures it and as the size hint asks for it, and its height on one line without margins.
  // Every resize of a label and every pass of a layout measured them again, though none changes
  // with the label's width.
  struct WholeWidths {
    int fit;
    int hint;
    int height;
  };
  const WholeWidths& whole_widths() const;
  mutable std::optional<WholeWidths> m_whole_widths;
  mutable QFont m_whole_widths_font;
  // The whole text's advance in a font, which a label that wraps anywhere is as wide as.
  mutable std::optional<std::pair<QFont, int>> m_anywhere_advance;
  Mode m_mode;
  Qt::TextElideMode m_elide;
  bool m_isolated = false;
  bool m_paths_first = false;
  bool m_cut = false;
  QString m_full;
  QString m_whole;
};

// A fitted label (Line, or Wrap when `wrap`) in one font and colour, as plain_label makes plain
// ones.
FittedLabel* fitted_label(const QString& text, const QFont& font, const QColor& color, bool wrap,
                          QWidget* parent = nullptr);
// The same for a file name, isolated and cut in the middle; `whole` is the name before any
// shortening.
FittedLabel* fitted_name_label(const QString& name, const QFont& font, const QColor& color, QWidget* parent = nullptr,
                               const QString& whole = QString());
