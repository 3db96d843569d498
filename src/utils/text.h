// Small text helpers shared by the file operations and their platform layer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The parts with `separator` between them.
std::string join(const std::vector<std::string>& parts, std::string_view separator);

// Path bytes percent-encoded as a file URL or a Trash record holds them: unreserved
// characters and "/" kept, every other byte as %XX.
std::string percent_encode_path(std::string_view bytes);
