// Lines fitted with their paths cut in the middle first.
#include "ui/widgets/path_line.h"

#include <QFontMetricsF>
#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

#include "ui/widgets/fitted_text.h"

namespace {

const QChar ISOLATE_START(0x2068);
const QChar ISOLATE_END(0x2069);
const QChar CUT(0x2026);

bool is_separator(QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); }

// A piece of a line: plain words, or a path.
struct Piece {
  QString text;
  bool path = false;
};

// The end of the path that starts at `i`, and how many names it holds: separators, isolated
// names and the "…" of an earlier cut between two of them.
qsizetype path_end(const QString& line, qsizetype i, int& names) {
  names = 0;
  qsizetype j = i;
  while (j < line.size()) {
    QChar c = line[j];
    if (is_separator(c)) {
      ++j;
    } else if (c == ISOLATE_START) {
      qsizetype close = line.indexOf(ISOLATE_END, j + 1);
      if (close < 0) break;
      j = close + 1;
      ++names;
    } else if (c == CUT && names > 0 && j + 1 < line.size() && (is_separator(line[j + 1]) || line[j + 1] == ISOLATE_START)) {
      ++j;
    } else {
      break;
    }
  }
  return j;
}

std::vector<Piece> split_paths(const QString& line) {
  std::vector<Piece> pieces;
  QString plain;
  qsizetype i = 0;
  while (i < line.size()) {
    int names = 0;
    qsizetype end = (is_separator(line[i]) || line[i] == ISOLATE_START) ? path_end(line, i, names) : i;
    if (names == 0) {
      plain += line[i++];
      continue;
    }
    if (!plain.isEmpty()) pieces.push_back({std::exchange(plain, QString()), false});
    pieces.push_back({line.mid(i, end - i), true});
    i = end;
  }
  if (!plain.isEmpty()) pieces.push_back({plain, false});
  return pieces;
}

// The parts of a path: names (with their isolates) and what stands between them.
QStringList path_parts(const QString& path) {
  QStringList parts;
  qsizetype i = 0;
  while (i < path.size()) {
    if (path[i] == ISOLATE_START) {
      qsizetype close = path.indexOf(ISOLATE_END, i + 1);
      qsizetype end = close < 0 ? path.size() : close + 1;
      parts.push_back(path.mid(i, end - i));
      i = end;
    } else {
      parts.push_back(QString(path[i++]));
    }
  }
  return parts;
}

bool is_name(const QString& part) { return part.startsWith(ISOLATE_START); }

// `path` in `room` pixels: its start, "…" and its final name (with the separator before it);
// the name cut in its middle when even "…" and the name are too wide.
QString cut_path(const QString& path, const QFont& font, double room) {
  QFontMetricsF m(font);
  if (m.horizontalAdvance(path) <= room) return path;
  QStringList parts = path_parts(path);
  qsizetype last = parts.size() - 1;
  while (last > 0 && !is_name(parts[last])) --last;
  qsizetype tail_start = last;
  while (tail_start > 0 && is_separator(parts[tail_start - 1][0])) --tail_start;
  QString tail = parts.mid(tail_start).join(QString());
  const QString cut(CUT);
  double tail_width = m.horizontalAdvance(tail);
  if (tail_start == 0 || tail_width + m.horizontalAdvance(cut) > room) {
    // Only the name, or not even all of it: "…\" and what of the name fits, cut in its middle.
    QString lead = tail_start == 0 ? QString() : cut + parts.mid(tail_start, last - tail_start).join(QString());
    QString name = parts[last];
    return lead + fitted_text(name, font, std::max(0.0, room - m.horizontalAdvance(lead)), Qt::ElideMiddle);
  }
  // Whole parts from the start while they leave room for "…" and the tail; then as much of the
  // next name as fits, ending in its own "…", or a plain "…".
  // The parts are measured one by one and added up, each name once however often it comes: a
  // head measured anew after each part would cost the square of its names, and a deep path
  // repeats its names. Measured apart they may come to a little less than together, so the
  // head found is measured whole and shortened while it does not fit.
  QString head;
  const double left = room - tail_width;
  const double cut_width = m.horizontalAdvance(cut);
  QHash<QString, double> part_widths;
  auto part_width = [&](const QString& part) {
    auto known = part_widths.constFind(part);
    if (known != part_widths.constEnd()) return *known;
    return *part_widths.insert(part, m.horizontalAdvance(part));
  };
  double head_width = 0;
  qsizetype i = 0;
  for (; i < tail_start; ++i) {
    double w = head_width + part_width(parts[i]);
    if (w + cut_width > left) break;
    head += parts[i];
    head_width = w;
  }
  while (i > 0 && m.horizontalAdvance(head) + cut_width > left) head.chop(parts[--i].size());
  if (i < tail_start && is_name(parts[i])) {
    QString part = fitted_text(parts[i], font, left - m.horizontalAdvance(head));
    if (part != parts[i] && part.size() > 3) return head + part + tail;
  }
  return head + cut + tail;
}

}  // namespace

QString fitted_line_keeping_paths(const QString& line, const QFont& font, double width) {
  QFontMetricsF m(font);
  if (m.horizontalAdvance(line) <= width) return line;
  std::vector<Piece> pieces = split_paths(line);
  double plain = 0;
  std::vector<size_t> paths;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].path) {
      paths.push_back(i);
    } else {
      plain += m.horizontalAdvance(pieces[i].text);
    }
  }
  if (paths.empty()) return fitted_text(line, font, width);
  // A pixel apart per piece: the pieces measured apart may come to a little less than together.
  double room = std::max(0.0, width - plain - static_cast<double>(pieces.size()));
  // Shared out evenly, a path narrower than its share giving the rest to the others.
  std::vector<double> widths(pieces.size(), 0);
  for (size_t i : paths) widths[i] = m.horizontalAdvance(pieces[i].text);
  std::sort(paths.begin(), paths.end(), [&](size_t a, size_t b) { return widths[a] < widths[b]; });
  // A share too small to show anything of a path's name is raised to a third of the width
  // between the paths, so that the line still names the items it speaks of; the words are then
  // cut at their end.
  const double least = width / 3 / static_cast<double>(paths.size());
  const double nameless = m.horizontalAdvance(QString(CUT) + QStringLiteral("\\nnnn"));
  size_t left = paths.size();
  for (size_t i : paths) {
    double share = std::min(widths[i], std::max(0.0, room) / static_cast<double>(left--));
    if (share < nameless) share = std::min(widths[i], std::max(share, least));
    room -= share;
    pieces[i].text = cut_path(pieces[i].text, font, share);
  }
  auto joined = [&] {
    return std::accumulate(pieces.begin(), pieces.end(), QString(),
                           [](QString out, const Piece& p) { return out + p.text; });
  };
  QString fitted = joined();
  double over = m.horizontalAdvance(fitted) - width;
  if (over <= 0) return fitted;
  // The words are cut, each piece of them by its share of what is too much, so that the paths
  // stay. Words after the last path are cut at their end; words between two paths in their
  // middle, so that they still begin what they say of the path before them and still end where
  // the next begins (a line that speaks of several items must not read as one path). Pieces
  // too narrow to cut, a mark before the first path say, stay whole.
  const double narrow = 3 * m.horizontalAdvance(QString(CUT));
  size_t last_path = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].path) last_path = i;
  }
  double words = 0;
  for (const Piece& p : pieces) {
    if (!p.path && m.horizontalAdvance(p.text) > narrow) words += m.horizontalAdvance(p.text);
  }
  if (words > 0) {
    for (size_t i = 0; i < pieces.size(); ++i) {
      double w = m.horizontalAdvance(pieces[i].text);
      if (pieces[i].path || w <= narrow) continue;
      pieces[i].text = fitted_text(pieces[i].text, font, std::max(0.0, w - over * w / words - 2),
                                   i > last_path ? Qt::ElideRight : Qt::ElideMiddle);
    }
    fitted = joined();
    if (m.horizontalAdvance(fitted) <= width) return fitted;
  }
  return m.elidedText(fitted, Qt::ElideRight, width);
}
