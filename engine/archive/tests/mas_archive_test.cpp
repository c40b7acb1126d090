// MAS archive reading: lookup by name, plain and compressed reads, and archives whose
// header, directory or entries do not match the file.
#include "engine/archive/mas_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/core/tests/test_folder.h"
#include "engine/core/texture_memory_loader.h"
#include "tools/lib/mas_writer.h"

namespace {

// Bytes and Text convert between byte vectors and strings by range, so zero bytes survive in both
// directions.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::string Text(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A compressible payload big enough that a cut stream is clearly short.
std::string LongText() {
  // Each round adds 22 fixed characters plus the digits of i, so the 400 rounds give 8800 + 1090 =
  // 9890 bytes. The damaged-archive cases below pick their false sizes against that length.
  std::string s;
  for (int i = 0; i < 400; ++i) s += "lap " + std::to_string(i) + " speed 187.4 mph; ";
  return s;
}

// Each test gets a fresh fixture, but the engine tables behind it belong to the whole process.
// Init and Shutdown around every test empty them, so a search path or texture loader set by one
// test does not reach the next.
class MasArchiveTest : public ::testing::Test {
 protected:
  // With kInitNoGraphics, Init skips the display, the render section registry and the shadow
  // passes, so the tests need no graphics device. Init does not clear the error sink.
  void SetUp() override { EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics); }
  void TearDown() override { EngineCore::Shutdown(); }

  std::string WriteArchive(const std::string& file, const MasWriter& writer) {
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and do not
    // compile in a function that returns a string.
    EXPECT_TRUE(dir_.Write(file, writer.Build()));
    return dir_.At(file);
  }

  TestFolder dir_;
};

TEST_F(MasArchiveTest, FindsEntriesByFileNameWithoutFolderOrCase) {
  MasWriter w;
  w.AddPlain("CAR.MTS", "car mesh");
  w.AddCompressed("TRACK.TGA", LongText());
  w.AddPlain("DUP.TXT", "first");
  w.AddPlain("DUP.TXT", "second");
  w.AddPlain("lower.txt", "stored in lower case");
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("game.mas", w).c_str()), 0);
  EXPECT_EQ(archive.EntryCount(), 5u);

  struct Case {
    const char* name;
    int result;
    std::string content;
  };
  const Case cases[] = {
      {"meshes\\car.mts", 0, "car mesh"},
      {"Car.Mts", 0, "car mesh"},
      {"CAR", -2, ""},
      {"CAR.MTS2", -2, ""},
      {"a/b\\track.tga", 0, LongText()},
      {"DUP.TXT", 0, "first"},  // the first entry in directory order wins
      {"lower.txt", -2, ""},    // entry names are compared exactly after upper-casing
      {"", -2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> data;
    // A start value that matches no case's length, so the size check passes only when ReadEntry
    // has written it.
    uint32_t size = 12345;
    EXPECT_EQ(archive.ReadEntry(c.name, &data, &size), c.result);
    if (c.result == 0) {
      EXPECT_EQ(Text(data), c.content);
      EXPECT_EQ(size, c.content.size());
    } else {
      EXPECT_EQ(EngineCore::LastErrorCode(), -2);
      // The message carries the name exactly as the caller passed it: "lower.txt" stays in lower
      // case here, although the comparison itself upper-cases it.
      EXPECT_EQ(std::string(EngineCore::LastErrorText()), std::string("Could not locate bitmap file ") + c.name);
    }
  }
}

TEST_F(MasArchiveTest, SeekPositionsTheStreamAtTheEntryData) {
  MasWriter w;
  w.AddPlain("A.TXT", "aaaa");
  w.AddPlain("B.TXT", "bbbbbb");
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("pos.mas", w).c_str()), 0);
  ASSERT_EQ(archive.Seek("B.TXT"), 0);
  EXPECT_EQ(archive.CurrentEntryIndex(), 1);
  // Entry data starts behind the 24-byte header and one 256-byte directory slot per entry: 24 + 2
  // * 256 = 536 for two entries.
  EXPECT_EQ(archive.DataBase(), 24u + 2 * 256u);
  // Entry offsets count from DataBase(). The four bytes of A.TXT come first, so B.TXT begins at
  // 536 + 4 = 540.
  EXPECT_EQ(static_cast<uint64_t>(ftello(archive.Stream())), archive.DataBase() + 4);
  char buf[6];
  ASSERT_EQ(std::fread(buf, 1, 6, archive.Stream()), 6u);
  EXPECT_EQ(std::string(buf, 6), "bbbbbb");
  // A failed lookup leaves the current entry as it was.
  EXPECT_EQ(archive.Seek("C.TXT"), -2);
  EXPECT_EQ(archive.CurrentEntryIndex(), 1);
}

TEST_F(MasArchiveTest, OpensEveryVersionAndRefusesOthers) {
  struct Case {
    const char* magic;
    int result;
  };
  // MasArchive itself opens all three versions, while EngineCore::OpenMasFile checks the magic
  // first and lets only 4.10 through. The last case shows that the magic is compared with its
  // case.
  const Case cases[] = {{"TOLKMAS4.10", 0}, {"TOLKMAS4.01", 0}, {"TOLKMAS4.00", 0}, {"TOLKMAS4.11", -1}, {"tolkmas4.10", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.magic);
    MasWriter w(c.magic);
    w.SetFlags(0x55);
    w.SetReserved(0x1234);
    w.AddPlain("X.TXT", "x");
    MasArchive archive;
    EXPECT_EQ(archive.Open(WriteArchive("v.mas", w).c_str()), c.result);
    if (c.result == 0) {
      EXPECT_EQ(std::string(archive.Magic()), c.magic);
      EXPECT_EQ(archive.Flags(), 0x55u);
      EXPECT_EQ(archive.Reserved(), 0x1234u);
      EXPECT_EQ(EngineCore::LastErrorCode(), 0);
    } else {
      EXPECT_FALSE(archive.IsOpen());
      EXPECT_EQ(EngineCore::LastErrorCode(), -1);
      EXPECT_STREQ(EngineCore::LastErrorText(), "Incorrect MAS file version");
    }
  }
}

TEST_F(MasArchiveTest, OpenFailures) {
  MasArchive archive;
  // An empty or null name is a plain error (-1), distinct from a named file that cannot be found
  // (-2). EngineCore::OpenMasFile differs here: it returns 0 with a null archive.
  EXPECT_EQ(archive.Open(""), -1);
  EXPECT_EQ(archive.Open(nullptr), -1);
  const std::string missing = dir_.At("missing.mas");
  EXPECT_EQ(archive.Open(missing.c_str()), -2);
  EXPECT_EQ(EngineCore::LastErrorCode(), -2);
  // The attempted name stays readable after a failed open, and the message is built with that form
  // of it, so the test compares against FileName() and not against the path it passed.
  EXPECT_EQ(std::string(EngineCore::LastErrorText()), "Error opening MAS file " + std::string(archive.FileName()));
  EXPECT_FALSE(archive.IsOpen());
  // A name that would not fit its field is not cut into a shorter one.
  EXPECT_EQ(archive.Open(std::string(300, 'A').c_str()), -2);
}

TEST_F(MasArchiveTest, FoundUnderASearchPath) {
  MasWriter w;
  w.AddPlain("X.TXT", "x");
  // The folder must exist before the next line, since AddSearchPath silently ignores a directory
  // that is missing on disk.
  WriteArchive("sub/paths.mas", w);
  // A path of 128 characters or more is also ignored without a report; the open below would then
  // fail with nothing pointing at the path.
  EngineCore::AddSearchPath(dir_.At("sub").c_str());
  MasArchive archive;
  // The file was written as "paths.mas", so this covers both the search path and the difference in
  // case. The archive keeps the name it was asked for, not the path where it was found.
  EXPECT_EQ(archive.Open("PATHS.MAS"), 0);
  EXPECT_STREQ(archive.FileName(), "PATHS.MAS");
}

TEST_F(MasArchiveTest, ZeroEntriesOpenAndFindNothing) {
  MasWriter w;
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("empty.mas", w).c_str()), 0);
  EXPECT_EQ(archive.EntryCount(), 0u);
  EXPECT_EQ(archive.Seek(""), -2);
  EXPECT_EQ(archive.Seek("ANY.TXT"), -2);
  EXPECT_EQ(archive.ReadEntry("ANY.TXT", nullptr, nullptr), -2);
}

TEST_F(MasArchiveTest, CutCompressedEntryFailsAndLeavesTheArchiveUsable) {
  MasWriter w;
  w.AddCompressed("CUT.DDS", LongText()).keepStoredBytes = 40;
  w.AddPlain("OK.TXT", "still here");
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("cut.mas", w).c_str()), 0);
  // Recognisable values in both outputs show that a failed read writes neither of them.
  std::vector<uint8_t> data = Bytes("untouched");
  uint32_t size = 7;
  EXPECT_EQ(archive.ReadEntry("cut.dds", &data, &size), -1);
  EXPECT_EQ(EngineCore::LastErrorCode(), -1);
  // The request was "cut.dds", but a read failure names the entry as the directory spells it,
  // unlike a failed lookup.
  EXPECT_STREQ(EngineCore::LastErrorText(), "Error loading bit map CUT.DDS");
  EXPECT_EQ(Text(data), "untouched");
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(archive.ReadEntry("OK.TXT", &data, &size), 0);
  EXPECT_EQ(Text(data), "still here");
}

TEST_F(MasArchiveTest, StoredAndInflatedReadsOfTheCurrentEntry) {
  MasWriter w;
  w.AddCompressed("Z.BIN", LongText(), 1);
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("z.mas", w).c_str()), 0);
  std::vector<uint8_t> out;
  EXPECT_EQ(archive.ReadCurrentEntry(&out), -1);  // nothing found yet
  ASSERT_EQ(archive.Seek("Z.BIN"), 0);
  ASSERT_EQ(archive.ReadCurrentEntryStored(&out), 0);
  // The stored read returns the entry's bytes still compressed, so their count is the directory's
  // stored size and not the 9890 bytes of the text.
  EXPECT_EQ(out.size(), archive.Entry(0).storedSize);
  EXPECT_EQ(out[0], 0x78);  // a zlib stream header
  ASSERT_EQ(archive.ReadCurrentEntry(&out), 0);
  EXPECT_EQ(Text(out), LongText());
  // Reading again after the stream was moved elsewhere gives the same bytes.
  std::fseek(archive.Stream(), 0, SEEK_SET);
  ASSERT_EQ(archive.ReadCurrentEntry(&out), 0);
  EXPECT_EQ(Text(out), LongText());
}

TEST_F(MasArchiveTest, UnterminatedEntryNameIsCutAtItsField) {
  // The name field holds 236 characters. This name fills it completely and leaves no room for a
  // terminating zero, so the reader has to stop at the field's width.
  const std::string full(236, 'N');
  MasWriter w;
  w.AddPlain(full + "MORE", "long");
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("names.mas", w).c_str()), 0);
  EXPECT_EQ(archive.Entry(0).name, full);
  // Both outputs may be null even when the entry is found.
  EXPECT_EQ(archive.ReadEntry(full.c_str(), nullptr, nullptr), 0);
}

// Archives whose fields do not match the file: refused at open, or opened with the bad
// entries failing their own reads while the good entry still reads.
TEST_F(MasArchiveTest, HostileArchivesAreRefusedCleanly) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int openResult;
    int badReadResult;  // reading BAD.BIN
  };
  // GOOD.TXT is added first and BAD.BIN second, and the tweak runs just before Build, so each case
  // damages one otherwise valid two-entry archive.
  auto build = [](auto&& tweak) {
    MasWriter w;
    w.AddPlain("GOOD.TXT", "good");
    MasWriter::Entry& bad = w.AddCompressed("BAD.BIN", LongText());
    tweak(w, bad);
    return w.Build();
  };
  // The text is stored as it is but flagged as compressed, so inflating it must fail.
  std::vector<uint8_t> garbageFlagged = build([](MasWriter&, MasWriter::Entry& e) { e.compressed = false; e.flagsOverride = 0x10; });
  // The explicit length keeps the zeros, which would otherwise end the string at the magic. The 17
  // bytes are still short of the 24-byte header.
  std::vector<uint8_t> goodMagicOnly = Bytes(std::string("TOLKMAS4.10\0\0\0\0\0\0", 17));
  std::vector<uint8_t> shortDirectory = build([](MasWriter&, MasWriter::Entry&) {});
  shortDirectory.resize(24 + 256 + 100);  // the second entry's directory slot is cut

  // When the open is refused, badReadResult is only a filler. The ratio case rests on deflate's
  // limit of roughly 1032 to 1: 60000000 bytes would need a stream of about 58000, far more than
  // this text compresses to.
  const Case cases[] = {
      {"count far beyond the file", build([](MasWriter& w, MasWriter::Entry&) { w.SetCountOverride(0xFFFFFFFFu); }), -1, 0},
      {"directory one entry longer than the file",
       build([](MasWriter& w, MasWriter::Entry& e) {
         // Three slots need 24 + 3 * 256 = 792 bytes, but header, two slots and the shortened data
         // come to only 24 + 512 + 4 + 10 = 550.
         w.SetCountOverride(3);
         e.keepStoredBytes = 10;
       }),
       -1, 0},
      {"directory cut short", shortDirectory, -1, 0},
      {"offset past the end", build([](MasWriter&, MasWriter::Entry& e) { e.offsetOverride = 0x7FFFFFF0u; }), 0, -1},
      {"offset and size wrap 32 bits",
       build([](MasWriter&, MasWriter::Entry& e) {
         // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, which looks like a position inside the
         // file; only a wider sum shows that the range lies beyond it.
         e.offsetOverride = 0xFFFFFFF0u;
         e.storedSizeOverride = 0x20;
       }),
       0, -1},
      {"stored size past the end", build([](MasWriter&, MasWriter::Entry& e) { e.storedSizeOverride = 0x10000000u; }), 0, -1},
      {"plain size past the end",
       build([](MasWriter&, MasWriter::Entry& e) {
         e.compressed = false;
         e.unpackedSizeOverride = 0x10000000u;
       }),
       0, -1},
      {"4 GB claimed unpacked size", build([](MasWriter&, MasWriter::Entry& e) { e.unpackedSizeOverride = 0xFFFFFFFFu; }), 0, -1},
      {"unpacked size beyond zlib's ratio", build([](MasWriter&, MasWriter::Entry& e) { e.unpackedSizeOverride = 60000000u; }), 0, -1},
      {"unpacked size too small for the stream", build([](MasWriter&, MasWriter::Entry& e) { e.unpackedSizeOverride = 100; }), 0, -1},
      {"garbage behind the zlib flag", garbageFlagged, 0, -1},
      {"5-byte file", Bytes("TOLKM"), -1, 0},
      {"magic and nothing else", goodMagicOnly, -1, 0},
      {"empty file", {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(dir_.Write("hostile.mas", c.bytes));
    MasArchive archive;
    // The sink keeps the last failure until it is reset, so without this a code or message left by
    // the previous case could satisfy the checks below.
    EngineCore::ResetError();
    EXPECT_EQ(archive.Open(dir_.At("hostile.mas").c_str()), c.openResult);
    if (c.openResult != 0) {
      EXPECT_FALSE(archive.IsOpen());
      EXPECT_EQ(EngineCore::LastErrorCode(), -1);
      // An archive that failed to open behaves like one without entries: the lookup misses with
      // -2.
      EXPECT_EQ(archive.ReadEntry("GOOD.TXT", nullptr, nullptr), -2);
      continue;
    }
    std::vector<uint8_t> data;
    EXPECT_EQ(archive.ReadEntry("BAD.BIN", &data, nullptr), c.badReadResult);
    EXPECT_STREQ(EngineCore::LastErrorText(), "Error loading bit map BAD.BIN");
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(archive.ReadEntry("GOOD.TXT", &data, nullptr), 0);
    EXPECT_EQ(Text(data), "good");
  }
}

// Takes the device's place and copies what it is given, so the bytes and name can be checked after
// LoadTexture has returned.
class RecordingLoader : public TextureMemoryLoader {
 public:
  int LoadTextureFromMemory(Texture* texture, const uint8_t* data, size_t size, const char* name) override {
    lastTexture = texture;
    bytes.assign(data, data + size);
    lastName = name;
    return result;
  }
  Texture* lastTexture = nullptr;
  std::vector<uint8_t> bytes;
  std::string lastName;
  // Handed back to the archive as the device's answer; a test sets it non-zero to play a failing
  // device.
  int result = 0;
};

TEST_F(MasArchiveTest, LoadTextureHandsTheEntryToTheDevice) {
  MasWriter w;
  w.AddCompressed("SKY.TGA", LongText());
  MasArchive archive;
  ASSERT_EQ(archive.Open(WriteArchive("tex.mas", w).c_str()), 0);
  // This points at the writer, not at a texture, so it may be compared but never dereferenced.
  Texture* texture = reinterpret_cast<Texture*>(&w);  // only passed through

  // Without a device the lookup alone decides.
  EXPECT_EQ(archive.LoadTexture(texture, "textures\\sky.tga"), 0);
  EXPECT_EQ(archive.LoadTexture(texture, "NONE.TGA"), -2);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Could not locate bitmap file NONE.TGA");

  RecordingLoader device;
  EngineCore::SetTextureMemoryLoader(&device);
  EXPECT_EQ(archive.LoadTexture(texture, "sky.tga"), 0);
  EXPECT_EQ(device.lastTexture, texture);
  EXPECT_EQ(Text(device.bytes), LongText());
  EXPECT_EQ(device.lastName, "SKY.TGA");

  // The device's own code is not passed on: 5 comes back from LoadTexture as -1 with the archive's
  // message.
  device.result = 5;
  EXPECT_EQ(archive.LoadTexture(texture, "sky.tga"), -1);
  EXPECT_EQ(EngineCore::LastErrorCode(), -1);
  EXPECT_STREQ(EngineCore::LastErrorText(), "Error loading bit map SKY.TGA");
  // The loader is a local object and is destroyed before TearDown runs, so the engine must drop
  // its pointer here.
  EngineCore::SetTextureMemoryLoader(nullptr);
}

}  // namespace
