/*
 * Builds small folder trees under /tmp and checks what DirList finds in them, in which order and
 * with which paths. The fixture makes a fresh folder for each test and removes it afterwards; File
 * adds the entries, and Names walks the result with First and Next. A scan replaces the previous
 * list, and Sort then works on what the scan left. The last test needs no files and checks the
 * wildcard and text search helpers alone.
 */
#include "engine/util/dir_list.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/os_path.h"

namespace {

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the template has to be a writable array.
    char tmpl[] = "/tmp/vortrek_dirlist_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { (void)!std::system(("rm -rf '" + dir_ + "'").c_str()); }
  // The file's content is its own relative name, so its size is known: 5 bytes for "a.txt". An
  // mtime of 0 leaves the current time.
  void File(const std::string& rel, time_t mtime = 0) {
    const std::string path = dir_ + "/" + rel;
    const size_t slash = path.find_last_of('/');
    (void)!std::system(("mkdir -p '" + path.substr(0, slash) + "'").c_str());
    // The temporary stream is closed at the end of this statement. Were it still open, its late
    // write would replace the time set below.
    std::ofstream(path) << rel;
    if (mtime != 0) {
      struct timeval tv[2] = {{mtime, 0}, {mtime, 0}};
      utimes(path.c_str(), tv);
    }
    // The tree was changed by shell and stream calls that the path cache does not see, so stale
    // lookups have to be dropped.
    os::FlushPathCache();
  }
  std::vector<std::string> Names(DirList& list, bool full = false) {
    std::vector<std::string> out;
    // First returns false for an empty list, so the entry is read only after it or Next has
    // succeeded.
    if (list.First()) {
      do {
        out.push_back(full ? list.GetFullPath() : list.GetFileName());
      } while (list.Next());
    }
    return out;
  }
  std::string dir_;
};

TEST_F(DirListTest, RecursiveScanListsSubfoldersFirst) {
  File("Vehicles/own.veh");
  File("Vehicles/B/b1.veh");
  File("Vehicles/A/a1.veh");
  File("Vehicles/A/a2.VEH");
  File("Vehicles/A/notes.txt");
  File("Vehicles/Nodot/plain");
  DirList list;
  list.Scan("*.veh", true, (dir_ + "/Vehicles").c_str(), false);
  // B was created before A and own.veh before both, so the expected order comes from the listing
  // and not from the order of creation.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a1.veh", "a2.VEH", "b1.veh", "own.veh"}));
  list.Scan("*.*", true, (dir_ + "/Vehicles").c_str(), false);
  EXPECT_EQ(list.Count(), 6) << "\"*.*\" matches names without a dot";
}

TEST_F(DirListTest, StripGivesBaseRelativePaths) {
  File("Data/Vehicles/Team1/car.veh");
  const std::string base = dir_ + "/Data/Vehicles";
  DirList list;
  list.Scan("*.veh", true, base.c_str(), true);
  ASSERT_TRUE(list.First());
  EXPECT_STREQ(list.GetFullPath(), "Team1\\car.veh");
  EXPECT_STREQ(list.GetFileName(), "car.veh");
  // A relative folder from the current folder, matched without regard to case.
  char cwd[4096];
  // The current folder belongs to the whole process, so it is saved here and set back at the end
  // for the tests that follow.
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir((dir_ + "/Data").c_str()), 0);
  list.Scan("*.VEH", true, "VEHICLES", true);
  ASSERT_TRUE(list.First());
  EXPECT_STREQ(list.GetFullPath(), "Team1\\car.veh");
  list.Scan("*.veh", true, "Vehicles", false);
  ASSERT_TRUE(list.First());
  // Full paths start at the current folder; the separators the list adds are "\\".
  EXPECT_EQ(std::string(list.GetFullPath()), dir_ + "/Data/Vehicles\\Team1\\car.veh");
  EXPECT_TRUE(os::FileExists(list.GetFullPath()));
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(DirListTest, SortOrdersAndTies) {
  File("b.txt", 2000);
  File("a.txt", 3000);
  File("c.txt", 1000);
  File("d.txt", 2000);  // same time as b.txt
  DirList list;
  struct Case {
    int mode;
    std::vector<std::string> expected;
  } cases[] = {
      {DirList::kNameAscending, {"a.txt", "b.txt", "c.txt", "d.txt"}},
      {DirList::kNameDescending, {"d.txt", "c.txt", "b.txt", "a.txt"}},
      // Ties take the second half's entry first: b and d (listed b, d) come out d, b.
      {DirList::kNewestFirst, {"a.txt", "d.txt", "b.txt", "c.txt"}},
      {DirList::kOldestFirst, {"c.txt", "d.txt", "b.txt", "a.txt"}},
      {7, {"a.txt", "b.txt", "c.txt", "d.txt"}},
  };
  for (const Case& c : cases) {
    // The list is scanned again for each mode, so that ties start from the same order and not from
    // the previous sort. The unlisted mode 7 gives names in ascending order.
    list.Scan("*.txt", false, dir_.c_str(), false);
    list.Sort(c.mode);
    EXPECT_EQ(Names(list), c.expected) << "mode " << c.mode;
  }
  list.Scan("a.txt", false, dir_.c_str(), false);
  list.Sort(DirList::kNewestFirst);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.txt"}));
  ASSERT_TRUE(list.First());
  EXPECT_EQ(list.GetFindData()->lastWriteTime, 3000);
  EXPECT_EQ(list.GetFindData()->size, 5u);
}

TEST_F(DirListTest, MissingFolderLeavesTheListEmpty) {
  File("x.veh");
  DirList list;
  list.Scan("*.veh", false, dir_.c_str(), false);
  EXPECT_EQ(list.Count(), 1);
  // The failed scan also has to drop the entry found by the scan before it.
  list.Scan("*.veh", true, (dir_ + "/none").c_str(), false);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_FALSE(list.First());
  EXPECT_EQ(list.GetFullPath(), nullptr);
  EXPECT_EQ(list.GetFindData(), nullptr);
}

TEST_F(DirListTest, SymlinkedFoldersAreNotFollowed) {
  File("loop/a.veh");
  // The link points at the folder that holds it, so following it would find a.veh again at every
  // level.
  ASSERT_EQ(symlink((dir_ + "/loop").c_str(), (dir_ + "/loop/self").c_str()), 0);
  os::FlushPathCache();
  DirList list;
  list.Scan("*.veh", true, dir_.c_str(), false);
  EXPECT_EQ(list.Count(), 1);
}

// A walk ends at the depth cap and at a stop request, and says it was cut.
TEST_F(DirListTest, WalksStopAtTheDepthCapAndAStopRequest) {
  std::string deep;
  // The loop runs kMaxWalkDepth + 3 times, which puts bottom.veh below the cap while top.veh stays
  // within reach.
  for (int i = 0; i <= os::kMaxWalkDepth + 2; ++i) deep += "d/";
  File("top.veh");
  File(deep + "bottom.veh");
  DirList list;
  list.Scan("*.veh", true, dir_.c_str(), false);
  EXPECT_EQ(Names(list), std::vector<std::string>{"top.veh"});
  EXPECT_TRUE(list.WasCut());

  File("shallow/a.veh");
  // Static, so that the lambda can read it without a capture; a lambda with a capture would not
  // convert to a function pointer.
  static bool stop = false;
  os::SetStopCheck([] { return stop; });
  stop = true;
  list.Scan("*.veh", true, dir_.c_str(), false);
  // Two files are within reach, yet none is listed: the stop request is seen before the first
  // entry is taken.
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.WasCut());
  stop = false;
  list.Scan("*.veh", false, dir_.c_str(), false);
  EXPECT_EQ(list.Count(), 1);
  // The cut mark belongs to the latest scan and does not stick.
  EXPECT_FALSE(list.WasCut());
  // The check is global, so it is removed before other tests scan.
  os::SetStopCheck(nullptr);
}

TEST(DirListText, WildcardsAndFindNoCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.veh", "car.VEH", true}, {"*.veh", "car.vehx", false}, {"*.*", "README", true},
      {"car?.veh", "car1.veh", true}, {"car?.veh", "car.veh", false}, {"*", "", true},
      {"GRAB_*.BMP", "grab_003.bmp", true},
  };
  for (const Case& c : cases) EXPECT_EQ(WildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  const char* text = "C:\\Data\\VEHICLES\\Team1";
  // "C:\\Data\\" is 8 characters long, so the match starts at offset 8.
  EXPECT_EQ(FindNoCase(text, "vehicles"), text + 8);
  EXPECT_EQ(FindNoCase(text, ""), nullptr);
  EXPECT_EQ(FindNoCase("", "a"), nullptr);
  const char* retry = "aab";
  // At offset 0 the first "a" matches and the second fails against "B". The search has to go on at
  // offset 1; going on behind the mismatch would miss the match.
  EXPECT_EQ(FindNoCase(retry, "AB"), retry + 1) << "the search resumes after a partial match";
}

}  // namespace
