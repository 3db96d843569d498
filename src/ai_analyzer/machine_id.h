// The anonymous machine identifier sent with every analysis request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One reading of the machine's identity. Each part is empty when it cannot be read.
struct MachineIdentity {
  std::string machine_id;  // 16 lower-case hexadecimal digits
  std::string machine_guid;
  std::string volume_serial;  // 8 upper-case hexadecimal digits, or empty
  std::string computer_name;
  std::string username;
};

// Builds the identity from raw readings: NUL characters are removed from both ends of the
// GUID, a serial of 0 counts as unreadable, and names that are not valid UTF-8 count as empty.
// The identifier is the hash of "guid|serial|computer|user".
MachineIdentity build_machine_identity(std::string_view raw_guid, std::optional<uint32_t> serial,
                                       std::optional<std::string> computer,
                                       std::optional<std::string> user);

// Reads the machine through the platform layer. Never fails. Any thread.
MachineIdentity machine_identity();

// The identifier alone; computed once at start-up and kept for the run.
std::string load_machine_id();
