#include "platform/os/os_path.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A private folder that is also the current folder while the test runs, so relative game
// paths resolve inside it.
class PathLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "vortrek-os-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    previous_ = os::CurrentDirectory();
    ASSERT_TRUE(os::ChangeDirectory(root_.c_str()));
  }
  void TearDown() override {
    os::ChangeDirectory(previous_.c_str());
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Writes a file behind the path layer's back.
  void Make(const std::string& relative, const std::string& text = "x") {
    fs::create_directories((fs::path(root_) / relative).parent_path());
    std::ofstream(fs::path(root_) / relative) << text;
  }
  std::string ReadThrough(const char* gamePath) {
    FILE* f = os::OpenFile(gamePath, "rb");
    if (f == nullptr) return "<none>";
    char buf[64] = {};
    const size_t n = std::fread(buf, 1, sizeof(buf) - 1, f);
    std::fclose(f);
    return std::string(buf, n);
  }

  std::string root_;
  std::string previous_;
};

TEST_F(PathLayerTest, WindowsPathsMatchAnyCase) {
  Make("tracks/Oval/oval.scn", "scene");
  Make("tracks/Oval/Oval.gdb", "gdb");
  struct Case {
    const char* gamePath;
    const char* resolved;
  } cases[] = {
      {"TRACKS\\OVAL\\OVAL.SCN", "tracks/Oval/oval.scn"},
      {"tracks/oval\\Oval.GDB", "tracks/Oval/Oval.gdb"},
      {".\\Tracks\\.\\OVAL\\..\\oval\\oval.scn", "tracks/Oval/oval.scn"},
      {"TRACKS\\OVAL\\NEW.TXT", "tracks/Oval/NEW.TXT"},   // missing: spelled as given
      {"TRACKS\\NEWDIR\\A.TXT", "tracks/NEWDIR/A.TXT"},
      {"TRACKS\\OVAL\\", "tracks/Oval"},
      {"", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(os::ResolvePath(c.gamePath), c.resolved) << c.gamePath;
  EXPECT_EQ(ReadThrough("TRACKS\\OVAL\\OVAL.SCN"), "scene");
  EXPECT_EQ(ReadThrough((root_ + "/TRACKS/oval/OVAL.scn").c_str()), "scene");  // below "/" too
}

TEST_F(PathLayerTest, ExactMatchWinsElseFirstInByteOrder) {
  for (const char* name : {"readme.txt", "ReadMe.txt", "README.TXT"}) Make(std::string("docs/") + name, name);
  struct Case {
    const char* gamePath;
    const char* content;
  } cases[] = {
      {"docs\\readme.txt", "readme.txt"},
      {"docs\\ReadMe.txt", "ReadMe.txt"},
      {"docs\\README.TXT", "README.TXT"},
      {"docs\\Readme.Txt", "README.TXT"},  // "README.TXT" < "ReadMe.txt" < "readme.txt"
  };
  for (const Case& c : cases) EXPECT_EQ(ReadThrough(c.gamePath), c.content) << c.gamePath;
}

// A folder is never taken where a file is asked for, even when it sorts first or matches
// exactly.
TEST_F(PathLayerTest, FoldersAreNeverOpenedAsFiles) {
  fs::create_directories(fs::path(root_) / "data/OVAL.SCN");
  Make("data/oval.scn", "file");
  fs::create_directories(fs::path(root_) / "data/only.txt");
  EXPECT_EQ(ReadThrough("data\\Oval.scn"), "file");
  EXPECT_EQ(ReadThrough("data\\OVAL.SCN"), "file");
  EXPECT_EQ(ReadThrough("data\\only.txt"), "<none>");
  EXPECT_FALSE(os::FileExists("data\\only.txt"));
  EXPECT_TRUE(os::DirectoryExists("DATA\\ONLY.TXT"));
  EXPECT_EQ(os::OpenDescriptor("data/only.txt", "r"), -1);
  EXPECT_TRUE(os::DirectoryExists("data\\oval.scn"));  // a folder asked for finds the folder
}

TEST_F(PathLayerTest, AbsolutePathsPassThrough) {
  Make("abs/File.txt", "abs");
  const std::string path = root_ + "/abs/File.txt";
  EXPECT_EQ(os::ResolvePath(path.c_str()), path);
  EXPECT_EQ(ReadThrough(path.c_str()), "abs");
  EXPECT_EQ(os::ResolvePath("/"), "/");
  EXPECT_EQ(os::ResolvePath("/.."), "/");
}

// What this process creates, renames and removes is seen at once, without reading any
// folder again; a lookup whose every component is cached reads nothing.
TEST_F(PathLayerTest, CacheFollowsOwnChangesWithoutReadingFolders) {
  ASSERT_TRUE(os::MakeDirectories("Save\\Career"));
  EXPECT_TRUE(os::DirectoryExists("SAVE\\CAREER"));
  const uint64_t before = os::PathCacheFolderReads();
  EXPECT_EQ(os::ResolvePath("save\\career"), "Save/Career");
  EXPECT_EQ(os::PathCacheFolderReads(), before);

  FILE* f = os::OpenFile("SAVE\\CAREER\\Game.sav", "w");
  ASSERT_NE(f, nullptr);
  std::fputs("saved", f);
  std::fclose(f);
  const uint64_t afterCreate = os::PathCacheFolderReads();  // the create's own lookup missed
  EXPECT_TRUE(os::FileExists("save\\career\\GAME.SAV"));
  EXPECT_EQ(os::PathCacheFolderReads(), afterCreate);
  EXPECT_TRUE(os::RenameFile("save\\career\\game.sav", "Save\\Career\\Game.bak"));
  const uint64_t afterRename = os::PathCacheFolderReads();  // so did the new name's
  EXPECT_TRUE(os::FileExists("SAVE\\CAREER\\GAME.BAK"));
  EXPECT_EQ(os::ResolvePath("save\\career\\game.bak"), "Save/Career/Game.bak");
  EXPECT_EQ(os::PathCacheFolderReads(), afterRename);
  EXPECT_EQ(ReadThrough("save\\career\\game.bak"), "saved");

  EXPECT_FALSE(os::FileExists("save\\career\\game.sav"));  // a miss reads the folder again
  EXPECT_TRUE(os::RemoveFile("Save\\Career\\GAME.BAK"));
  EXPECT_FALSE(os::FileExists("save\\career\\game.bak"));
  EXPECT_TRUE(os::RemoveDirectory("SAVE\\CAREER"));
  EXPECT_FALSE(os::DirectoryExists("save\\career"));
  EXPECT_TRUE(os::MakeDirectory("save\\CAREER"));
  EXPECT_EQ(os::ResolvePath("save\\career"), "Save/CAREER");
}

// Changes made behind the layer's back: a miss reads the folder again, and a stale hit is
// resolved afresh.
TEST_F(PathLayerTest, CacheRecoversFromOutsideChanges) {
  Make("mods/Sub/a.txt", "first");
  EXPECT_EQ(ReadThrough("MODS\\SUB\\A.TXT"), "first");
  Make("mods/Sub/b.txt", "new");  // not through the layer
  EXPECT_EQ(ReadThrough("MODS\\SUB\\B.TXT"), "new");

  fs::remove(fs::path(root_) / "mods/Sub/a.txt");
  Make("mods/Sub/A.TXT", "renamed");
  EXPECT_EQ(ReadThrough("mods\\sub\\a.txt"), "renamed");

  fs::rename(fs::path(root_) / "mods/Sub", fs::path(root_) / "mods/SUB");
  EXPECT_EQ(ReadThrough("mods\\sub\\b.txt"), "new");
  EXPECT_TRUE(os::FileExists("mods\\sub\\b.txt"));
  os::FlushPathCache();
  EXPECT_EQ(os::ResolvePath("MODS\\SUB\\B.TXT"), "mods/SUB/b.txt");
}

TEST_F(PathLayerTest, RenameReplacesAndMovesFolders) {
  Make("cfg/Config.TMP", "new");
  Make("cfg/config.ini", "old");
  EXPECT_TRUE(os::RenameFile("CFG\\CONFIG.TMP", "cfg\\Config.ini"));  // replaces config.ini
  EXPECT_EQ(ReadThrough("cfg\\CONFIG.INI"), "new");
  EXPECT_FALSE(os::FileExists("cfg\\config.tmp"));
  std::vector<os::FileInfo> list;
  ASSERT_TRUE(os::ListDirectory("CFG", &list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "config.ini");

  Make("from/Inner/x.txt", "x");
  EXPECT_TRUE(os::FileExists("FROM\\INNER\\X.TXT"));
  EXPECT_TRUE(os::RenameFile("from\\inner", "from\\Moved"));
  EXPECT_FALSE(os::FileExists("from\\inner\\x.txt"));
  EXPECT_EQ(ReadThrough("FROM\\MOVED\\X.TXT"), "x");
  EXPECT_FALSE(os::RenameFile("from\\missing", "from\\other"));
}

TEST_F(PathLayerTest, ListDirectoryAndFileInfo) {
  Make("list/b.txt", "12345");
  Make("list/A.dat", "1");
  fs::create_directories(fs::path(root_) / "list/Sub");
  fs::create_symlink(fs::path(root_) / "list/Sub", fs::path(root_) / "list/LinkedSub");
  fs::create_symlink(fs::path(root_) / "list/gone", fs::path(root_) / "list/broken");
  ASSERT_EQ(::chmod((root_ + "/list/A.dat").c_str(), 0444), 0);
  std::vector<os::FileInfo> list;
  ASSERT_TRUE(os::ListDirectory("LIST", &list));
  std::sort(list.begin(), list.end(), [](const os::FileInfo& a, const os::FileInfo& b) { return a.name < b.name; });
  ASSERT_EQ(list.size(), 4u);  // the broken link is left out
  EXPECT_EQ(list[0].name, "A.dat");
  EXPECT_TRUE(list[0].readOnly);
  EXPECT_EQ(list[1].name, "LinkedSub");
  EXPECT_TRUE(list[1].isDirectory);
  EXPECT_TRUE(list[1].isSymlink);
  EXPECT_EQ(list[2].name, "Sub");
  EXPECT_TRUE(list[2].isDirectory);
  EXPECT_FALSE(list[2].isSymlink);
  EXPECT_EQ(list[3].name, "b.txt");
  EXPECT_EQ(list[3].size, 5u);
  EXPECT_FALSE(list[3].readOnly);
  EXPECT_FALSE(os::ListDirectory("list\\b.txt", &list));
  EXPECT_FALSE(os::ListDirectory("nothing", &list));

  os::FileInfo info;
  ASSERT_TRUE(os::GetFileInfo("LIST\\B.TXT", &info));
  EXPECT_EQ(info.name, "b.txt");
  EXPECT_EQ(info.size, 5u);
  EXPECT_FALSE(os::GetFileInfo("list\\missing", &info));

  EXPECT_FALSE(os::IsReadWritable("list\\a.dat"));  // mode bits count, also for root
  EXPECT_TRUE(os::MakeWritable("list\\a.dat"));
  EXPECT_TRUE(os::IsReadWritable("list\\a.dat"));
}

TEST_F(PathLayerTest, ConcurrentCreatesAreAllSeen) {
  ASSERT_TRUE(os::MakeDirectory("Shared"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t]() {
      for (int i = 0; i < 50; ++i) {
        const std::string name = "SHARED\\T" + std::to_string(t) + "_" + std::to_string(i) + ".TXT";
        FILE* f = os::OpenFile(name.c_str(), "w");
        if (f != nullptr) std::fclose(f);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  int found = 0;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 50; ++i) {
      found += os::FileExists(("shared\\t" + std::to_string(t) + "_" + std::to_string(i) + ".txt").c_str());
    }
  }
  EXPECT_EQ(found, 200);
}

// New names in a folder the process writes alone cost no folder read each, where a miss
// elsewhere reads its folder again; what others make there meanwhile shows once the scope
// ends. Removing names keeps the listing too.
TEST_F(PathLayerTest, ExclusiveTreeTakesItsListingsAsComplete) {
  ASSERT_TRUE(os::MakeDirectories("Inst\\Data"));
  ASSERT_TRUE(os::MakeDirectory("Other"));
  auto create = [](const std::string& name) {
    FILE* f = os::OpenFile(name.c_str(), "wb");
    if (f != nullptr) std::fclose(f);
    return f != nullptr;
  };
  {
    os::ExclusiveTree tree("inst");
    ASSERT_TRUE(create("INST\\DATA\\first.txt"));  // the folder's one read
    const uint64_t before = os::PathCacheFolderReads();
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(create("inst\\data\\F" + std::to_string(i) + ".txt"));
    ASSERT_TRUE(os::MakeDirectory("Inst\\Data\\Sub"));
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(os::RemoveFile(("Inst\\Data\\f" + std::to_string(i) + ".TXT").c_str()));
    EXPECT_FALSE(os::FileExists("inst\\data\\f0.txt"));
    EXPECT_TRUE(os::FileExists("inst\\data\\f99.txt"));
    EXPECT_EQ(os::PathCacheFolderReads(), before);

    Make("Inst/Data/Theirs.txt");  // found only in another spelling
    EXPECT_FALSE(os::FileExists("inst\\data\\theirs.txt"));
    Make("Other/Theirs.txt");  // outside the tree: found
    EXPECT_TRUE(os::FileExists("other\\theirs.txt"));
  }
  EXPECT_TRUE(os::FileExists("inst\\data\\theirs.txt"));
  // A new scope starts from the disk: what was made before it is seen.
  Make("Inst/Data/Later.txt");
  ASSERT_TRUE(create("inst\\data\\first.txt"));  // the listing is cached again, without Later.txt
  os::ExclusiveTree again("INST");
  EXPECT_TRUE(os::FileExists("inst\\data\\later.txt"));
}

TEST(PathLayerFolders, XdgFoldersAndProgramFile) {
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const char* oldHome = std::getenv("HOME");
  const std::string saved[3] = {oldConfig ? oldConfig : "", oldData ? oldData : "", oldHome ? oldHome : ""};
  ::setenv("HOME", "/home/Some One", 1);
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(os::ConfigHome(), "/home/Some One/.config/vortrek/");
  EXPECT_EQ(os::DataHome(), "/home/Some One/.local/share/vortrek/");
  ::setenv("XDG_CONFIG_HOME", "/cfg/", 1);
  ::setenv("XDG_DATA_HOME", "/data", 1);
  EXPECT_EQ(os::ConfigHome(), "/cfg/vortrek/");
  EXPECT_EQ(os::DataHome(), "/data/vortrek/");
  auto restore = [](const char* name, const std::string& value, bool had) {
    if (had) {
      ::setenv(name, value.c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  restore("XDG_CONFIG_HOME", saved[0], oldConfig != nullptr);
  restore("XDG_DATA_HOME", saved[1], oldData != nullptr);
  restore("HOME", saved[2], oldHome != nullptr);

  const std::string exe = os::ExecutablePath();
  EXPECT_EQ(fs::path(exe).filename(), "test_platform");
  EXPECT_TRUE(os::FileExists(exe.c_str()));
}

std::vector<std::string> gRefused;
void NoteRefused(const char* path) { gRefused.push_back(path); }

// Only a regular file is ever opened: a FIFO without a writer, a device node or a link to
// one is refused at once (never waited on, never read endlessly) and reported by name, for
// reading and for writing; a regular file behind a link opens as usual.
TEST_F(PathLayerTest, OnlyRegularFilesOpen) {
  ASSERT_EQ(::mkfifo((root_ + "/pipe.scn").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", (root_ + "/zero.mas").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (root_ + "/null.txt").c_str()), 0);
  Make("real.txt", "real");
  ASSERT_EQ(::symlink((root_ + "/real.txt").c_str(), (root_ + "/link.txt").c_str()), 0);
  os::SetNotAFileReporter(NoteRefused);
  gRefused.clear();
  struct Case {
    const char* path;
    const char* mode;
  } refused[] = {{"pipe.scn", "rb"}, {"PIPE.SCN", "r"}, {"zero.mas", "rb"}, {"null.txt", "rb"},
                 {"pipe.scn", "wb"}, {"zero.mas", "ab"}, {"/dev/zero", "rb"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.path) + " " + c.mode);
    errno = 0;
    EXPECT_EQ(os::OpenFile(c.path, c.mode), nullptr);
    EXPECT_EQ(errno, EINVAL);
  }
  os::SetNotAFileReporter(nullptr);
  ASSERT_EQ(gRefused.size(), std::size(refused));
  EXPECT_NE(gRefused[0].find("pipe.scn"), std::string::npos);
  EXPECT_EQ(ReadThrough("link.txt"), "real");
  EXPECT_EQ(ReadThrough("real.txt"), "real");
  // A regular file opened through the checked open blocks as usual.
  const int fd = os::OpenDescriptor("real.txt", "r");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  ::close(fd);
}

// A replacing write goes to a link's target; a link to nothing has no target.
TEST_F(PathLayerTest, WriteTargetFollowsLinks) {
  Make("sub/real.ini", "x");
  ASSERT_EQ(::symlink((root_ + "/sub/real.ini").c_str(), (root_ + "/link.ini").c_str()), 0);
  ASSERT_EQ(::symlink((root_ + "/none.ini").c_str(), (root_ + "/dangling.ini").c_str()), 0);
  char real[PATH_MAX];
  ASSERT_NE(::realpath((root_ + "/sub/real.ini").c_str(), real), nullptr);
  EXPECT_EQ(os::WriteTargetPath("link.ini"), real);
  EXPECT_EQ(os::WriteTargetPath("sub\\real.ini"), "sub/real.ini");
  EXPECT_EQ(os::WriteTargetPath("missing.ini"), "missing.ini");
  EXPECT_EQ(os::WriteTargetPath("dangling.ini"), "");
  EXPECT_TRUE(os::PathExists("dangling.ini"));
  EXPECT_FALSE(os::PathExists("missing.ini"));
}

// A folder that cannot be listed and a file that cannot be opened for want of permission are
// told to the reporter, once each, with the system's reason; a missing one is not. (Root reads
// everything: the test has nothing to show there.)
std::vector<std::string> gUnreadable;
void NoteUnreadable(const char* path, const char* reason) { gUnreadable.push_back(std::string(path) + ": " + reason); }

TEST_F(PathLayerTest, UnreadableFoldersAndFilesAreToldWithTheReason) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads folders of mode 000";
  Make("Tracks/Oval/Oval.scn");
  Make("Locked.txt");
  ::chmod((fs::path(root_) / "Tracks/Oval").c_str(), 0);
  ::chmod((fs::path(root_) / "Locked.txt").c_str(), 0);
  gUnreadable.clear();
  os::SetUnreadableReporter(NoteUnreadable);
  std::vector<os::FileInfo> files;
  EXPECT_FALSE(os::ListDirectory("TRACKS\\OVAL", &files));
  EXPECT_FALSE(os::ListDirectory("Tracks/Oval", &files));
  EXPECT_EQ(ReadThrough("Locked.txt"), "<none>");
  EXPECT_EQ(ReadThrough("Missing.txt"), "<none>");
  os::SetUnreadableReporter(nullptr);
  ::chmod((fs::path(root_) / "Tracks/Oval").c_str(), 0755);
  ASSERT_EQ(gUnreadable.size(), 2u);
  EXPECT_NE(gUnreadable[0].find("Oval: Permission denied"), std::string::npos) << gUnreadable[0];
  EXPECT_NE(gUnreadable[1].find("Locked.txt: Permission denied"), std::string::npos) << gUnreadable[1];
}

}  // namespace
