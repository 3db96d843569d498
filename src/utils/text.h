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
// where it does a job (`unicode::invisible_without_a_job`); anywhere else it is shown too. White
// space at either end of the name is shown ("n30.txt " reads "n30.txt<U+0020>"), and so is every
// byte that is no part of a UTF-8 character ("<0xFF>") and a surrogate that a Windows name holds
// unpaired ("<U+D800>"): two stored names never read the same unless one spells the other's forms
// out as text.
std::string show_hidden_characters(std::string_view name);

// A path as `show_hidden_characters` shows each name in it: the names between "/" (and "\" on
// Windows) are shown one by one, so white space at either end of any of them is seen.
std::string show_path_characters(std::string_view path);

// Whether `show_hidden_characters` changes `name`, and `show_path_characters` `path`.
bool holds_hidden_character(std::string_view name);
bool path_holds_hidden_character(std::string_view path);

// `text` with each visible form read back into what it stands for: the reverse of the showing
// for a text typed or edited in an input. Only the forms the showing writes turn back: "<U+…>"
// with upper-case digits, four of them or five above U+FFFF, of a hidden character, of white
// space or of a surrogate; and, where names are bytes (not on Windows), "<0x80>" to "<0xFF>".
// U+0000, which no name can hold, stays text.
std::string restore_hidden_characters(std::string_view text);

// What an input means that started from the stored name (or path) `stored`, shown by
// `show_hidden_characters` (or `show_path_characters`), and now holds `typed`. The text before
// and after the part the user edited keeps the stored bytes as they are, whatever they hold (a
// control, a byte that is no UTF-8, text that spells a form out); only the edited middle is read
// back (`restore_hidden_characters`), and only white space typed there at either end of the
// whole text is dropped. Untouched, the input means `stored` itself.
std::string name_from_visible_input(std::string_view typed, std::string_view stored);
std::string path_from_visible_input(std::string_view typed, std::string_view stored);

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
