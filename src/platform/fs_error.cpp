// The text of a file-system error, the same on every system.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/file_system.h"
#include "settings/texts.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

constexpr std::string_view MOUNT_POINT_TEXT =
    "A mount point is at or inside this item; mounted folders are never entered, deleted, "
    "copied or moved";

struct ShellResult {
  uint32_t code;
  std::string_view text;
};

// The shell's own results of SHFileOperationW (its documented DE_* values, 0x402, 0x10000 and
// 0x10074) and what they mean, in the shell's documented words. The DE_* values lie between 0x71
// and 0x88 with gaps: 0x77, 0x7B and 0x7F are no shell result but Windows' own error codes.
constexpr ShellResult SHELL_RESULTS[] = {
    {0x71, "The source and the destination are the same file"},
    {0x72, "Several sources were given for one destination file"},
    {0x73, "A rename was asked for into another folder"},
    {0x74, "The source is a root folder, which cannot be moved or renamed"},
    {0x75, "The operation was cancelled"},
    {0x76, "The destination lies inside the source folder"},
    {0x78, "Access to the source was denied"},
    {0x79, "The source or destination path is or would be too long"},
    {0x7A, "The operation has several destinations"},
    {0x7C, "The source or destination path is not valid"},
    {0x7D, "The source and the destination are in the same folder"},
    {0x7E, "The destination is an existing file"},
    {0x80, "The destination is an existing folder"},
    {0x81, "The file name is too long"},
    {0x82, "The destination is a read-only CD-ROM, possibly unformatted"},
    {0x83, "The destination is a read-only DVD, possibly unformatted"},
    {0x84, "The destination is a writable CD, possibly unformatted"},
    {0x85, "The file is too large for the destination medium or file system"},
    {0x86, "The source is a read-only CD-ROM, possibly unformatted"},
    {0x87, "The source is a read-only DVD, possibly unformatted"},
    {0x88, "The source is a writable CD, possibly unformatted"},
    {0xB7, "A path grew longer than the system allows during the operation"},
    {0x402, "An unknown error occurred, most likely a source or destination path that is not valid"},
    {0x10000, "An unspecified error occurred at the destination"},
    {0x10074, "The destination is a root folder, which cannot be renamed"},
};

const ShellResult* find_shell_result(uint32_t code) {
  for (const ShellResult& r : SHELL_RESULTS) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

}  // namespace

bool is_shell_operation_result(uint32_t code) { return find_shell_result(code) != nullptr; }

std::string error_code_text(const std::error_code& ec) {
  if (ec.category() == std::generic_category()) return FsError{ec.value()}.message();
  return fmt::format("{} (os error {})", ec.message(), ec.value());
}

namespace {

constexpr std::string_view DELETED_PERMANENTLY_TEXT =
    "Deleted permanently, not moved to the Recycle Bin: the Recycle Bin could not take it";

// The error without its note.
std::string described(const FsError& error) {
  if (error.deleted_permanently) return std::string(DELETED_PERMANENTLY_TEXT);
  if (const ShellResult* known = error.shell_result ? find_shell_result(error.system_code) : nullptr) {
    return fmt::format("{} (os error 0x{:X})", known->text, error.system_code);
  }
  uint32_t number = error.os_code();
  std::string text = error.mount_point ? std::string(MOUNT_POINT_TEXT) : os_error_text(number);
  // An HRESULT reads as the system writes it, in hexadecimal.
  if (number >= 0x80000000u) return fmt::format("{} (os error 0x{:08X})", text, number);
  return fmt::format("{} (os error {})", text, number);
}

}  // namespace

namespace {

std::string_view link_kind_text(LinkKind kind, const UiTexts& texts) {
  switch (kind) {
    case LinkKind::ToFolder: return texts.link_kind_folder;
    case LinkKind::Dangling: return texts.link_kind_dangling;
    case LinkKind::ToFile:
    case LinkKind::None: break;
  }
  return texts.link_kind_file;
}

// The refused link's own words in place of the system's: ELOOP reads as "cannot be resolved"
// or "too many levels of links", which says nothing of what the item is.
std::string link_refusal(LinkKind kind, const UiTexts& texts) {
  switch (kind) {
    case LinkKind::ToFolder: return std::string(texts.link_to_folder_refused);
    case LinkKind::Dangling: return std::string(texts.link_dangling_refused);
    case LinkKind::ToFile:
    case LinkKind::None: break;
  }
  return std::string(texts.link_to_file_refused);
}

// The links a removal left, each by its own path and its kind, and how many in all.
std::string links_left_text(const FsError& error, const UiTexts& texts) {
  std::vector<std::string> items;
  for (const LeftLink& link : error.links_left) {
    items.push_back(fmt::format("{} ({})", isolate_path_names(display_path(link.path)), link_kind_text(link.kind, texts)));
  }
  std::string listed = join(items, ", ");
  uint64_t total = std::max<uint64_t>(error.links_left_count, error.links_left.size());
  if (total > error.links_left.size()) {
    listed += " " + fmt::format(fmt::runtime(texts.links_more), total - error.links_left.size());
  }
  return fmt::format(fmt::runtime(texts.links_left_note), total, listed);
}

}  // namespace

std::string FsError::message() const { return message_in(ui_texts(Language::English)); }

std::string FsError::message_in(const UiTexts& texts) const {
  bool left = !links_left.empty() || links_left_count != 0;
  std::string text;
  if (link != LinkKind::None) {
    text = link_refusal(link, texts);
  } else if (code == ELOOP && !left && !note.empty() && !deleted_permanently) {
    // A refusal over links that says in its own words what they are and why: the system's
    // words for ELOOP ("cannot be resolved", "too many levels of links") would only mislead.
    return note;
  } else if (left && code == ELOOP) {
    // Nothing failed but the links left: they alone are the reason.
    text = links_left_text(*this, texts);
  } else {
    text = described(*this);
    if (left) text = fmt::format("{}. {}", text, links_left_text(*this, texts));
  }
  if (!note.empty()) text = fmt::format("{}. {}", text, note);
  return text;
}

}  // namespace platform
