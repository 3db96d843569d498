// Bounded heads and tails of shown paths and names: where the cut may fall, and that a deep
// path is shown from bounded pieces that read as the whole path cut.
#include "app/view/shown_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/dir_node.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace {

// Texts cut by `cut_middle` to `keep` characters at each end, and what each must read.
struct CutCase {
  std::string_view name;
  std::string text;
  size_t keep;
  std::string want;
};

void expect_cuts(const std::vector<CutCase>& cases) {
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cut_middle(c.text, c.keep), c.want);
  }
}

TEST(CutMiddle, CutsOnlyWhereTheKeptTextDrawsAsInTheWhole) {
  expect_cuts({
      {"short text whole", "abcdefgh", 4, "abcdefgh"},
      {"plain cut", "abcdefghij", 3, "abc…hij"},
      {"characters counted, not bytes", "ééééééé", 3, "ééé…ééé"},
      // "e" + U+0301 is one grapheme: neither end splits it.
      {"combining mark stays with its base", "abe\u0301xyzuvwe\u0301d", 3, "ab…e\u0301d"},
      // A flag is two regional indicators: an end that split them would show a lone one.
      {"flag kept whole", "ab\U0001F1EB\U0001F1F7cdefgh\U0001F1EB\U0001F1F7cd", 3, "ab…cd"},
      {"joiner sequence kept whole", "a\U0001F468\u200D\U0001F469xxxxxxx\U0001F468\u200D\U0001F469x", 3, "a…x"},
      // A visible form cut in two would read as ordinary text, and a twin name could then
      // read the same.
      {"byte form not split", "ab<0xFF>cdefghijkl<0xFE>", 4, "ab…"},
      {"code point forms not split", "xy<U+202E>cdefghijk<U+E0001>z", 6, "xy…z"},
      {"isolates rebalanced", "\u2068abcdefgh\u2069/\u2068ij\u2069", 4, "\u2068abc\u2069…\u2068ij\u2069"},
      {"isolates rebalanced at both ends", "\u2068abcdefgh\u2069/\u2068ij\u2069", 2, "\u2068a\u2069…\u2068j\u2069"},
  });
}

TEST(CutMiddle, ALongTextIsCutAsItsEndsDecideWhereverTheyFall) {
  // Only windows at the ends are read: cuts inside a grapheme or a visible form, a flag run
  // that reaches back past the window, and a window that starts inside a character.
  const std::string filler(200'000, 'm');
  std::string flags40, flags41;
  for (int k = 0; k < 40; ++k) flags40 += "\U0001F1EB";
  flags41 = flags40 + "\U0001F1EB";
  std::string accents;
  for (int k = 0; k < 100'001; ++k) accents += "\u00e9";
  expect_cuts({
      {"grapheme and visible form at the cuts", "abe\u0301" + filler + "<0xFF>z", 3, "ab…z"},
      {"even flag run pairs from its start", "y" + filler + flags40, 3, "y" + filler.substr(0, 2) + "…\U0001F1EB\U0001F1EB"},
      {"odd flag run pairs from its start", "y" + filler + flags41, 3,
       "y" + filler.substr(0, 2) + "…\U0001F1EB\U0001F1EB\U0001F1EB"},
      {"window starting inside a character", "a" + accents + "x", 5, "a\u00e9\u00e9\u00e9\u00e9…\u00e9\u00e9\u00e9\u00e9x"},
  });
}

// `show` as the lists show a path, counting the bytes it was handed.
struct CountingShow {
  size_t* bytes;
  size_t* longest;
  std::string operator()(std::string_view text) const {
    *bytes += text.size();
    *longest = std::max(*longest, text.size());
    return isolate_path_names(display_path_text(text));
  }
};

std::string deep_text(std::string_view root, size_t depth, std::string_view name) {
  std::string text(root);
  for (size_t i = 0; i < depth; ++i) append_path_component(text, name);
  return text;
}

TEST(ShownPathCut, ADeepPathIsShownFromBoundedPiecesAsTheWholeCut) {
  const size_t keep = 40;
  struct Case {
    std::string_view name;
    std::string path;
  };
  const Case cases[] = {
      {"shallow", "/home/u/a/b.txt"},
      {"deep", deep_text("/root", 100'000, "cc")},
      {"deep with odd names", deep_text("/r\xFF", 5'000, "n\xE2\x80\xAE\xFEx") + "/end\xC3"},
      {"long names", deep_text("/", 2'000, std::string(200, 'n'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t bytes = 0, longest = 0;
    std::string shown = shown_path_cut(c.path, CountingShow{&bytes, &longest}, keep);
    EXPECT_EQ(shown, cut_middle(isolate_path_names(display_path_text(c.path)), keep));
    // Pieces of whole names, each a little over what `keep` characters need.
    EXPECT_LE(longest, bytes_for_chars(keep) + 256);
  }
}

// A chain of `depth` folders named `name` below `root`, with the file `leaf` in the deepest.
struct Chain {
  std::vector<std::shared_ptr<DirNode>> nodes;

  Chain(const std::string& root, size_t depth, std::string_view name, std::string_view leaf) {
    nodes.push_back(std::make_shared<DirNode>(root));
    for (size_t i = 0; i < depth; ++i) nodes.push_back(std::make_shared<DirNode>(*nodes.back(), name));
    nodes.back()->add_file(leaf, 1, 0);
    for (size_t i = nodes.size() - 1; i > 0; --i) nodes[i - 1]->add_child(nodes[i]);
  }
  const DirNode& deepest() const { return *nodes.back(); }
};

TEST(ShownPathCut, AFolderOfTheTreeIsReadFromAHeadAndATailOfItsChain) {
  const size_t keep = 40;
  struct Case {
    std::string_view name;
    std::string root;
    size_t depth;
    std::string folder_name;
    std::string leaf;
  };
  const Case cases[] = {
      {"shallow folder", "/home/u", 2, "docs", ""},
      {"shallow file", "/home/u", 2, "docs", "a.txt"},
      {"deep file", "/comb", 100'000, "cc", "doc.txt"},
      {"deep, odd names at both ends", "/r\xFF", 3'000, "n\xE2\x80\xAE\xFEx", "e\xCC\x81\xFF.txt"},
      {"deep root", deep_text("/", 50'000, "rr"), 3, "cc", "f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain(c.root, c.depth, c.folder_name, c.leaf);
    std::string whole = place_text(chain.deepest().place());
    if (!c.leaf.empty()) append_path_component(whole, c.leaf);
    size_t bytes = 0, longest = 0;
    std::string shown = shown_place_cut(chain.deepest().place(), c.leaf, CountingShow{&bytes, &longest}, keep);
    EXPECT_EQ(shown, cut_middle(isolate_path_names(display_path_text(whole)), keep));
    EXPECT_LE(bytes, 2 * (bytes_for_chars(keep) + 256));
  }
}

TEST(ShownPathCut, PlacesOfOneTreeShareWhatIsKnownOfTheirHeads) {
  // A deep chain with a side branch, read in an order that finds known places above, below and
  // beside: each path reads as it does walked alone.
  const size_t keep = 40;
  Chain chain("/comb", 5'000, "cc", "doc.txt");
  std::vector<std::shared_ptr<DirNode>> side{chain.nodes[2'500]};
  for (int i = 0; i < 300; ++i) side.push_back(std::make_shared<DirNode>(*side.back(), "side"));
  std::vector<const DirNode*> asked = {&chain.deepest(), chain.nodes[4'000].get(), side.back().get(),
                                       chain.nodes[2'600].get(), chain.nodes[1].get(), chain.nodes[0].get(),
                                       chain.nodes[4'999].get(), side[150].get()};
  // Where the head and the tail of 40 characters each meet, and part.
  for (size_t depth = 90; depth < 120; ++depth) asked.push_back(chain.nodes[depth].get());
  for (std::string_view leaf : {"", "doc.txt"}) {
    PlaceHeads heads(bytes_for_chars(keep));
    for (const DirNode* node : asked) {
      SCOPED_TRACE(place_text(node->place()).size());
      auto show = [](std::string_view t) { return isolate_path_names(display_path_text(t)); };
      EXPECT_EQ(shown_place_cut(node->place(), leaf, show, keep, &heads), shown_place_cut(node->place(), leaf, show, keep));
    }
  }
}

}  // namespace
