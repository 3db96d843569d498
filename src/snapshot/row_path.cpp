// Row paths: reading, comparing and ordering texts held as parent links, and paths for rows built by hand.
#include "snapshot/row_path.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "snapshot/reverse_path_reader.h"

using compare_detail::ReverseReader;
using compare_detail::same_rest;

namespace {

// The links of the rows' path nodes.
struct RowLinks {
  using Node = RowPath::Node;
  static std::string_view piece(const Node& n) { return n.piece_text(); }
  static const Node* parent(const Node& n) { return n.parent; }
};

using ReversePath = ReverseReader<RowLinks>;

ReversePath reverse_path(const RowPath::Node* node) { return ReversePath(RowLinks{}, node); }

std::strong_ordering order_of_bytes(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

}  // namespace

void RowPath::append_to(std::string& out) const {
  size_t start = out.size();
  out.resize(start + size());
  size_t pos = out.size();
  for (const Node* at = m_node; at; at = at->parent) {
    std::string_view piece = at->piece_text();
    pos -= piece.size();
    if (!piece.empty()) std::memcpy(out.data() + pos, piece.data(), piece.size());
    if (at->parent) out[--pos] = '\\';
  }
}

std::string RowPath::text() const {
  std::string out;
  append_to(out);
  return out;
}

bool RowPath::is_top_level() const {
  return m_node == nullptr || (m_node->parent == nullptr && m_node->piece_text().find('\\') == std::string_view::npos);
}

bool RowPath::starts_as(std::string_view text, size_t drop) const {
  if (drop > size() || size() - drop != text.size()) return false;
  ReversePath mine = reverse_path(m_node);
  while (drop > 0 && !mine.done()) {
    size_t n = std::min(drop, mine.tail().size());
    mine.drop(n);
    drop -= n;
  }
  while (!mine.done()) {
    std::string_view piece = mine.tail();
    if (!text.ends_with(piece)) return false;
    text.remove_suffix(piece.size());
    mine.drop(piece.size());
  }
  return text.empty();
}

bool RowPath::is_child_of(std::string_view folder) const {
  if (m_node == nullptr) return false;
  // The last name runs from the last "\" on: inside the last piece, or the whole piece.
  std::string_view piece = m_node->piece_text();
  size_t cut = piece.rfind('\\');
  size_t last_name;
  if (cut != std::string_view::npos) {
    last_name = piece.size() - cut - 1;
  } else if (m_node->parent) {
    last_name = piece.size();
  } else {
    return false;
  }
  return last_name > 0 && size() == folder.size() + 1 + last_name && starts_as(folder, last_name + 1);
}

bool RowPath::operator==(const RowPath& other) const {
  if (m_node == other.m_node) return true;
  if (size() != other.size()) return false;
  return same_rest(reverse_path(m_node), reverse_path(other.m_node));
}

std::strong_ordering RowPath::operator<=>(const RowPath& other) const {
  const Node* a = m_node;
  const Node* b = other.m_node;
  if (a == b) return std::strong_ordering::equal;
  if (a == nullptr || b == nullptr) return a == nullptr ? 0 <=> other.size() : size() <=> 0;
  // Below their nearest common node (or from the top) the texts go on with "\" and one
  // piece each, then more of the same: the first pieces that differ decide, unless one is
  // the other's beginning.
  const Node* a_top = a;
  const Node* b_top = b;
  while (a_top->depth > b_top->depth) a_top = a_top->parent;
  while (b_top->depth > a_top->depth) b_top = b_top->parent;
  if (a_top == b_top) return a_top == a ? std::strong_ordering::less : std::strong_ordering::greater;
  while (a_top->parent != b_top->parent) {
    a_top = a_top->parent;
    b_top = b_top->parent;
  }
  std::string_view pa = a_top->piece_text(), pb = b_top->piece_text();
  size_t n = std::min(pa.size(), pb.size());
  if (auto c = order_of_bytes(pa.substr(0, n), pb.substr(0, n)); c != 0) return c;
  if (pa.size() != pb.size()) {
    // One piece is the other's beginning: the shorter text goes on with "\" or ends there.
    bool a_shorter = pa.size() < pb.size();
    const Node* shorter = a_shorter ? a_top : b_top;
    const Node* end = a_shorter ? a : b;
    unsigned char next = static_cast<unsigned char>(a_shorter ? pb[n] : pa[n]);
    std::strong_ordering shorter_first =
        shorter == end || static_cast<unsigned char>('\\') < next ? std::strong_ordering::less
        : static_cast<unsigned char>('\\') > next                  ? std::strong_ordering::greater
                                                                    : std::strong_ordering::equal;
    if (shorter_first != 0) return a_shorter ? shorter_first : 0 <=> shorter_first;
  }
  // Two nodes of one text, or a tie that lies further on: the whole texts decide.
  return order_of_bytes(text(), other.text());
}

std::ostream& operator<<(std::ostream& out, RowPath path) { return out << path.text(); }

RowPath RowPathStore::path(std::string_view text) {
  if (text.empty()) return {};
  if (auto known = m_known.find(text); known != m_known.end()) return RowPath(known->second);
  std::string_view kept = m_texts.emplace_back(text);
  RowPath::Node node;
  size_t cut = kept.rfind('\\');
  if (cut != std::string_view::npos && cut > 0) {
    node.parent = path(kept.substr(0, cut)).node();
    node.depth = node.parent->depth + 1;
  }
  node.piece = node.parent ? kept.data() + cut + 1 : kept.data();
  node.length = static_cast<uint32_t>(kept.size());
  const RowPath::Node* at = &m_nodes.emplace_back(node);
  m_known.emplace(kept, at);
  return RowPath(at);
}
