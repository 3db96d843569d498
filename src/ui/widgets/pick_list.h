// A pick list that draws its drop-down handle in the colour the window's style sheet gives it.
#pragma once

#include <QColor>
#include <QComboBox>

class PickList : public QComboBox {
  Q_OBJECT
  // Set by the style sheet ("qproperty-handleColor"), so a theme change recolours the handle.
  Q_PROPERTY(QColor handleColor READ handle_color WRITE set_handle_color)

 public:
  explicit PickList(QWidget* parent = nullptr);

  QColor handle_color() const { return m_handle; }
  void set_handle_color(const QColor& color);

  // Room the handle takes at the right edge, inside the border.
  static constexpr int HANDLE_WIDTH = 14;

  void showPopup() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_handle;
};
