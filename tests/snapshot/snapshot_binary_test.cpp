/*
 * Checks the binary snapshot body format against its writer and reader. Bodies built with Bytes
 * pin the layout byte by byte. Round trips, truncations, malformed bodies and bodies the writer
 * could not have produced show what the reader accepts and which error it gives. CountingSource
 * feeds bodies through a read callback to show how far the reader reads, allocation_peak bounds
 * its memory against huge counts, and trees 200,000 levels deep check nesting. The SnapTree cases
 * build trees with open_folder, add_file and close_folder and compare them.
 */
#include <gtest/gtest.h>

#include "snapshot/snapshot_binary.h"
#include "allocation_peak.h"
#include "bytes.h"

namespace {

// Covers most fields at once: non-ASCII names, a modified time present on some folders and files
// and absent on others, a nested folder, an empty folder and two entries.
DailySnapshot rich_snapshot() {
  DailySnapshot s;
  s.drive = "d_data";
  s.timestamp = 1'700'000'000;
  s.total_size = 5'000'000'000;
  s.skipped = 2;
  s.skipped_code = static_cast<int32_t>(0x80070005u);
  s.entries = {{"Sub", 300, 3}, {"Sub\\Öl", 200, 2}};
  SnapDir leaf{"Öl", 200, 1'600'000'000, {}, {{"big.iso", 150, std::nullopt}}};
  SnapDir sub{"Sub", 300, std::nullopt, {leaf}, {{"a.bin", 100, 1'650'000'000}}};
  s.tree = {sub, SnapDir{"Empty", 0, 7, {}, {}}};
  return s;
}

// The top folders of `s` followed by `count` more, each holding one file.
std::vector<SnapDir> with_many_folders(const DailySnapshot& s, int count) {
  // Iterating s.tree yields SnapDirRef values, which to_snapdir turns into SnapDir so more can be
  // appended.
  std::vector<SnapDir> dirs;
  for (SnapDirRef d : s.tree) dirs.push_back(d.to_snapdir());
  for (int i = 0; i < count; ++i) {
    dirs.push_back(SnapDir{"folder " + std::to_string(i), uint64_t(i), std::nullopt, {}, {{"f", 1, 2}}});
  }
  return dirs;
}

// A tree of `levels` folders, each the only child of the one above.
// `levels` nested folders; with `side`, each also holds an empty folder beside the next one.
DailySnapshot deep_snapshot(size_t levels, bool side = false) {
  // open_folder nests each new folder in the one still open, so all levels are closed in a second
  // loop. With `side`, "e" is opened and closed at once, making it an empty sibling before "d" at
  // every level.
  DailySnapshot s;
  s.drive = "c";
  s.timestamp = 1'700'000'000;
  for (size_t i = 0; i < levels; ++i) {
    if (side) {
      s.tree.open_folder("e", 0, std::nullopt);
      s.tree.close_folder();
    }
    s.tree.open_folder("d", 1, std::nullopt);
  }
  for (size_t i = 0; i < levels; ++i) s.tree.close_folder();
  return s;
}

}  // namespace

TEST(SnapshotBinary, SmallestBodyIsByteExact) {
  // 49 bytes: the drive's 8-byte length and 1 byte of name, 8 of timestamp, then four zero u64
  // words covering total size, the two u32 skipped fields together, the entry count and the top
  // folder count.
  const std::vector<uint8_t> expected = Bytes()
                                            .raw({1, 0, 0, 0, 0, 0, 0, 0, 0x43})
                                            .raw({0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0})
                                            .u64(0).u64(0).u64(0).u64(0)
                                            .data;
  ASSERT_EQ(expected.size(), 49u);
  DailySnapshot s;
  s.drive = "C";
  s.timestamp = 1'700'000'000;
  EXPECT_EQ(write_snapshot_binary(s), expected);
  auto back = read_snapshot_binary(expected);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(SnapshotBinary, FolderLayoutIsByteExact) {
  DailySnapshot s;
  s.drive = "C";
  // The folder's time is present and the file's absent, so both option forms appear.
  s.tree = {SnapDir{"Docs", 1'073'745'920, 1'700'000'000, {}, {{"a.iso", 1'073'741'824, std::nullopt}}}};
  // 67 bytes: name length and "Docs" (12), size (8), present tag and time (9), subfolder count
  // (8), file count (8), length and "a.iso" (13), file size (8), absent tag (1).
  const std::vector<uint8_t> docs = Bytes()
                                        .raw({4, 0, 0, 0, 0, 0, 0, 0, 0x44, 0x6F, 0x63, 0x73})
                                        .raw({0x00, 0x10, 0x00, 0x40, 0, 0, 0, 0})
                                        .raw({0x01, 0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0})
                                        .u64(0)
                                        .u64(1)
                                        .raw({5, 0, 0, 0, 0, 0, 0, 0, 0x61, 0x2E, 0x69, 0x73, 0x6F})
                                        .raw({0, 0, 0, 0x40, 0, 0, 0, 0})
                                        .u8(0)
                                        .data;
  ASSERT_EQ(docs.size(), 67u);
  auto body = write_snapshot_binary(s);
  ASSERT_EQ(body.size(), 49u + 67u);
  EXPECT_EQ(std::vector<uint8_t>(body.begin() + 49, body.end()), docs);
  // The list size adds the 8-byte folder count in front of the folder's 67 bytes.
  EXPECT_EQ(snapdir_list_binary_size(s.tree), 8u + 67u);
}

TEST(SnapshotBinary, SubfoldersComeBeforeOwnFilesAndFieldsAreLittleEndian) {
  DailySnapshot s;
  s.drive = "C";
  s.timestamp = 0x0102030405060708;
  s.skipped_code = static_cast<int32_t>(0x80070005u);
  s.entries = {{"Ä", 1, 2}};
  s.tree = {SnapDir{"P", 9, std::nullopt, {SnapDir{"K", 8, std::nullopt, {}, {}}}, {{"f", 1, 3}}}};
  // An option is a tag byte, 0 for absent, or 1 followed by the 8-byte value. A folder writes its
  // name, size and option, then its subfolder list, then its file list, so K with its two zero
  // counts comes before P's file f.
  const std::vector<uint8_t> expected = Bytes()
                                            .u64(1).raw({'C'})
                                            .raw({0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01})
                                            .u64(0).u32(0).raw({0x05, 0x00, 0x07, 0x80})
                                            .u64(1).text("Ä").u64(1).u64(2)
                                            .u64(1).text("P").u64(9).u8(0)
                                            .u64(1).text("K").u64(8).u8(0).u64(0).u64(0)
                                            .u64(1).text("f").u64(1).u8(1).u64(3)
                                            .data;
  EXPECT_EQ(write_snapshot_binary(s), expected);
  // Offset 41 is the first byte of Ä's length, after 9 bytes of drive, 8 of timestamp, 8 of total,
  // 4 skipped, 4 code and 8 of entry count.
  EXPECT_EQ(expected[41], 2) << "the length of Ä counts its UTF-8 bytes";
  auto back = read_snapshot_binary(expected);
  ASSERT_TRUE(back.has_value());
  // The stored bits read as a signed 32-bit value give this negative number, and the round trip
  // keeps them.
  EXPECT_EQ(back->skipped_code, -2'147'024'891);
  EXPECT_EQ(*back, s);
}

TEST(SnapshotBinary, RoundTripAndTrailingBytes) {
  DailySnapshot s = rich_snapshot();
  auto body = write_snapshot_binary(s);
  auto back = read_snapshot_binary(body);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, s);
  // Bytes after a whole body are ignored and the same record comes back.
  body.insert(body.end(), {1, 2, 3});
  back = read_snapshot_binary(body);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, s);
}

TEST(SnapshotBinary, ABodyInManyPiecesDecodesWhole) {
  // Enough folders for several pieces, and names longer than a piece's share of its buffer,
  // one of them right after a list's count.
  DailySnapshot s = rich_snapshot();
  std::vector<SnapDir> dirs = with_many_folders(s, 20'000);
  dirs[7].name = std::string(300'000, 'n');
  dirs[7].children = {SnapDir{std::string(70'000, 'c'), 1, 3, {}, {}}};
  dirs.back().files.push_back({std::string(100'000, 'f'), 9, std::nullopt});
  s.tree = dirs;

  std::vector<uint8_t> body;
  size_t pieces = 0;
  // The callback form hands over the body in pieces. Appended together they must decode to the
  // same record, and more than three calls show the body was really split.
  write_snapshot_binary(s, [&](std::span<const uint8_t> piece) {
    ++pieces;
    body.insert(body.end(), piece.begin(), piece.end());
  });
  EXPECT_GT(pieces, 3u);
  auto back = read_snapshot_binary(body);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(SnapshotBinary, EveryTruncationIsEndOfData) {
  auto body = write_snapshot_binary(rich_snapshot());
  // Every proper prefix, from empty to one byte short, must fail as data that ended early rather
  // than decode a shorter snapshot.
  for (size_t cut = 0; cut < body.size(); ++cut) {
    auto r = read_snapshot_binary(std::span(body).first(cut));
    ASSERT_FALSE(r.has_value()) << "cut at " << cut;
    EXPECT_NE(r.error().find("ended early"), std::string::npos) << r.error();
  }
}

TEST(SnapshotBinary, MalformedBodiesFailWithTheirCause) {
  struct Case {
    const char* name;
    std::vector<uint8_t> body;
    const char* error;
  };
  // Counts and lengths of 2^63 must fail as data that ended early, not by trying to hold that many
  // items.
  const uint64_t huge = uint64_t{1} << 63;
  // In the file-count case, folder "d" has size 0, no time and no subfolders before the huge
  // count. The tag cases show any tag other than 0 or 1 is refused, and the message names it.
  const Case cases[] = {
      {"text longer than the data", Bytes().u64(huge).raw({'C'}).data, "ended early"},
      {"text length at the maximum", Bytes().u64(UINT64_MAX).data, "ended early"},
      {"entry count 2^63", Bytes().head("C").u64(huge).data, "ended early"},
      {"folder count 2^63", Bytes().head("C").u64(0).u64(huge).data, "ended early"},
      {"file count 2^63",
       Bytes().head("C").u64(0).u64(1).text("d").u64(0).u8(0).u64(0).u64(huge).data, "ended early"},
      {"option tag 2", Bytes().head("C").u64(0).u64(1).text("d").u64(0).u8(2).u64(0).u64(0).data,
       "invalid option tag 2"},
      {"option tag 255 on a file",
       Bytes().head("C").u64(0).u64(1).text("d").u64(0).u8(0).u64(0).u64(1).text("f").u64(1).u8(255).data,
       "invalid option tag 255"},
      {"drive not UTF-8", Bytes().text("\xC3").u64(0).u64(0).u32(0).u32(0).u64(0).u64(0).data,
       "not valid UTF-8"},
      {"surrogate in a name",
       Bytes().head("C").u64(0).u64(1).text("\xED\xA0\x80").u64(0).u8(0).u64(0).u64(0).data,
       "not valid UTF-8"},
      {"overlong rel_path", Bytes().head("C").u64(1).text("\xC0\xAF").u64(0).u64(0).u64(0).data,
       "not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_snapshot_binary(c.body);
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << r.error();
  }
}

TEST(SnapshotBinary, BodiesThisProgramNeverWritesAreRefused) {
  // Bodies that parse but that a scan could not have written all get this one message: zeros, an
  // empty drive key, a time of 0, or one name repeated among a parent's folders and files.
  const std::string refused = "not a snapshot written by this program";
  // A folder "d" holding what `inside` writes: its subfolder list, then its file list.
  auto folder = [](std::string_view name, const Bytes& inside) {
    Bytes b;
    b.text(name).u64(1).u8(0);
    b.data.insert(b.data.end(), inside.data.begin(), inside.data.end());
    return b;
  };
  auto empty_folder = [&](std::string_view name) { return folder(name, Bytes().u64(0).u64(0)); };
  auto top = [](std::initializer_list<Bytes> dirs) {
    Bytes b;
    b.head("C").u64(0).u64(dirs.size());
    for (const Bytes& d : dirs) b.data.insert(b.data.end(), d.data.begin(), d.data.end());
    return b.data;
  };
  // Pads a body with zero bytes. Zeros after a bare header are refused, while zeros after a body
  // with folders are ignored.
  auto with_zeros = [](std::vector<uint8_t> body, size_t zeros) {
    body.resize(body.size() + zeros, 0);
    return body;
  };
  // Two empty subfolders both named "x"; the file count of 0 that completes the folder is appended
  // where this is used.
  Bytes two_subfolders = Bytes().u64(2);
  for (const Bytes& d : {empty_folder("x"), empty_folder("x")}) {
    two_subfolders.data.insert(two_subfolders.data.end(), d.data.begin(), d.data.end());
  }
  // One folder holding both an empty subfolder "x" and a file "x".
  Bytes folder_and_file = Bytes().u64(1);
  Bytes x = empty_folder("x");
  folder_and_file.data.insert(folder_and_file.data.end(), x.data.begin(), x.data.end());
  folder_and_file.u64(1).text("x").u64(1).u8(0);
  const std::vector<uint8_t> real_header = Bytes().head("C").data;

  struct Case {
    std::string_view name;
    std::vector<uint8_t> body;
    bool believed;
  };
  // Names only have to differ within one parent, and byte for byte: "a" and "A" are distinct, and
  // a name may recur in other folders or be its parent's own name.
  const Case cases[] = {
      {"zeros", std::vector<uint8_t>(4096, 0), false},
      {"an empty key", Bytes().head("").u64(0).u64(0).data, false},
      {"a time of 0", Bytes().head("C", 0).u64(0).u64(0).data, false},
      {"a real header followed by zeros", with_zeros(real_header, 1'287'574 - real_header.size()), false},
      {"two top folders of one name", top({empty_folder("a"), empty_folder("a")}), false},
      {"two subfolders of one name", top({folder("d", two_subfolders.u64(0))}), false},
      {"a folder and a file of one name", top({folder("d", folder_and_file)}), false},
      {"two files of one name", top({folder("d", Bytes().u64(0).u64(2).text("f").u64(1).u8(0).text("f").u64(2).u8(0))}),
       false},
      // What a scan writes: one name in different folders, a folder of its parent's name, a
      // root without subfolders (its bytes are all its own files), bytes after a whole body.
      {"one name in two folders", top({folder("a", Bytes().u64(1).text("a").u64(1).u8(0).u64(0).u64(1).text("a").u64(1).u8(0).u64(0)),
                                       folder("b", Bytes().u64(0).u64(1).text("a").u64(1).u8(0))}),
       true},
      {"names differing in case only", top({empty_folder("a"), empty_folder("A")}), true},
      // Earlier builds wrote each byte of a name that was no UTF-8 as U+FFFD.
      {"two names of an earlier build's U+FFFD", top({empty_folder("caf\uFFFD"), empty_folder("caf\uFFFD")}), true},
      {"a root without subfolders", Bytes().head("C", 1'700'000'000, 5'000).u64(0).u64(0).data, true},
      {"zeros after a body with folders", with_zeros(top({empty_folder("a")}), 4096), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = read_snapshot_binary(c.body);
    EXPECT_EQ(r.has_value(), c.believed) << (r ? "" : r.error());
    // Only the refused bodies that did fail are checked for the refusal text; a wrongly accepted
    // one already failed above.
    if (!c.believed && !r) {
      EXPECT_EQ(r.error(), refused);
    }
  }
  // A header alone is judged as soon as it is read.
  EXPECT_EQ(read_snapshot_binary_header(std::vector<uint8_t>(64, 0)).error(), refused);
  EXPECT_TRUE(read_snapshot_binary_header(real_header).has_value());
}

// A body of `size` bytes whose first bytes are `head`, the rest zeros, given in pieces of at
// most `piece` bytes; counts what was asked for.
struct CountingSource {
  // Bytes beyond `head` read as zeros up to `size`, and `given` counts the bytes handed out so
  // far.
  std::vector<uint8_t> head;
  uint64_t size = 0;
  size_t piece = SIZE_MAX;
  uint64_t given = 0;

  SnapshotBodySource source() {
    return [this](std::span<uint8_t> into) -> std::expected<size_t, std::string> {
      // Each call gives at most the buffer, the piece limit and what remains. Taking the least
      // keeps `given` at or below `size`, so `size - given` never wraps, and a return of 0 marks
      // the end.
      size_t n = static_cast<size_t>(std::min<uint64_t>({into.size(), piece, size - given}));
      for (size_t i = 0; i < n; ++i) into[i] = given + i < head.size() ? head[given + i] : 0;
      given += n;
      return n;
    };
  }
};

// The size claims 3.9 GB, but the reader must ask for 4096 bytes at most: it refuses both zero
// bodies early, and it never requests the zeros after a complete body.
TEST(SnapshotBinary, ABodyReadFromASourceIsReadOnlyAsFarAsItGoes) {
  const uint64_t GIANT = 3'900'000'000;
  {
    SCOPED_TRACE("3.9 GB of zeros");
    CountingSource zeros{{}, GIANT};
    auto r = read_snapshot_binary(zeros.size, zeros.source());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "not a snapshot written by this program");
    EXPECT_LE(zeros.given, 4096u);
  }
  {
    SCOPED_TRACE("a header followed by 3.9 GB of zeros");
    CountingSource zeros{Bytes().head("C").data, GIANT};
    auto r = read_snapshot_binary(zeros.size, zeros.source());
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "not a snapshot written by this program");
    EXPECT_LE(zeros.given, 4096u);
  }
  {
    SCOPED_TRACE("a whole body followed by 3.9 GB of zeros");
    DailySnapshot s = rich_snapshot();
    CountingSource body{write_snapshot_binary(s), GIANT};
    auto r = read_snapshot_binary(body.size, body.source());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, s);
    EXPECT_LE(body.given, 4096u);
  }
}

TEST(SnapshotBinary, ASourceInPiecesOfAnySizeGivesTheSameRecords) {
  // Names far longer than a read, and the records after them, are read whole across pieces.
  DailySnapshot s = rich_snapshot();
  std::vector<SnapDir> dirs = with_many_folders(s, 3'000);
  dirs[1].name = std::string(300'000, 'n');
  dirs[2].files.push_back({std::string(70'000, 'f'), 9, 4});
  s.tree = dirs;
  const std::vector<uint8_t> body = write_snapshot_binary(s);
  // Pieces of 1 and 7 bytes split every field. Exactly body.size() bytes must be asked for, never
  // more.
  for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}, SIZE_MAX}) {
    SCOPED_TRACE(piece);
    CountingSource source{body, body.size(), piece};
    auto r = read_snapshot_binary(source.size, source.source());
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(*r, s);
    EXPECT_EQ(source.given, body.size());
  }
  // A source that ends early, as a file that shrank, or fails, ends the body with its cause.
  CountingSource shrunk{body, body.size()};
  // Forwards reads to the inner source but caps each one so at most half the body is given in
  // total, then returns 0 as an early end.
  SnapshotBodySource first_half = [&, inner = shrunk.source()](std::span<uint8_t> into) -> std::expected<size_t, std::string> {
    if (shrunk.given >= body.size() / 2) return 0;
    return inner(into.first(std::min(into.size(), body.size() / 2 - static_cast<size_t>(shrunk.given))));
  };
  // A source that returns 0 before the announced size gives the ended-early error.
  EXPECT_EQ(read_snapshot_binary(body.size(), first_half).error(), "snapshot data ended early");
  SnapshotBodySource failing = [](std::span<uint8_t>) -> std::expected<size_t, std::string> {
    return std::unexpected(std::string("Input/output error (os error 5)"));
  };
  // An error from the source comes back unchanged as the reader's error.
  EXPECT_EQ(read_snapshot_binary(body.size(), failing).error(), "Input/output error (os error 5)");
}

TEST(SnapshotBinary, HostileCountsReserveNoMoreThanTheBodyCanHold) {
  // Folders nested deep, each announcing more subfolders than the body holds:
  // 2^60 each, or at each level all that the bytes after it could hold were they alone.
  auto nested = [](bool fitting) {
    // 16,384 levels of 26 bytes each, plus 41 bytes of head and entry count, make 426,025 bytes,
    // under the 450,000 checked below.
    constexpr size_t LEVELS = 16'384;
    const size_t per_level = 8 + 8 + 1 + 8 + 1;  // count, name "d", size, absent option
    const size_t body_size = 32 + 1 + 8 + per_level * LEVELS;
    Bytes b;
    b.head("C").u64(0);
    for (size_t level = 0; level < LEVELS; ++level) {
      // `left` counts the bytes after this count. Dividing it by 33, the least a folder with an
      // empty name and empty lists takes (8+8+1+8+8), gives the most folders those bytes could
      // hold.
      uint64_t left = body_size - b.data.size() - 8;
      b.u64(fitting ? left / 33 : uint64_t{1} << 60).text("d").u64(0).u8(0);
    }
    return b.data;
  };
  for (bool fitting : {false, true}) {
    SCOPED_TRACE(fitting ? "fitting counts" : "counts of 2^60");
    const std::vector<uint8_t> body = nested(fitting);
    ASSERT_LT(body.size(), 450'000u);
    std::expected<DailySnapshot, std::string> r;
    size_t peak = allocation_peak([&] { r = read_snapshot_binary(body); });
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find("ended early"), std::string::npos) << r.error();
    // The peak must stay under 4 MiB (4 << 20 bytes) though the counts announce far more folders,
    // so the reader cannot reserve space by a count beyond what the remaining bytes allow.
    EXPECT_LT(peak, 4u << 20) << "bytes live at the peak";
  }
}

TEST(SnapshotBinary, FoldersNestedAtAnyDepthReadBackWhole) {
  // Deeper than any thread's stack would allow a call per level; the comb branches at each.
  for (bool side : {false, true}) {
    SCOPED_TRACE(side ? "comb" : "chain");
    // 200,000 levels are built, written, read back and compared, so writer, reader and equality
    // all handle that depth.
    DailySnapshot s = deep_snapshot(200'000, side);
    auto back = read_snapshot_binary(write_snapshot_binary(s));
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, s);
  }
}

TEST(SnapTree, FilesBeforeOrAfterSubfoldersMakeTheSameTreeAndBody) {
  // Builds A with files a1 and a2 either before or after its subfolders B and C; both orders must
  // give the same tree and the same bytes.
  auto build = [](bool files_first) {
    SnapTree t;
    t.open_folder("A", 10, 5);
    auto a_files = [&] {
      t.add_file("a1", 4, std::nullopt);
      t.add_file("a2", 3, 6);
    };
    if (files_first) a_files();
    t.open_folder("B", 3, std::nullopt);
    t.add_file("b1", 3, 7);
    t.close_folder();
    t.open_folder("C", 0, 0);
    t.close_folder();
    if (!files_first) a_files();
    t.close_folder();
    t.open_folder("D", 1, std::nullopt);
    t.close_folder();
    return t;
  };
  const SnapTree expected{
      SnapDir{"A", 10, 5, {SnapDir{"B", 3, std::nullopt, {}, {{"b1", 3, 7}}}, SnapDir{"C", 0, 0, {}, {}}},
              {{"a1", 4, std::nullopt}, {"a2", 3, 6}}},
      SnapDir{"D", 1, std::nullopt, {}, {}}};
  DailySnapshot first, last, literal;
  first.tree = build(true);
  last.tree = build(false);
  literal.tree = expected;
  EXPECT_EQ(first.tree, expected);
  EXPECT_EQ(last.tree, expected);
  EXPECT_EQ(write_snapshot_binary(first), write_snapshot_binary(literal));
  EXPECT_EQ(write_snapshot_binary(last), write_snapshot_binary(literal));

  const SnapTree& t = last.tree;
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].name, "D");
  EXPECT_EQ(t[0].children.size(), 2u);
  EXPECT_EQ(t[0].children[1].name, "C");
  EXPECT_EQ(t[0].children[1].modified, 0u);
  EXPECT_EQ(t[0].children[0].files, (std::vector<SnapFile>{{"b1", 3, 7}}));
  EXPECT_EQ(t[0].files, (std::vector<SnapFile>{{"a1", 4, std::nullopt}, {"a2", 3, 6}}));
  EXPECT_EQ(t[0].to_snapdir(), expected[0].to_snapdir());
  // children bounds-checks at(), throwing std::out_of_range for index 2 of 2.
  EXPECT_THROW((void)t[0].children.at(2), std::out_of_range);

  SnapTree apart;
  apart.open_folder("X", 1, std::nullopt);
  apart.add_file("x1", 1, std::nullopt);
  apart.open_folder("Y", 0, std::nullopt);
  apart.add_file("y1", 1, std::nullopt);
  apart.close_folder();
  // Once Y has been opened inside X, X's files can no longer lie together, so adding x2 to X
  // throws std::logic_error.
  EXPECT_THROW(apart.add_file("x2", 1, std::nullopt), std::logic_error) << "a folder's files lie together";
}

TEST(SnapTree, TreesThatDifferAnywhereAreNotEqual) {
  const SnapDir b{"B", 1, std::nullopt, {}, {}};
  const SnapDir c{"C", 1, std::nullopt, {}, {}};
  const SnapTree base{SnapDir{"A", 2, 9, {b, c}, {{"f", 1, std::nullopt}}}};
  struct Case {
    std::string_view name;
    SnapTree other;
  };
  // Each case changes one thing in base, as small as a file's time or where C sits, and must
  // compare unequal.
  const Case cases[] = {
      {"a name", SnapTree{SnapDir{"a", 2, 9, {b, c}, {{"f", 1, std::nullopt}}}}},
      {"a time gone", SnapTree{SnapDir{"A", 2, std::nullopt, {b, c}, {{"f", 1, std::nullopt}}}}},
      {"a file's time", SnapTree{SnapDir{"A", 2, 9, {b, c}, {{"f", 1, 0}}}}},
      {"the file one level down",
       SnapTree{SnapDir{"A", 2, 9, {SnapDir{"B", 1, std::nullopt, {}, {{"f", 1, std::nullopt}}}, c}, {}}}},
      {"C inside B", SnapTree{SnapDir{"A", 2, 9, {SnapDir{"B", 1, std::nullopt, {c}, {}}}, {{"f", 1, std::nullopt}}}}},
      {"C at the top", SnapTree{SnapDir{"A", 2, 9, {b}, {{"f", 1, std::nullopt}}}, c}},
  };
  // A tree built from the SnapDir copy of its only folder equals the original.
  EXPECT_EQ(base, SnapTree(std::vector<SnapDir>{base[0].to_snapdir()}));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_FALSE(base == k.other);
  }
}
