// The legacy JSON form of a snapshot: read only, never written.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "snapshot/snapshot_records.h"

// Containers nest at most this deep; the outer object is level 1.
inline constexpr size_t MAX_JSON_DEPTH = 127;

// Decodes a legacy file: one object (or array in field order) surrounded only by JSON white
// space. Refuses a byte-order mark, a NUL byte anywhere, a repeated key, a number that is not an integer in range,
// a wrong type, a missing required value and nesting past MAX_JSON_DEPTH. The error text says
// what failed and where. Any thread.
std::expected<DailySnapshot, std::string> read_snapshot_json(std::span<const uint8_t> bytes);

// Typed readers over an already parsed value; `where` names the value in error texts.
std::expected<std::vector<DirSizeEntry>, std::string> read_dir_size_entries_json(
    const nlohmann::json& value, const std::string& where);
std::expected<std::vector<SnapDir>, std::string> read_snapdir_list_json(
    const nlohmann::json& value, const std::string& where);
std::expected<std::vector<SnapFile>, std::string> read_snapfile_list_json(
    const nlohmann::json& value, const std::string& where);
