// Paths and long names as views draw them: a bounded head and tail of the text, cut in the
// middle before anything measures or shapes it, so that a path 100,000 folders deep costs a
// view no more than one of a few folders.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "scan/dir_node.h"

// The most characters a view keeps of a path or a long name from each of its ends: more than the
// widest cell, line or tip of the window can show, so that a text cut to it and then elided to
// its room reads as the whole text elided would.
inline constexpr size_t SHOWN_END_CHARS = 512;

// What a tool tip (or a wrapping line that stands in for one) keeps from each end: it wraps the
// text rather than eliding it, and lays out every line it holds, so it keeps a few lines' worth.
inline constexpr size_t TIP_END_CHARS = 100;

// What stands for the characters left out between the head and the tail.
inline constexpr std::string_view CUT_MARK = "\u2026";

// `shown` (valid UTF-8 in the form a view draws) whole when it holds at most 2 × `keep`
// characters; otherwise its first and last `keep` characters, or a few less, with CUT_MARK
// between them. A cut never falls inside a character, before a mark, selector or modifier that
// belongs to the character before it, beside a zero-width joiner, between the two halves of a
// flag, or inside a visible form ("<0xFF>", "<U+202E>"), so what is kept draws as it does in the
// whole text. An isolate (U+2068 … U+2069) left open by the head is closed after it and one that
// the tail closes is opened before it, so the cut cannot reorder the text around it.
std::string cut_middle(std::string_view shown, size_t keep = SHOWN_END_CHARS);

// The same cut of a path text, made from bounded pieces of it: only a head and a tail of whole
// names, enough for `keep` characters each, are turned into their shown form by `show` (a text
// such as `display_path` gives, its names isolated or made visible), so the cost does not grow
// with the path. `show` must work name by name, as the showing of paths does.
template <class Show>
std::string shown_path_cut(std::string_view path_text, Show show, size_t keep = SHOWN_END_CHARS);

class PlaceHeads;

// The same of the path of a folder of the tree, with the file name `leaf` after it when that is
// not empty: the head and the tail are read from the folder's chain of places, and no text of
// the whole path is ever built. With `heads`, a chain is walked only as far as a place it knows.
template <class Show>
std::string shown_place_cut(const FolderPlace& place, std::string_view leaf, Show show, size_t keep = SHOWN_END_CHARS,
                            PlaceHeads* heads = nullptr);

// What `display_path` gives for a path whose text (the program's text, as `utf8_from_path`
// gives it) is `path_text`, made from the text: no path object splits a deep path into its
// names.
std::string display_path_text(std::string_view path_text);

// A path as the lists and lines show one (`display_path`, each name isolated), cut as above:
// from its text (the program's text, as `utf8_from_path` gives it), from a path, or from a
// folder of the tree and a file name in it.
std::string isolated_path_text_cut(std::string_view path_text, size_t keep = SHOWN_END_CHARS);
std::string isolated_path_cut(const std::filesystem::path& path);
std::string isolated_place_cut(const FolderPlace& place, std::string_view leaf = {}, PlaceHeads* heads = nullptr);

// The pieces the functions above show: the whole path text when it is short, otherwise a
// head ending after a separator and a tail starting with one, each of whole names and at least
// `bytes` long.
struct PathEnds {
  std::string head;
  std::string tail;
  bool whole = false;  // `head` is the whole path; `tail` is empty
};
PathEnds path_text_ends(std::string_view path_text, size_t bytes);
PathEnds place_path_ends(const FolderPlace& place, std::string_view leaf, size_t bytes, PlaceHeads* heads = nullptr);

// How deep the places of one tree lie and where the heads of their paths end, remembered for
// places already walked: the ends of many paths of a deep tree then cost each its tail and the
// way to the nearest place known, not its depth (a list of a 100,000-folder chain's files
// would walk the whole chain for every row it shows). For heads of `bytes` only; holds plain
// pointers to the places, so it must not outlive the tree they belong to. One thread at a time.
class PlaceHeads {
 public:
  explicit PlaceHeads(size_t bytes) : m_bytes(bytes) {}
  size_t bytes() const { return m_bytes; }

  struct Known {
    size_t depth = 0;                      // places from the root to this one, both counted
    const FolderPlace* anchor = nullptr;   // the place the head ends with; none while the
                                           // names from the root hold less than `bytes`
    size_t anchor_depth = 0;
    size_t names_bytes = 0;                // the names from the root, while there is no anchor
  };
  // What is known of `place`, walking up only as far as a place already known, and learning
  // every so many of the places passed.
  Known know(const FolderPlace& place);

 private:
  size_t m_bytes;
  std::unordered_map<const FolderPlace*, Known> m_known;
};

// Joins the shown head and tail: the head's first `keep` characters, CUT_MARK, the tail's last
// `keep` characters, each cut as `cut_middle` cuts.
std::string join_cut_ends(std::string_view shown_head, std::string_view shown_tail, size_t keep);

// The bytes of path text that always hold `keep` shown characters.
constexpr size_t bytes_for_chars(size_t keep) { return 4 * keep; }

template <class Show>
std::string shown_ends(const PathEnds& ends, Show& show, size_t keep) {
  if (ends.whole) return cut_middle(show(std::string_view(ends.head)), keep);
  return join_cut_ends(show(std::string_view(ends.head)), show(std::string_view(ends.tail)), keep);
}

template <class Show>
std::string shown_path_cut(std::string_view path_text, Show show, size_t keep) {
  return shown_ends(path_text_ends(path_text, bytes_for_chars(keep)), show, keep);
}

template <class Show>
std::string shown_place_cut(const FolderPlace& place, std::string_view leaf, Show show, size_t keep,
                            PlaceHeads* heads) {
  size_t bytes = bytes_for_chars(keep);
  if (heads != nullptr && heads->bytes() != bytes) heads = nullptr;
  return shown_ends(place_path_ends(place, leaf, bytes, heads), show, keep);
}
