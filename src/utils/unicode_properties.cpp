// Unicode properties and sequences from the generated tables.
#include "utils/unicode_properties.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace unicode {
namespace {

// An inclusive range; range_of needs a table of them sorted by `first`.
struct CodePointRange {
  char32_t first, last;
};

// An inclusive range sharing one joining-type letter, read by joins_forward and joins_backward.
struct JoiningRange {
  char32_t first, last;
  char type;
};

// The defaulted ordering compares base, then selector, so a table sorted that way can be binary
// searched by the pair.
struct VariationSequence {
  char32_t base, selector;
  friend constexpr auto operator<=>(const VariationSequence&, const VariationSequence&) = default;
};

// A sequence of `length` code points stored from EMOJI_SEQUENCE_POINTS[offset]; the search needs
// the table ordered by first point.
struct EmojiSequence {
  uint16_t offset;
  uint8_t length;
};

#include "utils/unicode_tables.inc"

template <class Range, size_t N>
const Range* range_of(const Range (&table)[N], char32_t cp) {
  // The range before the first one starting above cp is the only one that can hold it: with [5,9]
  // and [20,30], cp 12 steps back to [5,9] and fails 12 <= 9.
  const Range* it = std::upper_bound(std::begin(table), std::end(table), cp,
                                     [](char32_t c, const Range& r) { return c < r.first; });
  if (it == std::begin(table)) return nullptr;
  --it;
  return cp <= it->last ? it : nullptr;
}

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;

char joining_type(char32_t cp) {
  const JoiningRange* r = range_of(JOINING_TYPES, cp);
  return r ? r->type : 'U';
}

// 'C' joins both ways; 'T', 'U' and any other letter join neither way.
bool joins_forward(char type) { return type == 'D' || type == 'L' || type == 'C'; }
bool joins_backward(char type) { return type == 'D' || type == 'R' || type == 'C'; }

bool is_variation_sequence(char32_t base, char32_t selector) {
  return std::binary_search(std::begin(VARIATION_SEQUENCES), std::end(VARIATION_SEQUENCES),
                            VariationSequence{base, selector});
}

// The length of the longest RGI emoji sequence that starts `text`, or 0.
size_t emoji_sequence_at(std::span<const char32_t> text) {
  auto first_point = [](const EmojiSequence& s) { return EMOJI_SEQUENCE_POINTS[s.offset]; };
  // This finds the first sequence starting with text[0], which needs `text` to be non-empty; the
  // loop then tries each sequence with that start.
  auto it = std::lower_bound(std::begin(EMOJI_SEQUENCES), std::end(EMOJI_SEQUENCES), text[0],
                             [&](const EmojiSequence& s, char32_t cp) { return first_point(s) < cp; });
  size_t longest = 0;
  for (; it != std::end(EMOJI_SEQUENCES) && first_point(*it) == text[0]; ++it) {
    // This skips a sequence no longer than the best match so far, or longer than the text left.
    if (it->length <= longest || it->length > text.size()) continue;
    if (std::equal(text.begin(), text.begin() + it->length, EMOJI_SEQUENCE_POINTS + it->offset)) longest = it->length;
  }
  return longest;
}

// The joining type of the letter next to the joiner at `at`, looking one way (`step` -1 or +1)
// past the marks drawn on it (type T, kept); 'U' when a character that is shown or the end of
// the text comes first.
char neighbour_joining_type(std::span<const char32_t> text, const std::vector<bool>& kept, size_t at, int step) {
  // Stepping -1 from index 0 wraps to a huge size_t and fails i < text.size(), so this one test
  // ends the walk at both ends.
  for (size_t i = at + static_cast<size_t>(step); i < text.size(); i += static_cast<size_t>(step)) {
    if (draws_as_nothing(text[i]) && !kept[i]) return 'U';
    char type = joining_type(text[i]);
    if (type != 'T') return type;
  }
  return 'U';
}

// Whether the joiner or non-joiner at `at` changes how the letters beside it join.
bool joiner_changes_joining(std::span<const char32_t> text, const std::vector<bool>& kept, size_t at) {
  char before = neighbour_joining_type(text, kept, at, -1);
  char after = neighbour_joining_type(text, kept, at, +1);
  // ZWNJ has a job only where its neighbours would join: the one before joins forward and the one
  // after joins backward.
  if (text[at] == ZWNJ) return joins_forward(before) && joins_backward(after);
  // ZWJ has a job only where a letter able to join toward it has no partner on the other side;
  // between two D letters that already join, it changes nothing.
  bool before_alone = (before == 'D' || before == 'L') && !joins_backward(after);
  bool after_alone = (after == 'D' || after == 'R') && !joins_forward(before);
  return before_alone || after_alone;
}

}  // namespace

std::string_view database_version() { return UCD_VERSION; }

bool draws_as_nothing(char32_t cp) { return range_of(DRAWS_AS_NOTHING, cp) != nullptr; }

// The 256-entry table is built once at compile time from the lead bytes, so each query is one
// index.
bool may_start_invisible(unsigned char byte) {
  static constexpr auto LEADS = [] {
    std::array<bool, 256> leads{};
    for (unsigned char b : DRAWS_AS_NOTHING_LEAD_BYTES) leads[b] = true;
    return leads;
  }();
  return LEADS[byte];
}

bool is_alphabetic(char32_t cp) { return range_of(ALPHABETIC, cp) != nullptr; }

bool stays_with_previous(char32_t cp) { return range_of(GRAPHEME_TAILS, cp) != nullptr; }

std::vector<bool> invisible_without_a_job(std::span<const char32_t> text) {
  std::vector<bool> shown(text.size(), false);
  // When no character draws as nothing, all stay false and the table walks are skipped.
  if (std::none_of(text.begin(), text.end(), draws_as_nothing)) return shown;
  std::vector<bool> kept(text.size(), false);
  for (size_t i = 0; i < text.size();) {
    // Matches are greedy from the left: a matched sequence is marked and skipped whole, and
    // otherwise the walk moves on by one point.
    size_t length = emoji_sequence_at(text.subspan(i));
    std::fill_n(kept.begin() + static_cast<ptrdiff_t>(i), length, true);
    i += std::max<size_t>(length, 1);
  }
  for (size_t i = 1; i < text.size(); ++i) {
    // A variation sequence needs a visible base, and a selector an emoji sequence already kept is
    // left as it is.
    if (!kept[i] && !draws_as_nothing(text[i - 1]) && is_variation_sequence(text[i - 1], text[i])) kept[i] = true;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    if (kept[i] || (text[i] != ZWNJ && text[i] != ZWJ)) continue;
    // Joiners come last, so selectors and emoji joiners kept before count as kept while neighbours
    // are walked, and each joiner sees the decisions made for earlier ones.
    kept[i] = (i > 0 && range_of(VIRAMAS, text[i - 1])) || joiner_changes_joining(text, kept, i);
  }
  // Only an invisible character that no pass kept is shown.
  for (size_t i = 0; i < text.size(); ++i) shown[i] = draws_as_nothing(text[i]) && !kept[i];
  return shown;
}

}  // namespace unicode
