// Pieces the overlays share.
#include "ui/overlays/overlay_parts.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

#include "utils/path_text.h"
#include "ui/theme/styles.h"
#include "ui/widgets/fitted_label.h"
#include "ui/widgets/fitted_text.h"
#include "ui/widgets/layout_helpers.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace {

// The clean run removes its items for good; its confirmation says so in every language.
constexpr std::array<OverlayTexts, 4> OVERLAY_TEXTS = {{
    {"Cleanup Confirmation",
     "Are you sure you want to clean the {} selected items? This will free approximately {}. They will be deleted "
     "permanently; they do not go to the Recycle Bin.",
     "Paste here", "Select Newer Snapshot", "Select Older Snapshot", {"All", "Today", "This Week", "This Month"},
     "{:04}-{:02}-{:02}", "{} ({} snapshots)", "No snapshots"},
    {"清理确认", "确定要清理选中的 {} 个项目吗？预计可释放 {}。这些项目将被永久删除，不会移至回收站。",
     "粘贴到此处", "选择新快照", "选择旧快照", {"全部", "今天", "本周", "本月"}, "{:04}年{:02}月{:02}日",
     "{} ({} 个快照)", "暂无快照"},
    {"クリーンアップ確認",
     "選択した {} 件の項目をクリーンアップするか？約 {} の解放が見込まれる。これらの項目は完全に削除され、"
     "ゴミ箱には移動されない。",
     "ここに貼り付け", "新しいスナップショットを選択", "古いスナップショットを選択", {"すべて", "今日", "今週", "今月"},
     "{:04}/{:02}/{:02}", "{} ({} 個のスナップショット)", "スナップショットなし"},
    {"정리 확인",
     "선택한 항목 {}개를 정리하시겠습니까? 약 {}의 공간이 확보됩니다. 이 항목들은 영구 삭제되며 휴지통으로 "
     "이동되지 않습니다.",
     "여기에 붙여넣기", "최신 스냅샷 선택", "이전 스냅샷 선택", {"전체", "오늘", "이번 주", "이번 달"},
     "{:04}년 {:02}월 {:02}일", "{} ({} 개의 스냅샷)", "스냅샷 없음"},
}};

}  // namespace

const OverlayTexts& overlay_texts(Language language) {
  switch (language) {
    case Language::SimplifiedChinese:
    case Language::TraditionalChinese: return OVERLAY_TEXTS[1];
    case Language::Japanese: return OVERLAY_TEXTS[2];
    case Language::Korean: return OVERLAY_TEXTS[3];
    default: return OVERLAY_TEXTS[0];
  }
}

std::string replace_all(std::string_view pattern, std::string_view value) {
  std::string out;
  size_t start = 0;
  for (size_t at = pattern.find("{}"); at != std::string_view::npos; at = pattern.find("{}", start)) {
    out.append(pattern.substr(start, at - start)).append(value);
    start = at + 2;
  }
  out.append(pattern.substr(start));
  return out;
}

std::string file_name_text(const std::filesystem::path& path) {
  std::filesystem::path last;
  for (const auto& part : path) {
    if (!part.empty() && part != ".") last = part;
  }
  if (last.empty() || last == ".." || last == path.root_directory() || last == path.root_name()) return {};
  return utf8_from_path(last);
}

std::string file_name_text(const ItemPath& item) {
  // An item's text has no repeated or trailing separator, so its last name is what follows the
  // last one; a root, a "." or ".." at the end, or a name without a folder take the path's way.
  std::string_view name = item.name();
  if (name.empty() || name == "." || name == ".." || item.folder().empty()) return file_name_text(item.path());
  return std::string(name);
}

std::optional<size_t> favorite_index(const std::vector<Favorite>& favorites, const ItemPath& item) {
  // Compared as texts, name by name: a favourite made into a path object first would be taken
  // apart with an allocation per name, for a deep one a long while.
  const std::string& text = item.text();
  const auto names = path_components(text);
  for (size_t i = 0; i < favorites.size(); ++i) {
    if (favorites[i].path == text || path_components(favorites[i].path) == names) return i;
  }
  return std::nullopt;
}

QLabel* text_label(QWidget* parent, std::string_view text, double px, const QColor& color, const QFont* font) {
  auto* label = new QLabel(qs(text), parent);
  label->setTextFormat(Qt::PlainText);
  label->setFont(font != nullptr ? *font : ui_font(px));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
  return label;
}

namespace {

// The lowest a scrolling body gets in a window too short for it: a few lines stay in view.
constexpr int MIN_BODY_HEIGHT = 48;

}  // namespace

QLabel* wrapping_label(QWidget* parent, std::string_view text, double px, const QColor& color) {
  auto* label = new FittedLabel(FittedLabel::Mode::WrapAnywhere, parent);
  label->set_full_text(qs(text));
  label->setFont(ui_font(px));
  set_label_color(label, color);
  return label;
}

namespace {

// Calls `f` on `w` and its widgets, down to but not into a scroll area: the content of one
// is sized by the area itself.
void for_each_widget(QWidget* w, const std::function<void(QWidget*)>& f) {
  f(w);
  if (qobject_cast<QAbstractScrollArea*>(w) != nullptr) return;
  for (QWidget* child : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) for_each_widget(child, f);
}

// Drops the size hints Qt keeps of `w` and its widgets: a change made just now (a height set,
// a row added) would reach them only with Qt's deferred layout requests.
void refresh_hints(QWidget* w) {
  for_each_widget(w, [](QWidget* each) {
    each->updateGeometry();
    if (QLayout* layout = each->layout()) layout->invalidate();
  });
}

// Sizes `box` to what its layout needs at its width and places its widgets now, also while it
// is hidden.
void lay_out(QWidget* box) {
  refresh_hints(box);
  QSize hint = box->sizeHint();
  int width = std::clamp(hint.width(), box->minimumWidth(), box->maximumWidth());
  int height = hint.height();
  if (QLayout* layout = box->layout(); layout != nullptr && layout->hasHeightForWidth()) {
    height = layout->totalHeightForWidth(width);
  }
  box->resize(width, std::clamp(height, box->minimumHeight(), box->maximumHeight()));
  for_each_widget(box, [](QWidget* w) {
    if (QLayout* layout = w->layout()) layout->setGeometry(w->rect());
  });
}

}  // namespace

DialogBody::DialogBody(QWidget* content, int cap, bool fill, QWidget* parent)
    : QScrollArea(parent), m_cap(cap), m_fill(fill) {
  setFocusPolicy(Qt::NoFocus);  // Tab goes from control to control, not to the frame
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidget(content);
  viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
}

void DialogBody::fit(int room) {
  QWidget* content = widget();
  int needed = 0;
  if (content != nullptr) {
    refresh_hints(content);
    needed = content->hasHeightForWidth() ? content->heightForWidth(width()) : content->sizeHint().height();
  }
  int wanted = m_fill ? m_cap : std::min(m_cap, needed);
  int height = std::max(std::min(wanted, room), MIN_BODY_HEIGHT);
  if (minimumHeight() != height || maximumHeight() != height) setFixedHeight(height);
  // Content that fits whole gets no scroll bar. Qt decides at the width the content has now, so
  // a bar shown once would narrow wrapped text, which then needs more height, which keeps it.
  setVerticalScrollBarPolicy(needed <= height ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
  if (content != nullptr) {
    // The area sizes its content to the new hints now rather than at the next event loop pass.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(content, &request);
  }
}

void fit_dialog(QWidget* box, DialogBody* body, int room_height) {
  lay_out(box);  // the body takes its width from the box
  if (body == nullptr) return;
  int rest = box->height() - body->height();
  body->fit(room_height - rest);
  lay_out(box);
}

QWidget* box_widget(QWidget* parent, const char* look) {
  auto* w = new QWidget(parent);
  set_zbox(w, look);
  return w;
}

ShadowFrame::ShadowFrame(Look look, int offset, QWidget* parent) : QWidget(parent), m_look(look) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, offset, offset);
  layout->setSpacing(0);
}

void ShadowFrame::set_content(QWidget* content) { layout()->addWidget(content); }

void ShadowFrame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (m_look == Look::Fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 77));  // alpha 0.3
    p.drawRoundedRect(QRectF(rect()), 7, 7);
  } else {
    p.setPen(QPen(QColor(0, 0, 0, 102), 2));  // alpha 0.4
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
  }
}

SnapshotEntryButton::SnapshotEntryButton(const ThemeColors& colors, bool selected, std::vector<Line> lines,
                                         FontFamily family, QWidget* parent)
    : QAbstractButton(parent), m_colors(colors), m_selected(selected), m_lines(std::move(lines)), m_family(family) {
  setAttribute(Qt::WA_Hover, true);
  setFocusPolicy(Qt::TabFocus);
  // What a word too wide for the content loses shows in the tool tip, every line whole.
  QStringList whole;
  bool cut = false;
  double extra = 0;
  for (const Line& line : m_lines) {
    bool line_cut = false;
    QStringList rows = FittedLabel::fitted_lines(line.text, ui_font(line.px, true, m_family),
                                                 static_cast<int>(LINE_WIDTH), /*wrap=*/true, &line_cut);
    extra += static_cast<double>(rows.size() - 1) * line.px * 1.3;
    m_rows.push_back(std::move(rows));
    whole << line.text;
    cut |= line_cut;
  }
  if (cut) setToolTip(plain_tool_tip(whole.join(QLatin1Char('\n'))));
  // Content 100 × 66 inside padding 5 at the top and bottom and 10 at the sides.
  m_needed_height = HEIGHT + static_cast<int>(std::ceil(extra));
  setFixedSize(WIDTH, m_needed_height);
}

void SnapshotEntryButton::paintEvent(QPaintEvent*) {
  using C = ThemeColors;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  bool hot = !m_selected && (underMouse() || isDown());
  QColor background = hot ? m_colors[C::SELECTED] : m_colors[C::PANEL];
  QColor border = m_selected ? m_colors[C::ACCENT] : (hot ? m_colors[C::SELECTED] : m_colors[C::PANEL_BORDER]);
  double width = (m_selected || hot) ? 2.0 : 1.0;
  p.setPen(Qt::NoPen);
  p.setBrush(background);
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  p.setPen(QPen(border, width));
  p.setBrush(Qt::NoBrush);
  double inset = width / 2;
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 6, 6);
  if (hasFocus()) {
    // The keyboard focus: a dashed ring inside the border, apart from the selection's.
    QPen ring(m_colors[C::ACCENT], 1.5, Qt::DashLine);
    p.setPen(ring);
    p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 4, 4);
  }

  // Rows of height 1.3 × their size, lines 3 apart, from the content's padding of 8 and 10.
  double y = 5 + 8;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const Line& line = m_lines[i];
    double height = line.px * 1.3;
    p.setFont(ui_font(line.px, true, m_family));
    p.setPen(line.color);
    for (const QString& row : m_rows[i]) {
      p.drawText(QRectF(20, y, LINE_WIDTH, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, row);
      y += height;
    }
    y += 3;
  }
}
