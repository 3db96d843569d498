// The clean-up advisor's scan: temporary and cache folders, error reports, large application
// logs, the recycle bin and large files, found without following any link.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "stats/advisor_layout.h"
#include "stats/cleanup_item.h"
#include "utils/channel.h"

// An App Logs candidate must be strictly larger.
inline constexpr uint64_t APP_LOG_MIN_SIZE = 524'288;
// The large-file walk lists folders at depths 0 (a root) to 12.
inline constexpr uint32_t LARGE_FILE_MAX_DEPTH = 12;
// Folder names (upper-cased) the large-file walk never enters.
inline constexpr std::array<std::string_view, 13> LARGE_FILE_SKIP_NAMES = {
    "WINSXS",       "WINDOWS",      "SYSTEM32",         "SYSWOW64",
    "ASSEMBLY",     "SERVICING",    "CONFIG.MSI",       "DRIVERSTORE",
    "RECYCLE.BIN",  "$WINDOWS.~BT", "$WINDOWS.~WS",     "SOFTWAREDISTRIBUTION",
    "SYSTEM VOLUME INFORMATION"};
// Linux: a temporary entry must be at least this old (its whole tree, for a folder), since
// Linux lets a program's open files be deleted under it.
inline constexpr int64_t TEMP_MIN_AGE_SECONDS = 24 * 3600;

// The whole scan for `layout`: the candidates sorted by category (English name) and size,
// large files last by size. Reads only; a folder that cannot be listed adds nothing. A path
// is listed once even when two steps find it.
std::vector<CleanupItem> advisor_scan(uint64_t threshold_bytes, const AdvisorLayout& layout);
// The scan of this platform's layout.
std::vector<CleanupItem> advisor_scan(uint64_t threshold_bytes);

// Body of the advisor thread: runs the scan and sends its list once; a send to a dropped
// receiver discards it.
void advisor_scan_worker(Sender<std::vector<CleanupItem>> tx, uint64_t threshold_bytes,
                         const AdvisorLayout& layout = default_advisor_layout());

// The bytes of the regular files below `folder` (wrapping), entering real folders only: links
// and other file systems count nothing. 0 when `folder` cannot be listed.
uint64_t folder_size_skipping_links(const std::filesystem::path& folder);

// The thumbnail-cache rule: longer than 10 bytes, "thumbcache_" … ".db", case-sensitive.
bool is_thumbnail_cache_name(std::string_view name);
