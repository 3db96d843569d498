// Bounded heads and tails of paths and long names for the views.
#include "app/view/shown_path.h"

#include <algorithm>
#include <vector>

#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/unicode_properties.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

namespace {

constexpr char32_t ZWJ = 0x200D;
constexpr char32_t ISOLATE_START = 0x2068, ISOLATE_END = 0x2069;

// A path is cut between names at either separator, as `isolate_path_names` shows it name by
// name: the pieces are shown as the whole is.
bool is_separator(char c) { return c == '/' || c == '\\'; }

bool is_regional_indicator(char32_t cp) { return cp >= 0x1F1E6 && cp <= 0x1F1FF; }

// Code points past a cut that decide whether it may fall there: a visible form starts at most
// eight back and ends a few on, so sixteen hold every case.
constexpr size_t CUT_LOOK = 16;

bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code points of `text` with their byte offsets; one more offset holds the text's length.
struct CodePoints {
  std::vector<char32_t> points;
  std::vector<size_t> starts;
};

CodePoints code_points(std::string_view text) {
  CodePoints c;
  for (size_t i = 0; i < text.size();) {
    TextUnit unit = text_unit_at(text, i);
    c.points.push_back(unit.kind == TextUnit::Kind::Character ? unit.value : unicode::NOT_A_CHARACTER);
    c.starts.push_back(i);
    i += unit.length;
  }
  c.starts.push_back(text.size());
  return c;
}

// The length of a visible form ("<0xFF>", "<U+202E>", "<U+E0001>") starting at code point `at`,
// or 0.
size_t visible_form_at(const CodePoints& c, size_t at) {
  auto is = [&](size_t k, char32_t want) { return at + k < c.points.size() && c.points[at + k] == want; };
  auto hex = [&](size_t k) {
    return at + k < c.points.size() && c.points[at + k] < 0x80 &&
           upper_hex_digit(static_cast<char>(c.points[at + k])) >= 0;
  };
  if (!is(0, '<')) return 0;
  if (is(1, '0') && is(2, 'x') && hex(3) && hex(4) && is(5, '>')) return 6;
  if (!is(1, 'U') || !is(2, '+')) return 0;
  size_t digits = 0;
  while (digits < 5 && hex(3 + digits)) ++digits;
  return digits >= 4 && is(3 + digits, '>') ? 4 + digits : 0;
}

// Whether the text may be cut just before code point `at` (0 < at < size).
bool may_cut_before(const CodePoints& c, size_t at) {
  char32_t next = c.points[at], before = c.points[at - 1];
  if (unicode::stays_with_previous(next) || next == ZWJ || before == ZWJ) return false;
  if (is_regional_indicator(next) && is_regional_indicator(before)) {
    // Flags pair the indicators from the start of their run.
    size_t run = 0;
    for (size_t k = at; k > 0 && is_regional_indicator(c.points[k - 1]); --k) ++run;
    if (run % 2 == 1) return false;
  }
  // Inside a visible form: one starts at most eight code points back.
  for (size_t back = 1; back <= 8 && back <= at; ++back) {
    if (visible_form_at(c, at - back) > back) return false;
  }
  return true;
}

// The isolate marks that close what `text` leaves open, and those that open what it closes
// without having opened.
std::pair<size_t, size_t> isolate_balance(const CodePoints& c, size_t first, size_t end) {
  size_t open = 0, unopened = 0;
  for (size_t k = first; k < end; ++k) {
    if (c.points[k] == ISOLATE_START) {
      ++open;
    } else if (c.points[k] == ISOLATE_END) {
      if (open > 0) --open;
      else ++unopened;
    }
  }
  return {open, unopened};
}

void append_repeated(std::string& out, std::string_view piece, size_t count) {
  for (size_t k = 0; k < count; ++k) out += piece;
}

// The first `keep` code points of `text`, or fewer to end on a place that may be cut, with
// the isolates it leaves open closed.
std::string kept_head(std::string_view text, size_t keep) {
  // Only the code points up to the cut and the few after it that decide where it may fall are
  // read: a status line can carry a path of hundreds of kilobytes.
  CodePoints c = code_points(text.substr(0, bytes_for_chars(keep + CUT_LOOK)));
  size_t end = std::min(keep, c.points.size());
  while (end > 0 && end < c.points.size() && !may_cut_before(c, end)) --end;
  std::string out(text.substr(0, c.starts[end]));
  append_repeated(out, BIDI_ISOLATE_END, isolate_balance(c, 0, end).first);
  return out;
}

// The last `keep` code points of `text`, or fewer to start on a place that may be cut, with
// the isolates it closes opened before it.
std::string kept_tail(std::string_view text, size_t keep) {
  // As the head: only a window at the end is read, started on a character's first byte. A run
  // of flags reaching back to the window's start pairs from a start the window does not show,
  // so then the whole text is read.
  size_t window = text.size() - std::min(text.size(), bytes_for_chars(keep + CUT_LOOK));
  for (int k = 0; k < 3 && window > 0 && window < text.size() && is_continuation_byte(text[window]); ++k) ++window;
  CodePoints c = code_points(text.substr(window));
  size_t size = c.points.size();
  size_t first = size - std::min(keep, size);
  size_t run_start = first;
  while (run_start > 0 && is_regional_indicator(c.points[run_start - 1])) --run_start;
  if (window > 0 && run_start == 0) {
    window = 0;
    c = code_points(text);
    size = c.points.size();
    first = size - std::min(keep, size);
  }
  while (first > 0 && first < size && !may_cut_before(c, first)) ++first;
  std::string out;
  append_repeated(out, BIDI_ISOLATE_START, isolate_balance(c, first, size).second);
  out += text.substr(window + c.starts[first]);
  return out;
}

size_t utf8_chars(std::string_view text) {
  size_t n = 0;
  for (char ch : text) n += !is_continuation_byte(ch);
  return n;
}

}  // namespace

std::string join_cut_ends(std::string_view shown_head, std::string_view shown_tail, size_t keep) {
  std::string out = kept_head(shown_head, keep);
  out += CUT_MARK;
  out += kept_tail(shown_tail, keep);
  return out;
}

std::string cut_middle(std::string_view shown, size_t keep) {
  // Bytes bound characters from above, so most texts are let through without counting.
  if (shown.size() <= 2 * keep || utf8_chars(shown) <= 2 * keep) return std::string(shown);
  return join_cut_ends(shown, shown, keep);
}

PathEnds path_text_ends(std::string_view text, size_t bytes) {
  PathEnds ends;
  if (text.size() > 2 * bytes) {
    // The head runs to the end of the name that passes `bytes`, the tail from the start of the
    // name that passes it from the end; a separator is ASCII, never part of another character.
    size_t head_end = text.size(), tail_start = 0;
    for (size_t i = bytes; i < text.size(); ++i) {
      if (is_separator(text[i])) {
        head_end = i + 1;
        break;
      }
    }
    for (size_t i = text.size() - bytes; i-- > 0;) {
      if (is_separator(text[i])) {
        tail_start = i;
        break;
      }
    }
    if (head_end < tail_start) {
      ends.head = text.substr(0, head_end);
      ends.tail = text.substr(tail_start);
      return ends;
    }
  }
  ends.head = text;
  ends.whole = true;
  return ends;
}

PlaceHeads::Known PlaceHeads::know(const FolderPlace& place) {
  // Up to the nearest place known, or past the root.
  std::vector<const FolderPlace*> walked;
  Known known;
  // Nothing to look up on the first walk, which goes to the root.
  bool look = !m_known.empty();
  for (const FolderPlace* p = &place; p != nullptr; p = p->parent()) {
    if (auto it = look ? m_known.find(p) : m_known.end(); it != m_known.end()) {
      known = it->second;
      break;
    }
    walked.push_back(p);
  }
  // Down again, learning a place every so often, so that a later walk up from anywhere below
  // stops within that many places, and the place asked about.
  constexpr size_t LEARN_EVERY = 64;
  for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
    known.depth += 1;
    if (known.anchor == nullptr) {
      known.names_bytes += (*it)->raw_name().size() + 1;
      if (known.names_bytes >= m_bytes) {
        known.anchor = *it;
        known.anchor_depth = known.depth;
      }
    }
    if (known.depth % LEARN_EVERY == 0 || *it == &place) m_known.emplace(*it, known);
  }
  return known;
}

namespace {

// The places of the head of a path whose places above its tail end with `top` (root first),
// and whether places are left out between the head and the tail. Walks the whole chain.
std::vector<const FolderPlace*> walked_head(const FolderPlace* top, size_t bytes, bool& dropped) {
  // Walking on to the root, the places passed last are kept in a ring with room for `bytes` of
  // names (each takes at least two bytes with its separator); of them, those nearest the root
  // that hold `bytes`.
  std::vector<const FolderPlace*> ring(bytes / 2 + 2);
  size_t passed = 0, slot = 0;  // `slot`: where the next place goes
  for (const FolderPlace* p = top; p != nullptr; p = p->parent(), ++passed) {
    ring[slot] = p;
    if (++slot == ring.size()) slot = 0;
  }
  std::vector<const FolderPlace*> head;
  size_t head_bytes = 0;
  for (size_t i = 0; i < std::min(passed, ring.size()) && (head.empty() || head_bytes < bytes); ++i) {
    slot = slot == 0 ? ring.size() - 1 : slot - 1;
    head.push_back(ring[slot]);
    head_bytes += ring[slot]->raw_name().size() + 1;
  }
  dropped = head.size() < passed;
  return head;
}

// The same from what `heads` knows of `top`: only the head's own places are walked.
std::vector<const FolderPlace*> known_head(const FolderPlace& top, PlaceHeads& heads, bool& dropped) {
  PlaceHeads::Known known = heads.know(top);
  const FolderPlace* last = known.anchor != nullptr ? known.anchor : &top;
  dropped = known.anchor != nullptr && known.anchor_depth < known.depth;
  std::vector<const FolderPlace*> head;
  for (const FolderPlace* p = last; p != nullptr; p = p->parent()) head.push_back(p);
  std::reverse(head.begin(), head.end());
  return head;
}

}  // namespace

PathEnds place_path_ends(const FolderPlace& place, std::string_view leaf, size_t bytes, PlaceHeads* heads) {
  // The tail: the names nearest the leaf until they hold `bytes`.
  std::vector<std::string_view> tail;
  size_t tail_bytes = leaf.size();
  if (!leaf.empty()) tail.push_back(leaf);
  const FolderPlace* p = &place;
  for (; p != nullptr && p->parent() != nullptr && tail_bytes < bytes; p = p->parent()) {
    tail.push_back(p->raw_name());
    tail_bytes += p->raw_name().size() + 1;
  }
  // The head: of the places left above the tail, those nearest the root that hold `bytes`.
  bool dropped = false;
  std::vector<const FolderPlace*> head =
      heads != nullptr && p != nullptr && heads->bytes() == bytes ? known_head(*p, *heads, dropped)
                                                                  : walked_head(p, bytes, dropped);
  std::string head_text;
  for (const FolderPlace* h : head) append_path_component(head_text, h->raw_name());
  std::string tail_text;
  for (auto it = tail.rbegin(); it != tail.rend(); ++it) append_path_component(tail_text, *it);
  if (!dropped) {
    // Nothing lies between them: the whole path, whose root alone may still be long.
    if (!tail_text.empty()) append_path_component(head_text, tail_text);
    return path_text_ends(head_text, bytes);
  }
  PathEnds ends = path_text_ends(head_text, bytes);
  if (!ends.whole) {
    ends.tail = PATH_SEPARATOR + tail_text;
    return ends;
  }
  if (head_text.empty() || !is_path_separator(head_text.back())) head_text += PATH_SEPARATOR;
  return {std::move(head_text), PATH_SEPARATOR + tail_text, false};
}

std::string display_path_text(std::string_view path_text) {
#ifdef _WIN32
  return win::display_path(path_text);
#else
  return bytes_as_text(path_text);
#endif
}

std::string isolated_path_text_cut(std::string_view path_text, size_t keep) {
  return shown_path_cut(path_text, [](std::string_view t) { return isolate_path_names(display_path_text(t)); }, keep);
}

std::string isolated_path_cut(const std::filesystem::path& path) { return isolated_path_text_cut(utf8_from_path(path)); }

std::string isolated_place_cut(const FolderPlace& place, std::string_view leaf, PlaceHeads* heads) {
  return shown_place_cut(
      place, leaf, [](std::string_view t) { return isolate_path_names(display_path_text(t)); }, SHOWN_END_CHARS, heads);
}
