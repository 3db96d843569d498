// Reading a path's text backwards, piece by piece, where the path is held as links to its parent.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace compare_detail {

// A path's text read backwards in pieces: its last piece, "\", its parent's piece, and so on.
// `Links` gives a node's piece and its parent: none at the top, nor where the parent's text is
// empty, since a path below an empty one starts with its own piece.
template <class Links>
class ReverseReader {
 public:
  using Node = typename Links::Node;

  ReverseReader(Links links, const Node* node) : m_links(links), m_at(node) {
    if (m_at) m_piece = m_links.piece(*m_at);
    skip_finished();
  }
  bool done() const { return m_piece.empty(); }
  std::string_view tail() const { return m_piece; }
  void drop(size_t n) {
    m_piece.remove_suffix(n);
    skip_finished();
  }

 private:
  void skip_finished() {
    while (m_piece.empty() && m_at) {
      if (m_in_separator) {
        m_in_separator = false;
        m_at = m_links.parent(*m_at);
        m_piece = m_links.piece(*m_at);
        continue;
      }
      if (m_links.parent(*m_at) == nullptr) return;
      m_in_separator = true;
      m_piece = std::string_view("\\", 1);
    }
  }

  Links m_links;
  const Node* m_at;
  std::string_view m_piece;
  bool m_in_separator = false;
};

// Whether the texts read by `a` and `b` go on alike to their ends.
template <class Links>
bool same_rest(ReverseReader<Links> a, ReverseReader<Links> b) {
  while (!a.done() && !b.done()) {
    std::string_view pa = a.tail(), pb = b.tail();
    size_t n = std::min(pa.size(), pb.size());
    if (pa.substr(pa.size() - n) != pb.substr(pb.size() - n)) return false;
    a.drop(n);
    b.drop(n);
  }
  return a.done() && b.done();
}

}  // namespace compare_detail
