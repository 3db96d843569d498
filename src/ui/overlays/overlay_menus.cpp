// The floating overlays: the context menu and the snapshot picker.
#include <fmt/format.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/view/shown_path.h"
#include "settings/texts.h"
#include "snapshot/snapshot_picker.h"
#include "ui/theme/fonts.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/overlays/overlay_view.h"
#include "ui/theme/styles.h"
#include "ui/widgets/fitted_label.h"
#include "utils/format.h"

namespace {

using C = ThemeColors;

// Each day's cards are laid out in rows of this many, so a day with 7 snapshots gets rows of 3, 3
// and 1.
constexpr int PICKER_ENTRIES_PER_ROW = 3;

}  // namespace

// Builds the context menu for the item in `s.context_menu`, which must hold a value because it is
// dereferenced below; the entries depend on the clipboard and on whether the target is a folder.
QWidget* OverlayView::build_context_menu(const AppState& s, const ThemeColors& colors) {
  const UiTexts& t = ui_texts(s.language);
  // The target stays a text: the menu shows its last name, and a command that needs a path
  // object of it makes one when chosen.
  const ItemPath& target = *s.context_menu;
  std::string name = file_name_text(target);

  // The menu's layout leaves 2 px free at the right and bottom, and the outline look paints its
  // dark 2 px ring there, drawn as a drop shadow.
  auto* frame = new ShadowFrame(ShadowFrame::Look::Outline, 2, this);
  frame->setObjectName(QStringLiteral("context_menu"));
  QWidget* menu = box_widget(frame, zbox::MENU);
  menu->setFixedWidth(220);
  auto* layout = new QVBoxLayout(menu);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);

  auto* header = new QWidget(menu);
  auto* header_layout = new QVBoxLayout(header);
  header_layout->setContentsMargins(12, 4, 12, 4);
  // A long name is cut in the middle, keeping its end (the extension); the tooltip has it whole.
  // Alone in its label, the name needs its hidden characters visible but no isolate.
  auto* header_label = new FittedLabel(FittedLabel::Mode::Cell, header, Qt::ElideMiddle);
  header_label->set_full_text(qs(cut_middle(show_hidden_characters(name))));
  header_label->setFont(ui_font(11.5));
  header_label->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(colors[C::TEXT_MUTED].name(QColor::HexArgb)));
  header_label->setObjectName(QStringLiteral("context_menu_header"));
  header_layout->addWidget(header_label);
  layout->addWidget(header);

  // Adds one flat, left-aligned entry. `message` is either a ready Message or a
  // std::function<Message()> that builds one when the entry is chosen. It captures `menu` and
  // `layout` by reference, so it is only used inside this function.
  auto item = [&](std::string_view label, auto message) {
    QPushButton* b = button(menu, label, 13, zstyle::FLAT, 5, 12, std::move(message));
    set_label_left(b);
    layout->addWidget(b);
  };
  layout->addWidget(menu_divider(menu));
  item(t.menu_copy, Message::CopySelection{});
  item(t.menu_cut, Message::CutSelection{});
  // Paste is offered only while the clipboard holds items.
  if (!s.clipboard.items.empty()) item(overlay_texts(s.language).paste_here, Message::PasteHere{});
  layout->addWidget(menu_divider(menu));
  // The box starts from the name as F2 fills it, never from the header's replaced form.
  item(t.menu_rename, std::function<Message()>([target] {
         Path path = target.path();
         return Message::StartRename{path, rename_box_name(path)};
       }));
  layout->addWidget(menu_divider(menu));
  item(t.menu_move_to_recycle_bin, Message::DeleteSelection{});
  item(t.menu_delete_permanently, Message::DeleteSelectionPermanently{});
  layout->addWidget(menu_divider(menu));
  item(t.menu_show_in_explorer, Message::ContextMenuAction{MENU_SHOW_IN_EXPLORER});
  // The favourite entry exists only for a folder.
  if (s.context_menu_folder) {
    // A folder that is already a favourite gets a remove entry sent as a menu action id; otherwise
    // the add entry carries the folder's path.
    if (menu_favorite(s)) item(t.menu_remove_favorite, Message::ContextMenuAction{MENU_REMOVE_FAVORITE});
    else item(t.menu_add_favorite, std::function<Message()>([target] { return Message::AddFavorite{target.path()}; }));
  }
  frame->set_content(menu);
  return frame;
}

// The picker serves both ends of a comparison: `picker_open == 1` picks the newer snapshot, and
// any other value picks the older one.
QWidget* OverlayView::build_snapshot_picker(const AppState& s, const ThemeColors& colors) {
  const OverlayTexts& o = overlay_texts(s.language);
  auto* frame = new ShadowFrame(ShadowFrame::Look::Fill, 1, this);
  frame->setObjectName(QStringLiteral("snapshot_picker"));
  QWidget* panel = box_widget(frame, zbox::DIALOG_PANEL);
  panel->setFixedWidth(440);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 16, 0, 16);
  layout->setSpacing(10);

  auto* title_box = new QWidget(panel);
  auto* title_layout = new QVBoxLayout(title_box);
  title_layout->setContentsMargins(16, 0, 0, 0);
  title_layout->addWidget(
      text_label(title_box, s.picker_open == 1 ? o.picker_title_newer : o.picker_title_older, 15, colors[C::TEXT]));
  layout->addWidget(title_box);
  layout->addWidget(menu_divider(panel));

  auto* chips = new QHBoxLayout();
  chips->setSpacing(4);
  // One chip per period in `o.periods`, which has four in every language. The chip whose index
  // equals `s.picker_period` is highlighted.
  for (uint8_t period = 0; period < 4; ++period) {
    QPushButton* chip = button(panel, o.periods[period], 11.5, zstyle::ENTRY, 4, 10,
                               Message::SetSnapshotPeriod{static_cast<SnapshotPeriod>(period)});
    chip->setObjectName(QStringLiteral("picker_period_%1").arg(period));
    set_style_flag(chip, "highlight", static_cast<uint8_t>(s.picker_period) == period);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  layout->addLayout(chips);

  // 340 high, less in a window too short for the whole picker.
  auto* scroll = new DialogBody(build_picker_list(s, colors), 340, /*fill=*/true, panel);
  scroll->setObjectName(QStringLiteral("snapshot_picker_scroll"));
  layout->addWidget(scroll);
  // Kept in `m_body` the same way the confirm dialog keeps its scrolling body.
  m_body = scroll;

  frame->set_content(panel);
  return frame;
}

QWidget* OverlayView::build_picker_list(const AppState& s, const ThemeColors& colors) {
  const OverlayTexts& o = overlay_texts(s.language);
  auto* list = new QWidget();
  list->setObjectName(QStringLiteral("snapshot_picker_list"));
  auto* layout = new QVBoxLayout(list);
  layout->setContentsMargins(16, 8, 10, 8);
  layout->setSpacing(8);

  // The list is built from all snapshots and then narrowed to the chosen period, judged against
  // `m_today` with the `m_bias_minutes` offset.
  auto items = filter_snapshots_by_period(snapshot_picker_items(s.snapshots, s.trend_sizes, s.trend_labels),
                                          s.picker_period, m_today, m_bias_minutes);
  // With nothing left, only this note is shown and the group loop below adds nothing.
  if (items.empty()) {
    layout->addWidget(text_label(list, o.picker_empty, 11.5, colors[C::TEXT_MUTED]));
  }
  FontFamily family = s.language == Language::English ? FontFamily::Ui : FontFamily::Cjk;
  QFont header_font = ui_font(11.5, true, family);
  // The card equal to this index is drawn selected: pick A for the newer picker and pick B for the
  // older one.
  std::optional<size_t> pick = s.picker_open == 1 ? s.snapshot_pick_a : s.snapshot_pick_b;
  // `times` follows the order of `items`, and `at` walks it across every group. This relies on the
  // groups keeping that same order.
  std::vector<std::string> times = snapshot_times_of_day(items, m_bias_minutes);
  size_t at = 0;  // the position in `items` (and `times`) of the entry being built
  std::vector<SnapshotEntryButton*> entries;
  for (const SnapshotDayGroup& group : group_snapshots_by_day(items, m_bias_minutes)) {
    // A group with no date is headed with "-".
    std::string date = "-";
    if (group.date) {
      date = fmt::format(fmt::runtime(o.date_template), group.date->year, group.date->month, group.date->day);
    }
    auto* header = new QWidget(list);
    auto* header_layout = new QVBoxLayout(header);
    header_layout->setContentsMargins(2, 6, 2, 6);
    header_layout->addWidget(text_label(header, fmt::format(fmt::runtime(o.group_template), date, group.items.size()),
                                        11.5, colors[C::TEXT_MUTED], &header_font));
    layout->addWidget(header);

    QHBoxLayout* row = nullptr;
    for (size_t i = 0; i < group.items.size(); ++i) {
      const SnapshotPickerItem& item = group.items[i];
      // Every third card starts a new row. The row being closed gets a trailing stretch so its
      // cards stay at the left.
      if (i % PICKER_ENTRIES_PER_ROW == 0) {
        if (row != nullptr) row->addStretch(1);
        row = new QHBoxLayout();
        row->setSpacing(8);
        layout->addLayout(row);
      }
      // The time in 13 px, the size in 11.5 px, and optionally the change, in the high-bar colour
      // when the size grew and the low-bar colour otherwise.
      std::vector<SnapshotEntryButton::Line> lines = {
          {qs(times[at++]), colors[C::TEXT], 13},
          {qs(format_size(item.size)), colors[C::TEXT_MUTED], 11.5},
      };
      if (auto change = snapshot_change(s.trend_sizes, item.index)) {
        lines.push_back({qs(change->text), colors[change->larger ? C::BAR_HIGH : C::BAR_LOW], 11.5});
      }
      auto* shadow = new ShadowFrame(ShadowFrame::Look::Fill, 1, list);
      auto* entry = new SnapshotEntryButton(colors, pick == item.index, std::move(lines), family, shadow);
      entry->setObjectName(QStringLiteral("snapshot_entry_%1").arg(item.index));
      // The message is built once per card and copied into the click handler.
      Message choice = s.picker_open == 1 ? Message(Message::ChooseNewerSnapshot{item.index})
                                          : Message(Message::ChooseOlderSnapshot{item.index});
      connect(entry, &QAbstractButton::clicked, this, [this, choice] { this->post(choice); });
      shadow->set_content(entry);
      row->addWidget(shadow);
      entries.push_back(entry);
    }
    // Closes the day's last row, which may be partly filled.
    if (row != nullptr) row->addStretch(1);
  }
  // Where one card's change wraps onto a further row, every card takes its height: the grid
  // stays even.
  int height = SnapshotEntryButton::HEIGHT;
  for (const SnapshotEntryButton* entry : entries) height = std::max(height, entry->needed_height());
  for (SnapshotEntryButton* entry : entries) entry->setFixedHeight(height);
  // The picker's body is always 340 high (or less in a short window), so this stretch keeps a
  // short list at the top.
  layout->addStretch(1);
  return list;
}
