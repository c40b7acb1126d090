// The archive layer: entry names, entry kinds, data checks on skipping, and extraction that
// stays inside its folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/util/tests/temp_folder.h"
#include "platform/archive/archive.h"
#include "tests/unit_support/test_files.h"
#include "tools/lib/archive_writer.h"

namespace {

using Item = ArchiveItem;

// Builds small zip and tar archives in memory with ArchiveBytes and drives ArchiveReader over them
// as a caller would: OpenMemory, then ReadHeader and ProcessFile in turn. The byte strings outlive
// the reader that uses them, since the reader goes on reading the caller's buffer. The name rules
// are tested on their own through NormaliseEntryName, without an archive. Only the extraction test
// writes to disk, inside a TempFolder.
TEST(ArchiveEntryName, KeepsNamesInsideTheirFolder) {
  struct Case {
    const char* raw;
    bool safe;
    const char* name;
  };
  // Both separators split components, and only a component that is exactly ".." is refused, so
  // "..b" and "c.." pass. "a/.." is unsafe even though it would resolve to the folder itself, and
  // so is a name with nothing left after dropping, such as "./".
  const Case cases[] = {
      {"a.txt", true, "a.txt"},
      {"Tracks/Oval/oval.scn", true, "Tracks\\Oval\\oval.scn"},
      {"Tracks\\Oval\\", true, "Tracks\\Oval"},
      {"./a//b/./c", true, "a\\b\\c"},
      {"a/..b/c..", true, "a\\..b\\c.."},
      {"/etc/passwd", false, ""},
      {"\\x", false, ""},
      {"C:/x", false, ""},
      {"../x", false, ""},
      {"a/../../x", false, ""},
      {"a/..", false, ""},
      {"a\nb", false, ""},
      {"", false, ""},
      {"./", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    std::string out;
    EXPECT_EQ(arc::NormaliseEntryName(c.raw, &out), c.safe);
    if (c.safe) {
      EXPECT_EQ(out, c.name);
    }
  }
  std::string out;
  // The limit is inclusive: 1000 characters pass, 1001 fail.
  EXPECT_TRUE(arc::NormaliseEntryName(std::string(arc::kMaxEntryName, 'n').c_str(), &out));
  EXPECT_FALSE(arc::NormaliseEntryName(std::string(arc::kMaxEntryName + 1, 'n').c_str(), &out));
}

TEST(ArchiveReader, ReadsEntryKindsAndChecksDataWhenSkipping) {
  const std::string data(5000, 'q');
  const std::vector<Item> zip = {{"Cars", Item::kFolder, "", ""},
                                 {"Cars/car.veh", Item::kFile, data, ""},
                                 {"link", Item::kSymbolicLink, "", "Cars/car.veh"}};
  const std::vector<Item> tar = {{"one.txt", Item::kFile, "1", ""}, {"two.txt", Item::kHardLink, "", "one.txt"}};
  struct Expected {
    const char* name;
    arc::EntryKind kind;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<Expected> entries;
  };
  const Case cases[] = {
      {"zip", ArchiveBytes(zip, ArchiveFormat::kZip),
       {{"Cars", arc::EntryKind::kFolder},
        {"Cars\\car.veh", arc::EntryKind::kFile},
        {"link", arc::EntryKind::kSymbolicLink}}},
      {"tar", ArchiveBytes(tar, ArchiveFormat::kTar),
       {{"one.txt", arc::EntryKind::kFile}, {"two.txt", arc::EntryKind::kHardLink}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    arc::ArchiveReader reader;
    ASSERT_EQ(reader.OpenMemory(c.bytes.data(), c.bytes.size(), arc::OpenMode::kList), arc::kOpenOk);
    arc::EntryHeader h;
    for (const Expected& e : c.entries) {
      ASSERT_EQ(reader.ReadHeader(&h), arc::kHeaderEntry);
      EXPECT_EQ(h.name, e.name);
      EXPECT_EQ(h.kind, e.kind);
      // A link is still listed under its name and can be skipped without error; only extraction is
      // closed to it.
      EXPECT_EQ(h.Extractable(), e.kind == arc::EntryKind::kFile || e.kind == arc::EntryKind::kFolder);
      EXPECT_EQ(reader.ProcessFile(arc::Operation::kSkip, nullptr), arc::kProcessOk);
    }
    EXPECT_EQ(reader.ReadHeader(&h), arc::kHeaderEnd);
  }

  // A damaged CRC fails the skip of that entry; an archive cut short fails at the latest
  // there too.
  const std::string good = ArchiveBytes(zip, ArchiveFormat::kZip);
  const std::string damaged[] = {WithDamagedCrc(good, data), good.substr(0, good.size() / 2)};
  for (const std::string& bytes : damaged) {
    arc::ArchiveReader reader;
    // A refusal at open already counts as detecting the damage, so there is nothing more to check
    // for these bytes.
    if (reader.OpenMemory(bytes.data(), bytes.size(), arc::OpenMode::kList) != arc::kOpenOk) continue;
    arc::EntryHeader h;
    bool failed = false;
    // Ten rounds are more than the three entries need; the bound keeps a reader that never reports
    // the end from hanging the test. Reaching kHeaderEnd leaves `failed` false, and the
    // expectation below then fails.
    for (int i = 0; i < 10 && !failed; ++i) {
      const int r = reader.ReadHeader(&h);
      if (r == arc::kHeaderEnd) break;
      failed = r != arc::kHeaderEntry || reader.ProcessFile(arc::Operation::kSkip, nullptr) != arc::kProcessOk;
    }
    EXPECT_TRUE(failed);
  }
}

TEST(ArchiveReader, ExtractsFilesAndFoldersOnlyInsideTheDestination) {
  TempFolder tmp;
  const std::string dest = tmp / "dest";
  const std::string outside = tmp / "outside";
  std::filesystem::create_directories(dest);
  std::filesystem::create_directories(outside);
  // "Out/x.txt" passes the name rules; it escapes only because dest/Out on disk leads to the
  // sibling folder. This tests the path check apart from the name check.
  std::filesystem::create_directory_symlink(outside, dest + "/Out");
  const std::vector<Item> items = {{"Cars", Item::kFolder, "", ""},
                                   {"Cars/car.veh", Item::kFile, "vehicle", ""},
                                   {"Out/x.txt", Item::kFile, "escaped", ""},
                                   {"link", Item::kSymbolicLink, "", "/etc"}};
  const std::string bytes = ArchiveBytes(items, ArchiveFormat::kZip);
  arc::ArchiveReader reader;
  ASSERT_EQ(reader.OpenMemory(bytes.data(), bytes.size(), arc::OpenMode::kExtract), arc::kOpenOk);
  // One result per item, in archive order. The loop reads on after a failed entry, so one refusal
  // must not end the archive.
  const int expected[] = {arc::kProcessOk, arc::kProcessOk, arc::kProcessFailed, arc::kProcessFailed};
  for (int want : expected) {
    arc::EntryHeader h;
    ASSERT_EQ(reader.ReadHeader(&h), arc::kHeaderEntry);
    EXPECT_EQ(reader.ProcessFile(arc::Operation::kExtract, dest.c_str()), want) << h.name;
  }
  EXPECT_EQ(test_files::ReadText(dest + "/Cars/car.veh"), "vehicle");
  EXPECT_FALSE(std::filesystem::exists(outside + "/x.txt"));
  // symlink_status looks at the link itself, so a link would be noticed even if its target were
  // missing.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dest + "/link")));
}

TEST(ArchiveReader, NullBackEndOpensNothing) {
  arc::ArchiveReader reader(arc::BackEnd::kNull);
  EXPECT_FALSE(reader.Available());
  EXPECT_EQ(reader.Open("anything.dmp", arc::OpenMode::kList), arc::kOpenNoLibrary);
  arc::EntryHeader h;
  // With nothing open the answer is an error, not kHeaderEnd, so a failed open cannot pass for an
  // empty archive.
  EXPECT_EQ(reader.ReadHeader(&h), arc::kHeaderBadData);
  arc::ArchiveReader real;
  EXPECT_EQ(real.OpenMemory("not an archive", 14, arc::OpenMode::kList), arc::kOpenFailed);
}

}  // namespace
