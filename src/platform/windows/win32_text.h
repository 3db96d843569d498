// Text and error conversions shared by the Windows layer: UTF-8 <-> UTF-16 and Win32 error
// codes to the errno values and HRESULTs the rest of the program tells apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::win32 {

// Names cross between this layer and the rest of the program as WTF-8: UTF-8 that also carries
// a surrogate left unpaired, in the three bytes UTF-8 would give it. Windows names are any
// sequence of UTF-16 units, and one that holds an unpaired surrogate must come back to the same
// item, never to its twin named with U+FFFD; valid UTF-16 gives plain UTF-8.

// UTF-16 of WTF-8 text: each surrogate's three bytes become that unit again; a byte that is
// part of no character becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
// WTF-8 of UTF-16 text: pairs become their character, an unpaired surrogate its three bytes.
std::string utf8_from_wide(std::wstring_view text);

// The errno value that the Linux layer reports for the same failure, so that callers compare
// against one set of codes on both systems (EEXIST, EXDEV, ENOENT, ...). EIO when unknown.
int errno_from_win32(uint32_t error);

// HRESULT_FROM_WIN32.
uint32_t hresult_from_win32(uint32_t error);

// The Win32 error nearest to an errno value, for a failure the layer found itself: the code
// and text a Windows user knows (EEXIST gives ERROR_FILE_EXISTS). ERROR_GEN_FAILURE when none
// is near.
uint32_t win32_from_errno(int err);

// The system's message for a Win32 error code or an HRESULT, in the user's language, without
// its trailing line break; "Unknown error 0x…" when the system has none.
std::string system_message(uint32_t code);

}  // namespace platform::win32

namespace platform::win32 {

// `arg` quoted for a command line so that the C runtime and CommandLineToArgvW give it back
// as exactly one argument, unchanged: no shell ever reads it.
std::wstring quote_argument(std::wstring_view arg);

}  // namespace platform::win32

namespace platform::win32 {

// The local path of a "file:" URI: "file:///C:/a%20b" and "file://localhost/C:/a" give
// C:\a b, "file://server/share/x" gives \\server\share\x; escapes are UTF-8 bytes. Empty for
// anything else.
std::filesystem::path path_from_file_uri(std::string_view uri);

}  // namespace platform::win32
