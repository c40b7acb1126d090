// The engine core: error sink, search paths, the archive list and the resource lookup
// order (disk as written, search paths newest first, archives oldest first).
#include "engine/core/engine_core.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_names.h"
#include "engine/core/tests/test_folder.h"
#include "tools/lib/mas_writer.h"

namespace {

// Exercises the engine core against real folders and archives in a scratch folder. The fixture
// creates a core without graphics before each test and destroys it afterwards. Search paths,
// archives, scenes and the last error are reached through static calls, so they are shared state
// that steps within a test build on in order. LookupOrderTest adds a change of working folder, so
// that plain names resolve inside the scratch folder. The lifetime test at the end does without
// the fixture, because it checks what Destroy itself cleans up.
class EngineCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(EngineCore::Create(&core_, nullptr, 0, 0, EngineCore::kInitNoGraphics), 0);
    ASSERT_NE(core_, nullptr);
  }
  void TearDown() override { EXPECT_EQ(EngineCore::Destroy(core_), 0); }

  std::string WriteArchive(const std::string& file, const MasWriter& w) {
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(dir_.Write(file, w.Build()));
    return dir_.At(file);
  }
  // Adds a folder below the scratch folder as a permanent search path.
  void AddPath(const std::string& relative) {
    dir_.MakeDir(relative);
    EngineCore::AddSearchPath(dir_.At(relative).c_str());
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> out;
    for (int i = 0; i < EngineCore::SearchPathCount(); ++i) out.push_back(EngineCore::SearchPath(i));
    return out;
  }
  // Search paths are reported upper-cased as a whole, scratch folder included, so expected values
  // are folded the same way; subtracting 32 turns 'a' (97) into 'A' (65).
  std::string Upper(const std::string& relative) const {
    std::string s = dir_.At(relative);
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
  }

  EngineCore* core_ = nullptr;
  TestFolder dir_;
};

// Results, last-error codes and texts of the operations that fail most often.
TEST_F(EngineCoreTest, ErrorSinkTable) {
  MasWriter old("TOLKMAS4.00");
  old.AddPlain("OLD.TXT", "old");
  const std::string oldFile = WriteArchive("old.mas", old);
  MasWriter v401("TOLKMAS4.01");
  const std::string file401 = WriteArchive("v401.mas", v401);
  MasWriter current;
  current.AddPlain("NEW.TXT", "new");
  const std::string newFile = WriteArchive("new.mas", current);
  const std::string missing = dir_.At("missing.mas");

  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
    int code;
    std::string text;
  };
  MasArchive* opened = reinterpret_cast<MasArchive*>(1);
  // Opened directly and not through the core, so it never counts in the core's archive list.
  MasArchive standalone;
  // The rows run in order and depend on each other. The last one finds NEW.TXT only because the
  // 4.10 row opened new.mas, and it expects the code and text that the miss just before it left
  // behind.
  const Case cases[] = {
      {"OpenMasFile on 4.00", [&] { return core_->OpenMasFile(&opened, oldFile.c_str()); }, -1, -2,
       "Incorrect MAS file version"},
      {"OpenMasFile on 4.01", [&] { return core_->OpenMasFile(&opened, file401.c_str()); }, -1, -2,
       "Incorrect MAS file version"},
      {"OpenMasFile on a missing file", [&] { return core_->OpenMasFile(&opened, missing.c_str()); }, -2, -2,
       "Error opening MAS file " + EngineUpper(missing.c_str())},
      // The archive's constructor resets the last error; the old version opens here.
      {"MasArchive::Open on 4.00",
       [&] {
         MasArchive a;
         return a.Open(oldFile.c_str());
       },
       0, 0, ""},
      {"ReadEntry miss",
       [&] {
         standalone.Open(newFile.c_str());
         return standalone.ReadEntry("meshes\\gone.mts", nullptr, nullptr);
       },
       -2, -2, "Could not locate bitmap file meshes\\gone.mts"},
      // The archive's constructor resets the last error, so this success clears it.
      {"OpenMasFile on 4.10", [&] { return core_->OpenMasFile(&opened, newFile.c_str()); }, 0, 0, ""},
      {"LocateFile miss", [&] { return core_->LocateFile("textures\\gone.tga"); }, -2, -2,
       "Could not locate bitmap TEXTURES\\GONE.TGA"},
      // A later success leaves the last error in place.
      {"LocateFile hit after a miss", [&] { return core_->LocateFile("NEW.TXT"); }, 0, -2,
       "Could not locate bitmap TEXTURES\\GONE.TGA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(), c.result);
    // No row expects 99, so a code that was not filled in shows up as a failure.
    int code = 99;
    char text[256];
    EngineCore::GetLastError(&code, text, sizeof(text));
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(std::string(text), c.text);
  }
  // Of all the opens above, only the 4.10 file opened through the core is listed; the refused ones
  // and the two archives opened directly are not.
  EXPECT_EQ(EngineCore::ArchiveCount(), 1);
  EXPECT_EQ(EngineCore::Archive(0), opened);
}

TEST_F(EngineCoreTest, OpenMasFileEdgeCases) {
  // A non-null dummy, so the null checks below prove that the call writes the pointer instead of
  // leaving it alone. It must not be dereferenced.
  MasArchive* archive = reinterpret_cast<MasArchive*>(1);
  // An empty or null name counts as success without an archive: the result is 0, the pointer
  // becomes null and nothing is listed.
  EXPECT_EQ(core_->OpenMasFile(&archive, ""), 0);
  EXPECT_EQ(archive, nullptr);
  EXPECT_EQ(core_->OpenMasFile(&archive, nullptr), 0);
  EXPECT_EQ(archive, nullptr);
  EXPECT_EQ(EngineCore::ArchiveCount(), 0);

  // A failed open returns a null archive and lists nothing.
  ASSERT_TRUE(dir_.Write("bad.mas", std::string("TOLKMAS4.10\0\0\0\0", 16)));
  archive = reinterpret_cast<MasArchive*>(1);
  // The file holds the 11 characters of the 4.10 text and five zero bytes, the last of them the
  // literal's own terminator, which makes the 16 bytes asked for.
  EXPECT_EQ(core_->OpenMasFile(&archive, dir_.At("bad.mas").c_str()), -1);
  EXPECT_EQ(archive, nullptr);
  EXPECT_EQ(EngineCore::ArchiveCount(), 0);

  // Under a search path, by name only.
  MasWriter w;
  w.AddPlain("A.TXT", "a");
  WriteArchive("data/Found.mas", w);
  AddPath("data");
  // The file on disk is Found.mas, so this also checks that the search ignores case.
  EXPECT_EQ(core_->OpenMasFile(&archive, "FOUND.MAS"), 0);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(archive->ReadEntry("A.TXT", nullptr, nullptr), 0);
}

TEST_F(EngineCoreTest, SearchPathTable) {
  // Makes p0 to p32, one more than the list takes.
  for (int i = 0; i < 33; ++i) AddPath("p" + std::to_string(i));
  std::vector<std::string> expected;
  // Starts at p31 because a full list refuses the new path; it does not push out the oldest one,
  // p0.
  for (int i = 31; i >= 0; --i) expected.push_back(Upper("p" + std::to_string(i)));
  EXPECT_EQ(Paths(), expected);  // newest first, the 33rd ignored

  EngineCore::RemoveSearchPath(dir_.At("P5").c_str());  // removal compares upper case
  // With the newest first, pN stands at index 31 - N, so p5 is at 26.
  expected.erase(expected.begin() + (31 - 5));
  EXPECT_EQ(Paths(), expected);

  // Twice, missing, a file, empty, or too long for its field: nothing changes.
  EngineCore::AddSearchPath(dir_.At("p7").c_str());
  // After the removal 31 of the 32 places are taken, so these paths are refused for what they are
  // and not for lack of room.
  EngineCore::AddSearchPath(dir_.At("absent").c_str());
  ASSERT_TRUE(dir_.Write("plain.txt", "not a folder"));
  EngineCore::AddSearchPath(dir_.At("plain.txt").c_str());
  EngineCore::AddSearchPath("");
  EngineCore::AddSearchPath(nullptr);
  EXPECT_EQ(Paths(), expected);

  // Empties the list, so that the counts below depend on the path length alone.
  for (int i = 0; i < 31; ++i) EngineCore::RemoveSearchPath(expected[i].c_str());
  ASSERT_EQ(EngineCore::SearchPathCount(), 0);
  // Each round adds two characters, so from a short scratch path the loop stops at 127 or 128. Cut
  // to 127, the path ends in "d" or in the "/" before it, and it names an existing folder either
  // way.
  std::string deep = "d";
  while (dir_.At(deep).size() < 127) deep += "/d";
  dir_.MakeDir(deep);
  const std::string fits = dir_.At(deep).substr(0, 127);
  const std::string tooLong = fits + "x";
  // The folder is really made, so its 128 characters are the reason for the refusal and not its
  // absence. MakeDir takes a relative path, hence the cut of the scratch folder and its separator.
  dir_.MakeDir(tooLong.substr(dir_.Path().size() + 1));
  EngineCore::AddSearchPath(tooLong.c_str());
  EXPECT_EQ(EngineCore::SearchPathCount(), 0);
  EngineCore::AddSearchPath(fits.c_str());
  EXPECT_EQ(EngineCore::SearchPathCount(), 1);
}

TEST_F(EngineCoreTest, TemporaryPathsAndArchivesGoPermanentOnesStay) {
  AddPath("perm1");
  EngineCore::AddTemporarySearchPath((dir_.At("temp1")).c_str());  // missing yet: ignored
  dir_.MakeDir("temp1");
  EngineCore::AddTemporarySearchPath((dir_.At("temp1")).c_str());
  AddPath("perm2");
  dir_.MakeDir("temp2");
  EngineCore::AddTemporarySearchPath((dir_.At("temp2")).c_str());
  // Temporary and permanent paths share one list ordered by age alone; being temporary gives no
  // precedence.
  EXPECT_EQ(Paths(), (std::vector<std::string>{Upper("temp2"), Upper("perm2"), Upper("temp1"), Upper("perm1")}));
  EXPECT_EQ(EngineCore::SearchPathFlags(0), EngineCore::kSearchPathTemporary);
  // The temporary paths lie between the permanent ones here, so this also checks that the
  // remaining paths keep their order.
  EngineCore::RemoveTemporarySearchPaths();
  EXPECT_EQ(Paths(), (std::vector<std::string>{Upper("perm2"), Upper("perm1")}));
  EXPECT_EQ(EngineCore::SearchPathFlags(0), 0u);

  std::vector<MasArchive*> opened;
  for (int i = 0; i < 4; ++i) {
    MasWriter w;
    w.AddPlain("F" + std::to_string(i) + ".TXT", "x");
    const std::string file = WriteArchive("a" + std::to_string(i) + ".mas", w);
    MasArchive* a = nullptr;
    // Odd numbers open as temporary, so a1 and a3 go in the bulk close while a0 and a2 stay.
    ASSERT_EQ(i % 2 ? core_->OpenTemporaryMasFile(&a, file.c_str()) : core_->OpenMasFile(&a, file.c_str()), 0);
    opened.push_back(a);
  }
  EXPECT_EQ(opened[1]->Flags() & EngineCore::kArchiveTemporary, EngineCore::kArchiveTemporary);
  EngineCore::CloseTemporaryMasFiles();
  ASSERT_EQ(EngineCore::ArchiveCount(), 2);
  // Archives are listed oldest first, the reverse of search paths, so a0 comes before a2.
  EXPECT_EQ(EngineCore::Archive(0), opened[0]);
  EXPECT_EQ(EngineCore::Archive(1), opened[2]);
  EXPECT_EQ(core_->CloseMasFile(opened[0]), 0);
  ASSERT_EQ(EngineCore::ArchiveCount(), 1);
  EXPECT_EQ(EngineCore::Archive(0), opened[2]);
}

// Runs each lookup from inside the scratch folder, so names "as written" are relative.
class LookupOrderTest : public EngineCoreTest {
 protected:
  void SetUp() override {
    EngineCoreTest::SetUp();
    char buf[4096];
    ASSERT_NE(::getcwd(buf, sizeof(buf)), nullptr);
    oldCwd_ = buf;
    ASSERT_EQ(::chdir(dir_.Path().c_str()), 0);
  }
  // Leaves the scratch folder before the fixture goes away, so that the next test does not start
  // inside it.
  void TearDown() override {
    EXPECT_EQ(::chdir(oldCwd_.c_str()), 0);
    EngineCoreTest::TearDown();
  }
  MasArchive* OpenArchive(const std::string& file, const std::vector<std::string>& names) {
    MasWriter w;
    // The content names its archive and entry, as in "pos.mas:TWO.TXT", so bytes read back show
    // where they came from.
    for (const std::string& n : names) w.AddPlain(n, file + ":" + n);
    WriteArchive(file, w);
    MasArchive* a = nullptr;
    EXPECT_EQ(core_->OpenMasFile(&a, dir_.At(file).c_str()), 0);
    return a;
  }
  // Where the name is found: "disk:<path>", "mas:<archive file name>" or "none".
  std::string Where(const char* name) {
    ResourceLocation at;
    if (!EngineCore::FindResource(name, &at)) return "none";
    if (at.archive != nullptr) return std::string("mas:") + at.archive->FileName();
    return "disk:" + at.diskPath;
  }

  std::string oldCwd_;
};

TEST_F(LookupOrderTest, DiskThenSearchPathsNewestFirstThenArchivesOldestFirst) {
  // CAR.MTS everywhere; SKY.TGA in both paths and archives; ROAD.TGA in archives only.
  ASSERT_TRUE(dir_.Write("car.mts", "disk"));
  AddPath("older");
  AddPath("newer");
  ASSERT_TRUE(dir_.Write("older/Car.Mts", "older"));
  ASSERT_TRUE(dir_.Write("older/sky.tga", "older"));
  ASSERT_TRUE(dir_.Write("newer/CAR.MTS", "newer"));
  ASSERT_TRUE(dir_.Write("newer/SKY.TGA", "newer"));
  ASSERT_TRUE(dir_.Write("older/meshes/wall.mts", "older"));
  // A listing cached before these files were written would hide them from the lookup.
  EngineCore::FlushFileCache();
  OpenArchive("first.mas", {"CAR.MTS", "SKY.TGA", "ROAD.TGA"});
  OpenArchive("second.mas", {"ROAD.TGA", "PIT.TGA"});

  const std::string newer = dir_.At("newer");
  const std::string older = dir_.At("older");
  // Archives give their file name as the full path in upper case, not just the last part.
  const std::string first = "mas:" + Upper("first.mas");
  const std::string second = "mas:" + Upper("second.mas");
  struct Case {
    const char* name;
    std::string where;
  };
  // A disk hit keeps the spelling that was asked for: CAR.MTS and car.mts both find the file
  // car.mts. A search path is joined with a backslash and keeps the name's folders, as in
  // MESHES\WALL.MTS. Archives match on the last part alone, so tracks\road.tga finds ROAD.TGA, and
  // first.mas wins because it was opened before second.mas.
  const Case cases[] = {
      {"CAR.MTS", "disk:CAR.MTS"},
      {"car.mts", "disk:car.mts"},
      {"sky.tga", "disk:" + newer + "\\sky.tga"},
      {"MESHES\\WALL.MTS", "disk:" + older + "\\MESHES\\WALL.MTS"},
      {"tracks\\road.tga", first},
      {"PIT.TGA", second},
      {"NONE.TGA", "none"},
      {"older", "none"},  // a folder is not a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Where(c.name), c.where);
    // LocateFile has to agree with FindResource on every row, giving 0 for a hit on disk or in an
    // archive and -2 for a miss.
    EXPECT_EQ(core_->LocateFile(c.name), c.where == "none" ? -2 : 0);
  }
}

TEST_F(LookupOrderTest, ArchiveHitLeavesTheArchivePositioned) {
  MasArchive* a = OpenArchive("pos.mas", {"ONE.TXT", "TWO.TXT"});
  ASSERT_EQ(core_->LocateFile("models\\two.txt"), 0);
  ASSERT_NE(a->CurrentEntry(), nullptr);
  EXPECT_EQ(a->CurrentEntry()->name, "TWO.TXT");
  char buf[16] = {};
  const std::string expected = "pos.mas:TWO.TXT";
  // Reads without seeking, so it passes only if the lookup left the stream at the first byte of
  // the entry's data. The text is 15 bytes long, which leaves a zero at the end of buf.
  ASSERT_EQ(std::fread(buf, 1, expected.size(), a->Stream()), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  std::vector<uint8_t> data;
  // The read above moved the stream to the end of the entry, yet the whole entry must come back,
  // so this call may not rely on the current position.
  ASSERT_EQ(a->ReadCurrentEntry(&data), 0);
  EXPECT_EQ(std::string(data.begin(), data.end()), expected);
  // A further lookup moves the same archive on to another entry; the current entry is state that
  // each hit replaces.
  EXPECT_EQ(EngineCore::SeekArchives("ONE.TXT"), a);
  EXPECT_EQ(a->CurrentEntry()->name, "ONE.TXT");
}

TEST_F(LookupOrderTest, ThirtyThirdPathIsNotSearched) {
  for (int i = 0; i < 33; ++i) {
    AddPath("p" + std::to_string(i));
    // Each folder holds a file of its own, so a hit tells exactly which path was searched.
    ASSERT_TRUE(dir_.Write("p" + std::to_string(i) + "/ONLY" + std::to_string(i) + ".TXT", "x"));
  }
  EngineCore::FlushFileCache();
  EXPECT_EQ(core_->LocateFile("ONLY0.TXT"), 0);
  EXPECT_EQ(core_->LocateFile("ONLY31.TXT"), 0);
  EXPECT_EQ(core_->LocateFile("ONLY32.TXT"), -2);
}

TEST_F(LookupOrderTest, CachedListingsAreReadAgainAfterAFlush) {
  AddPath("data");
  // This miss also puts a listing of the folder without the file into the cache, which is why the
  // flush below is needed.
  EXPECT_EQ(core_->LocateFile("LATE.TXT"), -2);
  ASSERT_TRUE(dir_.Write("data/late.txt", "x"));
  EngineCore::FlushFileCache();
  EXPECT_EQ(core_->LocateFile("LATE.TXT"), 0);
  // A name longer than the lookup allows is refused, not cut to a shorter one.
  const std::string longName = std::string(EngineCore::kMaxLookupName - 7, 'L') + "LATE.TXT";
  // The name has kMaxLookupName - 7 + 8 characters, one more than the limit.
  EXPECT_EQ(core_->LocateFile(longName.c_str()), -2);
}

TEST_F(EngineCoreTest, InitFlagsAndSettings) {
  struct Case {
    uint32_t flags;
    int span;
    float factor;
    bool graphics;
  };
  // Half wins when both span flags are set, and without graphics the span flags have no effect, so
  // the last row expects 1 and 1.0.
  const Case cases[] = {
      {0, 1, 1.0f, true},
      {EngineCore::kInitSpanHalf, 2, 0.5f, true},
      {EngineCore::kInitSpanThird, 3, 0.3334f, true},
      {EngineCore::kInitSpanHalf | EngineCore::kInitSpanThird, 2, 0.5f, true},
      {EngineCore::kInitNoGraphics | EngineCore::kInitSpanHalf, 1, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // Values other than the defaults, so the checks after Init prove that it resets them to 0, 0
    // and 1.
    EngineCore::SetTextureReduction(2);
    EngineCore::SetOverlayFormatSwitch(7);
    EngineCore::SetStageSwitch(0);
    // Runs on top of the core the fixture already created, so Init has to work repeatedly without
    // a Shutdown between calls.
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, c.flags), 0);
    EXPECT_EQ(EngineCore::ScreenSpan(), c.span);
    EXPECT_FLOAT_EQ(EngineCore::ScreenSpanFactorX(), c.factor);
    EXPECT_FLOAT_EQ(EngineCore::ScreenSpanFactorY(), c.factor);
    EXPECT_EQ(EngineCore::IsGraphicsEnabled(), c.graphics);
    EXPECT_EQ(EngineCore::TextureReduction(), 0);
    EXPECT_EQ(EngineCore::OverlayFormatSwitch(), 0);
    EXPECT_EQ(EngineCore::StageSwitch(), 1);
  }
  // Both switches store only off or on: 7 and -3 each read back as 1.
  EngineCore::SetOverlayFormatSwitch(7);
  EngineCore::SetStageSwitch(-3);
  EXPECT_EQ(EngineCore::OverlayFormatSwitch(), 1);
  EXPECT_EQ(EngineCore::StageSwitch(), 1);
  EngineCore::SetStageSwitch(0);
  EXPECT_EQ(EngineCore::StageSwitch(), 0);

  int a = 0, b = 0;
  void* window = nullptr;
  int marker = 0;
  // The window is an opaque pointer here; any address will do, as long as the same one comes back.
  EngineCore::SetOutputValues(800, 600, &marker);
  EngineCore::GetOutputValues(&a, &b, &window);
  EXPECT_EQ(a, 800);
  EXPECT_EQ(b, 600);
  EXPECT_EQ(window, &marker);
}

TEST_F(EngineCoreTest, SceneListKeepsOrderAndMovesTheHead) {
  int s[3];
  Scene* scenes[3];
  // Addresses of plain ints stand in for scenes, which works only while linking and unlinking do
  // not look inside a scene.
  for (int i = 0; i < 3; ++i) scenes[i] = reinterpret_cast<Scene*>(&s[i]);
  EXPECT_EQ(EngineCore::CurrentScene(), nullptr);
  for (Scene* scene : scenes) EngineCore::LinkScene(scene);
  EngineCore::LinkScene(scenes[1]);  // already listed
  EXPECT_EQ(EngineCore::Scenes(), (std::vector<Scene*>{scenes[0], scenes[1], scenes[2]}));
  // The head is the current scene, so removing it makes the next one current, while removing the
  // tail below leaves the head alone.
  EngineCore::UnlinkScene(scenes[0]);
  EXPECT_EQ(EngineCore::CurrentScene(), scenes[1]);
  EngineCore::UnlinkScene(scenes[2]);
  EXPECT_EQ(EngineCore::Scenes(), (std::vector<Scene*>{scenes[1]}));
}

TEST(EngineCoreLifetime, ShutdownClosesWhatIsStillOpen) {
  TestFolder dir;
  MasWriter w;
  ASSERT_TRUE(dir.Write("left.mas", w.Build()));
  EngineCore* core = nullptr;
  // Flags of 0 leave graphics enabled, unlike in the fixture, so this shutdown covers that setting
  // too.
  ASSERT_EQ(EngineCore::Create(&core, nullptr, 0, 0, 0), 0);
  MasArchive* a = nullptr;
  ASSERT_EQ(core->OpenMasFile(&a, dir.At("left.mas").c_str()), 0);
  EngineCore::AddSearchPath(dir.Path().c_str());
  EXPECT_EQ(EngineCore::Destroy(core), 0);  // frees the archive (the leak checker would see it)
  EXPECT_EQ(EngineCore::ArchiveCount(), 0);
  EXPECT_EQ(EngineCore::SearchPathCount(), 0);
  EXPECT_EQ(EngineCore::Shutdown(), 0);  // again, without a core
}

}  // namespace
