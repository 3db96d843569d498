// The folder paths that a comparison's rows hold: parent links, the text built only where it is used.
#pragma once

#include <compare>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <string>
#include <string_view>
#include <unordered_map>

// A folder's path below the root as the rows hold it: its parent's path, "\", and its own
// last piece. A drive has millions of folders, and a deep one repeats every name above it, so
// no row keeps the whole text: it is built only where it is shown or written. The pieces
// live in the `texts` of the comparison that holds the row (a copied comparison shares them),
// or in a `RowPathStore` for rows built by hand. Comparisons go by the text.
class RowPath {
 public:
  struct Node {
    const Node* parent = nullptr;  // none at the top, and below an empty path
    const char* piece = nullptr;   // the text after the parent's and its "\"
    uint32_t length = 0;           // of the whole text
    uint32_t depth = 0;            // how many nodes lie above

    std::string_view piece_text() const { return {piece, length - (parent ? parent->length + 1 : 0)}; }
  };

  RowPath() = default;  // the empty path
  explicit RowPath(const Node* node) : m_node(node) {}

  const Node* node() const { return m_node; }
  size_t size() const { return m_node ? m_node->length : 0; }
  bool empty() const { return size() == 0; }
  // The whole text: names "\"-joined, each written by `snapshot_path_component`, so that a
  // name's own "\" and its bytes that are no UTF-8 are escapes (snapshot_names.h).
  std::string text() const;
  void append_to(std::string& out) const;
  // Whether the text holds no "\".
  bool is_top_level() const;
  // Whether the text is `folder`, "\" and a last name without "\".
  bool is_child_of(std::string_view folder) const;
  // Whether the text is `text` without its last `drop` bytes.
  bool starts_as(std::string_view text, size_t drop) const;

  bool operator==(std::string_view text) const { return size() == text.size() && starts_as(text, 0); }
  bool operator==(const RowPath& other) const;
  // Byte by byte, as the texts' own comparison orders them.
  std::strong_ordering operator<=>(const RowPath& other) const;

 private:
  const Node* m_node = nullptr;
};

std::ostream& operator<<(std::ostream& out, RowPath path);

// Paths for rows built by hand (tests, benchmarks): a text is split at each "\" into a
// folder below its parent's path, and a text given again gives the same path.
class RowPathStore {
 public:
  RowPathStore() = default;
  RowPathStore(const RowPathStore&) = delete;
  RowPathStore& operator=(const RowPathStore&) = delete;
  RowPath path(std::string_view text);

 private:
  std::deque<RowPath::Node> m_nodes;  // never moves what it holds
  std::deque<std::string> m_texts;
  std::unordered_map<std::string_view, const RowPath::Node*> m_known;
};
