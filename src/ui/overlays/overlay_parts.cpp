// Pieces the overlays share.
#include "ui/overlays/overlay_parts.h"

#include <QPainter>
#include <QVBoxLayout>

#include "platform/file_system.h"
#include "utils/path_text.h"
#include "ui/theme/styles.h"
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
  return lossy_utf8(utf8_from_path(last));
}

bool is_existing_folder(const std::filesystem::path& path) {
  auto st = platform::stat_path(path, true);
  return st && st->kind == platform::FsKind::Folder;
}

std::optional<size_t> favorite_index(const std::vector<Favorite>& favorites, const std::filesystem::path& path) {
  for (size_t i = 0; i < favorites.size(); ++i) {
    if (paths_equal(favorites[i].path, path)) return i;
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
  // Content 100 × 66 inside padding 5 at the top and bottom and 10 at the sides.
  setFixedSize(120, 76);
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

  // Lines of height 1.3 × their size, 3 apart, from the content's padding of 8 and 10.
  double y = 5 + 8;
  for (const Line& line : m_lines) {
    double height = line.px * 1.3;
    p.setFont(ui_font(line.px, true, m_family));
    p.setPen(line.color);
    p.drawText(QRectF(20, y, 80, height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, line.text);
    y += height + 3;
  }
}
