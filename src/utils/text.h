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

// Names come from the file system and may hold direction controls (a right-to-left override
// makes "invoice\u202Egpj.exe" read as "invoiceexe.jpg"). Shown text takes each of them in a
// visible form instead, so that a name reads in the order it is stored and its real extension
// is seen; the stored name itself is never changed.
//
// The visible form is plain ASCII, "<U+202E>": every font the window and the report draw with
// has it (a symbol glyph might show as an empty box), it is plainly not part of an ordinary
// name, and it is made of characters that never change the direction of the text after them.
//
// The controls made visible: U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
std::string visible_direction_controls(std::string_view text);

// Whether `text` holds one of those controls.
bool holds_direction_control(std::string_view text);

// `text` with each "<U+XXXX>" that names one of those controls turned back into the control:
// the reverse of `visible_direction_controls` for a text shown in an input and then edited.
std::string restore_direction_controls(std::string_view text);

// The name an edited input means, given the stored name it started from in its visible form.
// Unchanged text is the stored name itself, so that a name is never changed by showing it.
// Edited text keeps a control where the user left its visible form, unless the stored name
// itself holds such a form as plain text; then the text is taken as it was typed.
std::string name_from_visible_input(std::string_view typed, std::string_view stored);

// A line composed of texts with names isolated in it (status and error lines): every direction
// control but the isolate marks made visible, a guard for a name that reached it unisolated.
std::string visible_direction_controls_in_line(std::string_view line);

// Shown between U+2068 FIRST STRONG ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, a name keeps
// its direction to itself: an Arabic or Hebrew name does not reorder the text around it
// (sizes, separators, other names).
inline constexpr std::string_view BIDI_ISOLATE_START = "\u2068";
inline constexpr std::string_view BIDI_ISOLATE_END = "\u2069";

// `name` with its direction controls made visible, between the two isolate marks.
std::string isolate_name(std::string_view name);

// A path with each part between "/" or "\\" isolated on its own, so that a name in the middle
// cannot reorder the parts after it; the separators stay outside.
std::string isolate_path_names(std::string_view path);
