// The anonymous machine identifier.
#include "ai_analyzer/machine_id.h"

#include <fmt/format.h>

#include "platform/identity.h"
#include "utils/hash.h"
#include "utils/utf8.h"

namespace {

std::string text_or_empty(std::optional<std::string> value) {
  // A missing name and a name that is not valid UTF-8 both become the empty string, so the two
  // cases hash alike.
  if (!value || !is_valid_utf8(*value)) return {};
  return std::move(*value);
}

}  // namespace

MachineIdentity build_machine_identity(std::string_view raw_guid, std::optional<uint32_t> serial,
                                       std::optional<std::string> computer,
                                       std::optional<std::string> user) {
  MachineIdentity id;
  while (!raw_guid.empty() && raw_guid.front() == '\0') raw_guid.remove_prefix(1);
  while (!raw_guid.empty() && raw_guid.back() == '\0') raw_guid.remove_suffix(1);
  id.machine_guid = lossy_utf8(raw_guid);
  // A readable serial becomes zero-padded upper-case hex, so 0x1A2B gives "00001A2B". A missing
  // serial or a serial of 0 leaves the part empty.
  if (serial && *serial != 0) id.volume_serial = fmt::format("{:08X}", *serial);
  id.computer_name = text_or_empty(std::move(computer));
  id.username = text_or_empty(std::move(user));
  // An unreadable part stays in the join as an empty field, as in "guid||host|user", so each part
  // keeps its position.
  std::string joined =
      fmt::format("{}|{}|{}|{}", id.machine_guid, id.volume_serial, id.computer_name, id.username);
  // The hash is zero-padded to 16 lower-case hexadecimal digits.
  id.machine_id = fmt::format("{:016x}", fnv1a_64(joined));
  return id;
}

MachineIdentity machine_identity() {
  return build_machine_identity(platform::machine_guid(), platform::system_volume_serial(),
                                platform::computer_name(), platform::user_name());
}

std::string load_machine_id() { return machine_identity().machine_id; }
