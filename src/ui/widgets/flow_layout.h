// A layout that places its widgets in lines, left to right, and starts a new line where the
// next one does not fit. Widgets may be grouped: a group that fits on a line of its own is not
// split across two.
#pragma once

#include <QLayout>
#include <QList>

class FlowLayout : public QLayout {
 public:
  explicit FlowLayout(QWidget* parent, int spacing);
  ~FlowLayout() override;

  // Adds `widget` at the end; `starts_group` begins a new group with it.
  void add_widget(QWidget* widget, bool starts_group = false);

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(m_items.size()); }
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Entry {
    QLayoutItem* item = nullptr;
    bool starts_group = false;
  };
  // Places the items in `rect` (only measures when `apply` is false); returns the height used.
  int arrange(const QRect& rect, bool apply) const;

  QList<Entry> m_entries;
  QList<QLayoutItem*> m_items;
  int m_spacing;
};
