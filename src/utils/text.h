// Small text helpers shared by the file operations, their platform layer and the views.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts with `separator` between them.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Path bytes percent-encoded as a file URL or a Trash record holds them: unreserved
// characters and "/" kept, every other byte as %XX.
std::string percent_encode_path(std::string_view bytes);

// Names come from the file system and may hold characters that draw as nothing or break the
// line: direction controls (a right-to-left override makes "invoice\u202Egpj.exe" read as
// "invoiceexe.jpg"), controls such as a line feed or a tab, the line and paragraph separators,
// and invisible ones such as U+200B or U+FEFF. Shown text takes each of them in a visible form
// instead, so that a name reads as it is stored, on one line, and its real extension is seen;
// the stored name itself is never changed.
//
// The visible form is plain ASCII, "<U+202E>" (five digits above U+FFFF, "<U+E0001>"): every
// font the window and the report draw with has it (a symbol glyph might show as an empty box),
// it is plainly not part of an ordinary name, and it is made of characters that never change
// the direction of the text after them.
//
// The characters made visible: the controls U+0000 to U+001F and U+007F to U+009F, U+2028,
// U+2029, the direction controls U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069,
// the other default-ignorable ones (U+00AD, U+200B, U+2060, U+FEFF, U+E0000 to U+E0FFF, …) and
// U+FFF9 to U+FFFC. A joiner, a selector or a tag stays only inside a sequence Unicode defines,
// where it does a job (`unicode::invisible_without_a_job`); anywhere else it is shown too.
// Bytes that are not UTF-8 pass unchanged.
std::string show_hidden_characters(std::string_view text);

// Whether `show_hidden_characters` changes `text`.
bool holds_hidden_character(std::string_view text);

// `text` with each "<U+XXXX>" that names one of those characters turned back into it: the
// reverse of `show_hidden_characters` for a text shown in an input and then edited. Only the
// forms `show_hidden_characters` writes turn back (upper-case digits, four of them or five
// above U+FFFF); U+0000, which no name can hold, stays text.
std::string restore_hidden_characters(std::string_view text);

// The name an edited input means, given the stored name it started from in its visible form.
// Unchanged text is the stored name itself, so that a name is never changed by showing it.
// Edited text keeps a character where the user left its visible form, unless the stored name
// itself holds such a form as plain text; then the text is taken as it was typed.
std::string name_from_visible_input(std::string_view typed, std::string_view stored);

// A line composed of texts with names isolated in it (status and error lines): every direction
// control but the isolate marks made visible, a guard for a name that reached it unisolated.
// The line's own text keeps its other characters; the names in it, isolated, are shown in full.
std::string visible_direction_controls_in_line(std::string_view line);

// Shown between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, a name keeps
// its direction to itself: an Arabic or Hebrew name does not reorder the text around it
// (sizes, separators, other names).
inline constexpr std::string_view BIDI_ISOLATE_START = "\u2068";
inline constexpr std::string_view BIDI_ISOLATE_END = "\u2069";

// `name` as `show_hidden_characters` shows it, between the two isolate marks.
std::string isolate_name(std::string_view name);

// A path with each part between "/" or "\\" isolated on its own, so that a name in the middle
// cannot reorder the parts after it; the separators stay outside.
std::string isolate_path_names(std::string_view path);
