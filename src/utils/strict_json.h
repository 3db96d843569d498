// A JSON parse that refuses what the library's own parse lets through: a key repeated within
// one object (the library keeps the last) and, when asked, nesting past a depth.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Why a strict parse failed: the first fault found, with where it is.
struct StrictJsonFault {
  // "repeated key \"k\" in <root>.a[2]", "values nested more than N levels deep at <root>.b",
  // the library's own syntax message, or empty where the library stopped with no reason.
  std::string text;
  // The library threw rather than reporting a fault; `text` is the exception's message.
  bool thrown = false;
};

struct StrictJsonRules {
  // The name the value's place starts with in fault texts: "snapshot" gives "snapshot.tree[0]".
  std::string_view root_name = "value";
  // Containers nest at most this deep (the outer one is level 1); 0 sets no bound.
  std::size_t max_depth = 0;
  // Whether the member `key` of the object at `where` is kept. `where` names the object by the
  // keys that lead to it, joined with ".", with "[]" for each array element on the way: ""
  // for the outer object, "schedule.entries[]" for an object in that array. A member that is
  // not kept is skipped with its value, which is neither built nor checked (a key repeated
  // inside it, its depth), and the same key may then come again. None keeps every member.
  bool (*keep_member)(std::string_view where, std::string_view key) = nullptr;
};

// Parses one JSON text surrounded only by white space. A NUL byte anywhere fails: the library
// would take it for the end of the text and accept whatever follows. The library skips a UTF-8
// byte-order mark silently: callers whose format has none refuse it first. Any thread.
std::expected<nlohmann::json, StrictJsonFault> parse_strict_json(std::string_view text,
                                                                 const StrictJsonRules& rules = {});
