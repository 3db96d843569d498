// The path bar.
#include "ui/files/path_bar_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "app/view/path_crumbs.h"
#include "ui/theme/fonts.h"
#include "ui/theme/icons.h"
#include "ui/widgets/qt_text.h"
#include "ui/widgets/label_button.h"
#include "ui/theme/styles.h"
#include "utils/path_text.h"

namespace {

// The most crumbs the bar holds, the shown folder's and those before it: more than a wide window
// has room for. Those of a deeper folder before them are left out behind the "…".
constexpr size_t MADE_CRUMBS = 40;

// A crumb's separator and its button.
using CrumbWidgets = std::pair<QWidget*, QWidget*>;

constexpr std::array<std::string_view, 5> ROOT_LABEL = {"My Computer", "此电脑", "本機", "マイコンピュータ", "내 PC"};

// Holds the row of crumbs at its left edge and fits it to its own width: the shown folder's
// crumb shortens with "…", and when even that is not enough the crumbs before it give way,
// first to last, to one "…" after the root. A left press that no crumb button takes reaches it.
class CrumbsArea : public QWidget {
 public:
  CrumbsArea(std::function<void()> on_press, QWidget* parent)
      : QWidget(parent), m_on_press(std::move(on_press)) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }

  // `row` holds the root, `ellipsis` (hidden) and the `last` crumb after its separator. The
  // `leading` crumbs before it are made by `make(i)` (0 the first), which puts crumb i and its
  // separator at the front of the crumbs and gives them: only as many as the row has room for
  // are made, from the last back, and more when it widens. `left_out`: crumbs before them were
  // never held, and the "…" always stands for them.
  void set_row(QWidget* row, QWidget* ellipsis, QWidget* last, size_t leading, std::function<CrumbWidgets(size_t)> make,
               bool left_out) {
    m_row = row;
    m_ellipsis = ellipsis;
    m_last = last;
    m_leading.clear();
    m_unmade = leading;
    m_make = std::move(make);
    m_left_out = left_out;
    place_row();
    updateGeometry();
  }

  QSize sizeHint() const override { return m_row ? m_row->sizeHint() : QSize(0, 0); }
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) m_on_press();
  }
  void resizeEvent(QResizeEvent*) override { place_row(); }

 private:
  int row_minimum() const {
    m_row->layout()->invalidate();
    return m_row->layout()->minimumSize().width();
  }

  // The row's width with the shown folder's crumb whole: the crumbs before it give way first.
  int row_with_last_whole() const {
    int last_cut = m_last == nullptr ? 0 : std::max(0, m_last->sizeHint().width() - m_last->minimumWidth());
    return row_minimum() + last_cut;
  }

  void show_leading_from(size_t first) {
    for (size_t i = 0; i < m_leading.size(); ++i) {
      m_leading[i].first->setVisible(i >= first);
      m_leading[i].second->setVisible(i >= first);
    }
    m_ellipsis->setVisible(first > 0 || m_left_out || m_unmade > 0);
  }

  // Makes leading crumbs, the last unmade first, while the row has room for them with all those
  // made shown, and one more that may not fit: a deep folder's crumbs that the bar cannot show
  // cost the window nothing.
  void make_crumbs_with_room() {
    if (m_unmade == 0) return;
    show_leading_from(0);
    int room = width() - row_with_last_whole();
    while (m_unmade > 0 && room >= 0) {
      CrumbWidgets made = m_make(--m_unmade);
      m_leading.insert(m_leading.begin(), made);
      made.first->ensurePolished();
      made.second->ensurePolished();
      room -= made.first->sizeHint().width() + made.second->sizeHint().width();
    }
  }

  void place_row() {
    if (m_row == nullptr) return;
    make_crumbs_with_room();
    // Every crumb made shown, then fewer leading ones until the row fits with the shown
    // folder's crumb whole; that crumb is cut only when it is all the row holds.
    size_t hidden = 0;
    for (; hidden < m_leading.size(); ++hidden) {
      show_leading_from(hidden);
      if (row_with_last_whole() <= width()) break;
    }
    show_leading_from(hidden);
    m_row->setGeometry(0, 0, std::max(row_minimum(), width()), height());
  }

  std::function<void()> m_on_press;
  QWidget* m_row = nullptr;
  QWidget* m_ellipsis = nullptr;
  QWidget* m_last = nullptr;
  std::vector<CrumbWidgets> m_leading;  // made, first to last
  size_t m_unmade = 0;                  // the leading crumbs before them not made yet
  std::function<CrumbWidgets(size_t)> m_make;
  bool m_left_out = false;
};

QLabel* text_label(const QString& text, const QColor& color, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setTextFormat(Qt::PlainText);
  l->setFont(ui_font(13));
  QPalette palette = l->palette();
  palette.setColor(QPalette::WindowText, color);
  l->setPalette(palette);
  return l;
}

}  // namespace

std::string_view path_bar_root_label(Language language) {
  return ROOT_LABEL[language_index(language)];
}

PathBarView::PathBarView(PostFn post, QWidget* parent) : Panel(std::move(post), parent) {
  setObjectName(QStringLiteral("path_bar"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(4);

  m_up = new LabelButton(this);
  m_up->setObjectName(QStringLiteral("path_bar_up"));
  set_zstyle(m_up, zstyle::FLAT);
  m_up->set_padding(QMargins(6, 4, 6, 4));
  m_up->set_runs({text_run(icon_glyph(ICON_UP), ui_font(13, false, FontFamily::Icons), 13)});
  connect(m_up, &QPushButton::clicked, this, [this] { this->post(Message::GoUp{}); });

  m_input = new QLineEdit(this);
  m_input->setObjectName(QStringLiteral("path_bar_input"));
  set_zstyle(m_input, zstyle::INPUT);
  m_input->setFont(ui_font(13));
  m_input->setFixedHeight(27);  // a 13-px line at 1.3 and padding 5 above and below
  // Any path the window can show is edited whole: the field's own limit would cut a deep one.
  m_input->setMaxLength(std::numeric_limits<int>::max());
  m_input->hide();
  connect(m_input, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_input_text = text.toStdString();
    this->post(Message::PathInputChanged{m_input_text});
  });
  connect(m_input, &QLineEdit::returnPressed, this, [this] { this->post(Message::SubmitPath{}); });

  m_crumbs = new CrumbsArea([this] { this->post(Message::StartPathEdit{}); }, this);
  m_crumbs->setObjectName(QStringLiteral("path_bar_crumbs"));

  row->addWidget(m_up);
  row->addWidget(m_input, 1);
  row->addWidget(m_crumbs, 1);
}

void PathBarView::render(const AppState& state, const ThemeColors& colors) {
  // The one going away is hidden first: shown both for a moment, the crumbs would be fitted to
  // the narrow room beside the field, one crumb hidden after another, for nothing.
  QWidget* shown = state.editing_path ? static_cast<QWidget*>(m_input) : m_crumbs;
  QWidget* gone = state.editing_path ? m_crumbs : static_cast<QWidget*>(m_input);
  if (!gone->isHidden()) gone->hide();
  if (shown->isHidden()) shown->show();
  if (state.editing_path) {
    render_input(state);
  } else if (m_crumbs_key.changed({state.path_bar_text, state.language}, colors)) {
    rebuild_crumbs(state, colors);
  }
}

void PathBarView::render_input(const AppState& state) {
  // The field holds what it was last given or what was typed into it: a render that brings
  // the same text changes nothing, so a deep path is neither converted nor laid out again.
  if (state.path_bar_text == m_input_text) return;
  m_input_text = state.path_bar_text;
  QSignalBlocker block(m_input);
  m_input->setText(QString::fromStdString(m_input_text));
}

void PathBarView::rebuild_crumbs(const AppState& state, const ThemeColors& colors) {
  if (m_row != nullptr) {
    m_row->hide();
    m_row->deleteLater();
  }
  m_row = new QWidget(m_crumbs);
  auto* row = new QHBoxLayout(m_row);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* root = text_label(QString::fromUtf8(path_bar_root_label(state.language)), colors[ThemeColors::TEXT_MUTED], m_row);
  root->setObjectName(QStringLiteral("path_bar_root"));
  root->setContentsMargins(4, 2, 4, 2);
  root->setFixedHeight(20);
  row->addWidget(root, 0, Qt::AlignVCenter);

  // Shown in place of the leading crumbs when the row is too wide for them.
  auto* ellipsis = text_label(QStringLiteral(" \u203A …"), colors[ThemeColors::TEXT], m_row);
  ellipsis->setObjectName(QStringLiteral("path_bar_ellipsis"));
  ellipsis->hide();
  row->addWidget(ellipsis, 0, Qt::AlignVCenter);

  // Kept for the crumbs made later, as the bar widens. Their folders share the last one's text:
  // a copy of it per crumb would cost the window megabytes on a deep folder.
  auto tail = std::make_shared<const CrumbTail>(last_path_crumbs(state.path_bar_text, MADE_CRUMBS));
  // Makes crumb `i` of the tail with its separator before it, at `at` in the row.
  QFont font = ui_font(13);
  auto make = [this, row, tail, font, color = colors[ThemeColors::TEXT]](size_t i, int at) -> CrumbWidgets {
    QWidget* parent = row->parentWidget();
    QLabel* separator = text_label(QStringLiteral(" \u203A"), color, parent);
    auto* b = new LabelButton(parent);
    b->setObjectName(QStringLiteral("path_bar_crumb_%1").arg(tail->left_out + i));
    set_zstyle(b, zstyle::ENTRY);
    set_style_flag(b, "highlight", i + 1 == tail->crumbs.size());  // the folder shown
    b->set_padding(QMargins(4, 2, 4, 2));
    // Each crumb holds one name on its own, the separators apart: its controls are shown visibly.
    b->set_runs({text_run(qs_visible(tail->crumbs[i].label), font, 13)});
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(b, &QPushButton::clicked, this, [this, tail, size = tail->crumbs[i].path_size] {
      this->post(Message::NavigateTo{path_from_utf8(std::string_view(tail->path).substr(0, size))});
    });
    row->insertWidget(at, separator, 0, Qt::AlignVCenter);
    row->insertWidget(at + 1, b, 0, Qt::AlignVCenter);
    return {separator, b};
  };
  size_t leading = 0;
  QWidget* last = nullptr;
  if (!tail->crumbs.empty()) {
    leading = tail->crumbs.size() - 1;
    // The shown folder's crumb shortens to "…" at the least; the others keep their width.
    last = make(leading, row->count()).second;
    last->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    last->setMinimumWidth(8 + QFontMetrics(font).horizontalAdvance(QStringLiteral("…")));
  }
  row->addStretch(1);
  // The leading crumbs go in after the root and the "…", each before those made already.
  static_cast<CrumbsArea*>(m_crumbs)->set_row(
      m_row, ellipsis, last, leading, [make](size_t i) { return make(i, 2); }, tail->left_out > 0);
  m_row->show();
}
