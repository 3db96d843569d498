// The machine identifier's derivation and its stability.
#include "ai_analyzer/machine_id.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

TEST(MachineId, DerivationFromTheFourParts) {
  MachineIdentity empty = build_machine_identity("", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(empty.machine_id, fmt::format("{:016x}", fnv1a_64("|||")));
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);  // published test vector

  MachineIdentity id = build_machine_identity("guid", 0xA1B2C3D, "PC", "ann");
  EXPECT_EQ(id.volume_serial, "0A1B2C3D");
  EXPECT_EQ(id.machine_id, fmt::format("{:016x}", fnv1a_64("guid|0A1B2C3D|PC|ann")));
  EXPECT_EQ(id.machine_id.size(), 16u);

  EXPECT_EQ(build_machine_identity("", 0, "", "").volume_serial, "");
  EXPECT_EQ(build_machine_identity(std::string("guid\0\0", 6), 0xA1B2C3D, "PC", "ann").machine_id,
            id.machine_id);
  EXPECT_EQ(build_machine_identity(std::string("\0guid", 5), 0xA1B2C3D, "PC", "ann").machine_id,
            id.machine_id);
  EXPECT_NE(build_machine_identity("guid", 0xA1B2C3D, "PC", "bob").machine_id, id.machine_id);

  MachineIdentity bad_names = build_machine_identity("g", 1, "PC\xff", "\xc3");
  EXPECT_EQ(bad_names.computer_name, "");
  EXPECT_EQ(bad_names.username, "");
  EXPECT_EQ(bad_names.machine_id, fmt::format("{:016x}", fnv1a_64("g|00000001||")));
}

TEST(MachineId, ThisMachineGivesOneStableIdentifier) {
  MachineIdentity first = machine_identity();
  EXPECT_EQ(machine_identity().machine_id, first.machine_id);
  EXPECT_EQ(load_machine_id(), first.machine_id);
  EXPECT_EQ(first.machine_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(first.machine_id.size(), 16u);
  EXPECT_EQ(first.machine_guid.find('\n'), std::string::npos);
  EXPECT_EQ(first.machine_id,
            fmt::format("{:016x}", fnv1a_64(first.machine_guid + "|" + first.volume_serial + "|" +
                                            first.computer_name + "|" + first.username)));
}

}  // namespace
