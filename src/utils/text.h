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
// makes "invoice\u202Egpj.exe" read as "invoiceexe.jpg"). Shown between U+2068 FIRST STRONG
// ISOLATE and U+2069 POP DIRECTIONAL ISOLATE, such a name keeps its controls to itself: the
// text around it (sizes, separators, other names) is never reordered by them.
inline constexpr std::string_view BIDI_ISOLATE_START = "\u2068";
inline constexpr std::string_view BIDI_ISOLATE_END = "\u2069";

// `name` between the two isolate marks.
std::string isolate_name(std::string_view name);

// A path with each part between "/" or "\\" isolated on its own, so that a name in the middle
// cannot reorder the parts after it; the separators stay outside.
std::string isolate_path_names(std::string_view path);
