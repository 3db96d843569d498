// Pick lists with a visible drop-down handle.
#include "ui/widgets/pick_list.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

PickList::PickList(QWidget* parent) : QComboBox(parent) {}

void PickList::showPopup() {
  // The popup's entries are drawn as item-view rows, which take the style sheet's colours for
  // the highlighted entry (the accent on the selected background) and keep each entry's text
  // inside its own row. The menu-like entries the style draws otherwise keep the text colour,
  // and a name carrying many stacked marks would paint over its neighbours. Set here, not at
  // construction: the popup made then would take its style rules before the list has its look.
  if (qobject_cast<QStyledItemDelegate*>(itemDelegate()) == nullptr) setItemDelegate(new QStyledItemDelegate(this));
  // A list made inside a shown window polishes its popup's list as soon as it takes a font,
  // before it has its look; the style rules it then kept would leave the entries unpadded and
  // the highlighted one shaded. They are taken again as the list now is.
  QAbstractItemView* list = view();
  list->style()->unpolish(list);
  list->style()->polish(list);
  QComboBox::showPopup();
}

void PickList::set_handle_color(const QColor& color) {
  if (color == m_handle) return;
  m_handle = color;
  update();
}

void PickList::paintEvent(QPaintEvent* event) {
  QComboBox::paintEvent(event);
  if (!m_handle.isValid()) return;
  // A chevron centred in the handle's strip at the right; it points up while the list is open.
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(m_handle, 1.6);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  p.setPen(pen);
  QStyleOptionComboBox opt;
  initStyleOption(&opt);
  QRectF arrow = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxArrow, this);
  if (arrow.width() <= 0) arrow = QRectF(width() - 4 - HANDLE_WIDTH, 0, HANDLE_WIDTH, height());
  double cx = arrow.center().x();
  double cy = height() / 2.0;
  double half = 3.5, rise = 2.0;
  bool open = view() != nullptr && view()->isVisible();
  double dir = open ? -1.0 : 1.0;
  QPainterPath path;
  path.moveTo(cx - half, cy - rise * dir);
  path.lineTo(cx, cy + rise * dir);
  path.lineTo(cx + half, cy - rise * dir);
  p.drawPath(path);
}
