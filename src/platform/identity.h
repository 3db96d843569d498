// The machine's identity as the operating system reports it: the inputs of the anonymous
// machine identifier sent with analysis requests. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The installation's machine GUID as text (on Linux the content of /etc/machine-id without
// its line break); empty when it cannot be read. NUL characters at either end are left for
// the caller to remove.
std::string machine_guid();

// The serial number of the system volume: on Linux taken from the root file system's UUID,
// else from its statvfs file-system id; on Windows that of drive C:, wherever Windows is.
// Nothing when it cannot be read.
std::optional<uint32_t> system_volume_serial();

// The computer's name: gethostname on Linux, the COMPUTERNAME variable on Windows; nothing
// when it cannot be read (on Windows: unset or not valid Unicode).
std::optional<std::string> computer_name();

// The name of the account the program runs as: on Windows the USERNAME variable; nothing when
// it cannot be read (on Windows: unset or not valid Unicode).
std::optional<std::string> user_name();

}  // namespace platform
