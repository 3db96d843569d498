// Names of files and folders as snapshots hold them, and as comparisons join them into paths.
#pragma once

#include <string>
#include <string_view>

// Snapshot texts must be UTF-8, but a Linux name may be any bytes. A name that is UTF-8 is
// stored as it is; in any other, each byte that is no part of a UTF-8 character is stored as
// NUL and two upper-case hex digits ("caf\xE9" as "caf" NUL "E9"). No file system allows NUL
// in a name, so the stored text stands for one name only, is still valid UTF-8 for every
// reader, and gives the exact bytes back. A NUL of the input is escaped the same way.
std::string snapshot_name(std::string_view bytes);

// Whether `bytes` is stored by `snapshot_name` as it is.
bool is_plain_snapshot_name(std::string_view bytes);

// A stored name as one component of a "\"-joined snapshot path: a "\" of the name itself
// (a Linux name may hold one) becomes NUL "5C", so the path's "\" separate names only.
std::string snapshot_path_component(std::string_view stored_name);

// The bytes of a stored name or path component: every NUL and two upper-case hex digits
// become that byte; anything else is kept. Texts without NUL come back unchanged.
std::string snapshot_name_bytes(std::string_view stored);
