// File categories by extension, and the extension key of a file name.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class FileCategory : uint8_t {
  Video = 0,
  Images = 1,
  Documents = 2,
  Archives = 3,
  Audio = 4,
  Executables = 5,
  Code = 6,
  Other = 7,
};

inline constexpr size_t FILE_CATEGORY_COUNT = 8;


namespace detail {
inline constexpr std::string_view VIDEO_EXTENSIONS[] = {"mp4", "mkv", "mov", "avi", "webm"};
inline constexpr std::string_view IMAGE_EXTENSIONS[] = {"jpg", "jpeg", "png", "gif", "webp", "svg"};
inline constexpr std::string_view DOCUMENT_EXTENSIONS[] = {"pdf", "doc", "docx", "xls", "xlsx",
                                                           "ppt", "pptx", "txt", "md"};
inline constexpr std::string_view ARCHIVE_EXTENSIONS[] = {"zip", "rar", "7z", "tar", "gz"};
inline constexpr std::string_view AUDIO_EXTENSIONS[] = {"mp3", "wav", "flac", "aac", "ogg"};
inline constexpr std::string_view EXECUTABLE_EXTENSIONS[] = {"exe", "dll", "sys", "msi"};
inline constexpr std::string_view CODE_EXTENSIONS[] = {"rs",  "py",  "js",   "ts",  "cpp",
                                                       "c",   "h",   "html", "css", "json"};
}  // namespace detail

inline constexpr std::array<std::span<const std::string_view>, 7> CATEGORY_EXTENSIONS = {
    detail::VIDEO_EXTENSIONS,   detail::IMAGE_EXTENSIONS,      detail::DOCUMENT_EXTENSIONS,
    detail::ARCHIVE_EXTENSIONS, detail::AUDIO_EXTENSIONS,      detail::EXECUTABLE_EXTENSIONS,
    detail::CODE_EXTENSIONS,
};

// The extension list of a category: its row of CATEGORY_EXTENSIONS, empty for Other.
std::span<const std::string_view> category_extension_list(FileCategory category);

// The lower-cased extension of a file name's bytes (or of a path's last component) as text, or
// nothing: no name, "..", no dot, a leading dot only (".bashrc"), an empty extension. Only ASCII
// letters are lowered; bytes that are no UTF-8 take their visible form (`bytes_as_text`) after
// that, so "x.\xFF" has the key "<0xFF>", apart from a real U+FFFD's.
std::optional<std::string> file_extension_key(std::string_view name);

// The first category whose list holds the key exactly; Other for none.
FileCategory category_of_extension(const std::optional<std::string>& key);
