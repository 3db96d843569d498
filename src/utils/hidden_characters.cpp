// Hidden characters of a name and the joiners, selectors and tags that do their job.
#include "utils/hidden_characters.h"

#include <cstddef>

namespace {

struct Range {
  char32_t first, last;
};

template <size_t N>
constexpr bool in(const Range (&table)[N], char32_t cp) {
  for (const Range& r : table) {
    if (cp >= r.first && cp <= r.last) return true;
  }
  return false;
}

// Characters that draw as nothing or break the line.
constexpr Range HIDDEN[] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x061C, 0x061C},
    {0x115F, 0x1160}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F}, {0x3164, 0x3164}, {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},
    {0xFFF0, 0xFFF8}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

// Scripts whose letters a zero-width joiner or non-joiner joins or parts: Arabic, Syriac, N'Ko,
// the Indic scripts, Myanmar, Khmer, Mongolian.
constexpr Range JOINING_SCRIPTS[] = {
    {0x0600, 0x074F}, {0x0750, 0x07FF}, {0x0860, 0x08FF}, {0x0900, 0x0DFF}, {0x1000, 0x109F},
    {0x1780, 0x18AF}, {0xA8E0, 0xA8FF}, {0xFB50, 0xFDFF}, {0xFE70, 0xFEFC},
};

// Emoji and the symbols that take the emoji presentation selector.
constexpr Range EMOJI[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122},
    {0x2139, 0x2139}, {0x2194, 0x21AA}, {0x231A, 0x23FF}, {0x24C2, 0x24C2}, {0x25AA, 0x27BF},
    {0x2934, 0x2935}, {0x2B05, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3299},
    {0x1F000, 0x1FAFF},
};

// CJK ideographs, which take ideographic variation selectors.
constexpr Range IDEOGRAPHS[] = {
    {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xF900, 0xFAFF}, {0x20000, 0x3FFFF},
};

constexpr Range VARIATION_SELECTORS[] = {{0xFE00, 0xFE0F}, {0xE0100, 0xE01EF}};
constexpr Range EMOJI_TAGS[] = {{0xE0020, 0xE007F}};

constexpr char32_t ZWNJ = 0x200C, ZWJ = 0x200D;

// A character as drawn before the one in question: its code point, and whether it stays as it
// is (a hidden one that was shown gives no context to what follows it).
struct Previous {
  char32_t cp = NOT_A_CHARACTER;
  bool kept = false;
  bool in_emoji = false;  // inside an emoji sequence: after an emoji and its selectors or tags
};

// Whether hidden `cp` stays as it is between `prev` and the code point `next` drawn after it.
bool does_its_job(char32_t cp, const Previous& prev, char32_t next) {
  if (!prev.kept) return false;
  bool next_drawn = next != NOT_A_CHARACTER && !in(HIDDEN, next);
  if (cp == ZWNJ || cp == ZWJ) {
    if (next_drawn && in(JOINING_SCRIPTS, prev.cp) && in(JOINING_SCRIPTS, next)) return true;
    return cp == ZWJ && next_drawn && prev.in_emoji && in(EMOJI, next);
  }
  if (in(VARIATION_SELECTORS, cp)) return in(EMOJI, prev.cp) || in(IDEOGRAPHS, prev.cp);
  if (in(EMOJI_TAGS, cp)) return in(EMOJI, prev.cp) || (in(EMOJI_TAGS, prev.cp) && prev.cp != 0xE007F);
  return false;
}

}  // namespace

bool is_hidden_character(char32_t cp) { return in(HIDDEN, cp); }

std::vector<bool> kept_hidden_characters(std::span<const char32_t> text) {
  std::vector<bool> kept(text.size());
  Previous prev;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    char32_t next = i + 1 < text.size() ? text[i + 1] : NOT_A_CHARACTER;
    bool hidden = in(HIDDEN, cp);
    kept[i] = hidden && does_its_job(cp, prev, next);
    bool shown = hidden && !kept[i];
    bool emoji_part = in(EMOJI, cp) || (prev.in_emoji && (in(VARIATION_SELECTORS, cp) || in(EMOJI_TAGS, cp)));
    prev = {cp, !shown, !shown && emoji_part};
  }
  return kept;
}
