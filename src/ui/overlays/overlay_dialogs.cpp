// The dialogs of the overlay layer: exit, confirmations and the rename box.
#include <fmt/format.h>

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/view/analysis_text.h"
#include "app/view/shown_path.h"
#include "settings/texts.h"
#include "ui/theme/fonts.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/overlays/overlay_view.h"
#include "ui/theme/styles.h"
#include "utils/format.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

using C = ThemeColors;

QVBoxLayout* column(QWidget* w, int top, int side) {
  auto* layout = new QVBoxLayout(w);
  layout->setContentsMargins(side, top, side, top);
  layout->setSpacing(0);
  return layout;
}

// The title and message of a confirmation, and whether its confirm button is the danger one.
struct ConfirmTexts {
  std::string title, message, confirm;
  bool danger = false;
  const ConfirmedItems* items = nullptr;
};

ConfirmTexts confirm_texts(const ModalDialog& dialog, Language language) {
  const UiTexts& t = ui_texts(language);
  ConfirmTexts out;
  if (const auto* r = std::get_if<ModalDialog::RecycleConfirm>(&dialog.kind)) {
    size_t n = r->items.size();
    out = {std::string(t.delete_dialog_title),
           n == 1 ? std::string(t.recycle_list_label) : replace_all(t.recycle_question, std::to_string(n)),
           std::string(t.dialog_confirm), false, r};
  } else if (const auto* p = std::get_if<ModalDialog::PermanentDeleteConfirm>(&dialog.kind)) {
    size_t n = p->items.size();
    out = {std::string(t.delete_dialog_title),
           n == 1 ? std::string(t.permanent_list_label) : replace_all(t.permanent_question, std::to_string(n)),
           std::string(t.dialog_delete_permanently), true, p};
  } else if (const auto* c = std::get_if<ModalDialog::CleanConfirm>(&dialog.kind)) {
    const OverlayTexts& o = overlay_texts(language);
    // The number and the size of what the run will take, in that order.
    std::string message = fmt::format(fmt::runtime(o.clean_message), c->item_count, format_size(c->total_size));
    out = {o.clean_title, std::move(message), std::string(t.dialog_confirm), true, nullptr};
  }
  return out;
}

}  // namespace

QWidget* OverlayView::build_exit_dialog(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  QWidget* panel = box_widget(this, zbox::DIALOG_PANEL);
  panel->setObjectName(QStringLiteral("exit_dialog"));
  panel->setFixedWidth(340);
  QVBoxLayout* layout = column(panel, 0, 0);

  QWidget* header = box_widget(panel, zbox::DIALOG_HEADER);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(12, 4, 12, 4);
  header_row->setSpacing(0);
  header_row->addWidget(text_label(header, t.exit_dialog_title, 13, colors[C::TEXT]), 0, Qt::AlignVCenter);
  header_row->addStretch(1);
  QPushButton* close = button(header, "✕", 13, zstyle::FLAT, 4, 10, Message::CloseDialog{});
  close->setObjectName(QStringLiteral("dialog_close"));
  header_row->addWidget(close, 0, Qt::AlignVCenter);
  layout->addWidget(header);

  auto* body = new QWidget(panel);
  QVBoxLayout* body_layout = column(body, 12, 20);
  body_layout->addSpacing(8);
  QLabel* question = wrapping_label(body, t.exit_question, 13, colors[C::TEXT]);
  question->setAlignment(Qt::AlignHCenter);
  body_layout->addWidget(question);
  body_layout->addSpacing(20);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(0);
  buttons->addStretch(1);
  QPushButton* exit = button(body, t.dialog_exit, 13, zstyle::OUTLINE, 6, 12, Message::ConfirmDialog{});
  exit->setObjectName(QStringLiteral("dialog_confirm"));
  QPushButton* cancel = button(body, t.dialog_cancel, 13, zstyle::OUTLINE, 6, 12, Message::CloseDialog{});
  cancel->setObjectName(QStringLiteral("dialog_cancel"));
  mark_default_button(cancel);  // Enter keeps the program running unless Exit has the focus
  exit->setFixedWidth(100);
  cancel->setFixedWidth(100);
  buttons->addWidget(exit);
  buttons->addSpacing(12);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  body_layout->addLayout(buttons);
  body_layout->addSpacing(4);
  layout->addWidget(body);
  return panel;
}

std::vector<std::string> OverlayView::shown_named_paths(const ConfirmedItems& items) {
  // A path wraps here, and every line of it is laid out: it keeps what a tip keeps of each end,
  // and at least the item's own name whole (a name is short, whatever the depth). Two items of
  // one folder whose long names differ only inside them (a 255-byte name and its twin a letter
  // shorter) would otherwise read alike, and the user could not tell which one is meant.
  std::vector<std::string> out;
  out.reserve(items.named.size());
  for (const ItemPath& item : items.named) {
    // The name as the path shows it, with the separator before it.
    const size_t name_chars = utf8_char_count(isolate_name(item.name())) + 1;
    out.push_back(isolated_path_text_cut(item.text(), std::max(TIP_END_CHARS, name_chars)));
  }
  return out;
}

QWidget* OverlayView::build_confirm_dialog(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  ConfirmTexts texts = confirm_texts(*s.dialog, s.language);
  QWidget* panel = box_widget(this, zbox::DIALOG_PANEL);
  panel->setObjectName(QStringLiteral("confirm_dialog"));
  panel->setFixedWidth(440);
  QVBoxLayout* layout = column(panel, 16, 20);
  layout->addWidget(wrapping_label(panel, texts.title, 15, colors[C::DIALOG_TITLE]));
  layout->addSpacing(8);

  // The message and the paths scroll when the window is too short for them; the title and the
  // buttons stay. A path wraps inside a long name rather than losing its end.
  auto* body = new QWidget();
  QVBoxLayout* body_layout = column(body, 0, 0);
  body_layout->addWidget(wrapping_label(body, texts.message, 13, colors[C::TEXT]));
  body_layout->addSpacing(6);
  auto* paths = new QVBoxLayout();
  paths->setSpacing(2);
  if (texts.items != nullptr) {
    size_t n = texts.items->items.size();
    for (const std::string& shown : shown_named_paths(*texts.items)) {
      QLabel* path = wrapping_label(body, shown, 11.5, colors[C::TEXT_MUTED]);
      path->setObjectName(QStringLiteral("dialog_path"));
      paths->addWidget(path);
    }
    if (size_t named = texts.items->named.size(); n > named) {
      paths->addWidget(text_label(body, fmt::format("… and {} more", n - named), 11.5, colors[C::TEXT_MUTED]));
    }
  }
  body_layout->addLayout(paths);
  auto* scroll = new DialogBody(body, QWIDGETSIZE_MAX, /*fill=*/false, panel);
  scroll->setObjectName(QStringLiteral("dialog_body"));
  layout->addWidget(scroll);
  m_body = scroll;
  layout->addSpacing(16);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(0);
  QPushButton* confirm = button(panel, texts.confirm, 13, texts.danger ? zstyle::DANGER : zstyle::OUTLINE, 4, 12,
                                Message::ConfirmDialog{});
  confirm->setObjectName(QStringLiteral("dialog_confirm"));
  QPushButton* cancel = button(panel, t.dialog_cancel, 13, zstyle::OUTLINE, 4, 12, Message::CloseDialog{});
  cancel->setObjectName(QStringLiteral("dialog_cancel"));
  mark_default_button(cancel);  // Enter deletes nothing unless the confirm button has the focus
  buttons->addWidget(confirm);
  buttons->addSpacing(8);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return panel;
}

QWidget* OverlayView::build_rename_box(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  QWidget* panel = box_widget(this, zbox::DIALOG_PANEL);
  panel->setObjectName(QStringLiteral("rename_box"));
  panel->setFixedWidth(380);
  QVBoxLayout* layout = column(panel, 16, 20);
  layout->addWidget(wrapping_label(panel, t.rename_dialog_title, 15, colors[C::DIALOG_TITLE]));
  layout->addSpacing(8);
  std::string label = fmt::format("{} {}", t.rename_label, isolate_name(file_name_text(*s.rename_target)));
  QLabel* name = wrapping_label(panel, label, 12, colors[C::TEXT_MUTED]);
  name->setObjectName(QStringLiteral("rename_label"));
  layout->addWidget(name);
  layout->addSpacing(6);

  auto* input = new QLineEdit(panel);
  input->setObjectName(QStringLiteral("rename_input"));
  input->setFont(ui_font(13));
  input->setText(QString::fromStdString(s.rename_input));
  connect(input, &QLineEdit::textEdited, this,
          [this](const QString& text) { this->post(Message::RenameInputChanged{text.toStdString()}); });
  connect(input, &QLineEdit::returnPressed, this, [this] { this->post(Message::ConfirmRename{}); });
  layout->addWidget(input);
  m_rename_input = input;
  layout->addSpacing(12);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(0);
  QPushButton* ok = button(panel, t.rename_ok, 13, zstyle::OUTLINE, 4, 12, Message::ConfirmRename{});
  ok->setObjectName(QStringLiteral("rename_ok"));
  mark_default_button(ok);
  QPushButton* cancel = button(panel, t.rename_cancel, 13, zstyle::OUTLINE, 4, 12, Message::CancelRename{});
  cancel->setObjectName(QStringLiteral("rename_cancel"));
  buttons->addWidget(ok);
  buttons->addSpacing(8);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  return panel;
}
