// The uninstaller: what the manifests of the installation's record list is removed and
// nothing else (a system-information file stays), the menu entries go, and the closing note
// names what stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "setup_tools/tests/setup_fixture.h"
#include "setup_tools/uninstaller/uninstaller.h"

namespace {

namespace fs = std::filesystem;

// Lays out an install folder by hand, with manifests and the record that names them, lets the
// uninstaller work on it and compares what is left. Most tests call RemoveByManifests directly;
// the last goes through Run, which also takes in the registry values, the menu entries and the
// closing note. WriteGzip supplies the one compressed manifest. A manifest counts only if the
// record lists it, so the record has to be written before the uninstaller is called.
void WriteGzip(const std::string& path, const std::string& text) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
  gzclose(f);
}

TEST(Uninstaller, RemovesWhatTheManifestsList) {
  // Two values of manifest are switches, not text: empty puts a fixed manifest into Sub, and "-"
  // writes other.rmp while the record names an m.rmp that does not exist.
  struct Case {
    const char* what;
    std::vector<std::string> files;  // made below the install folder before
    std::string manifest;            // "m.rmp"'s text
    bool gzip;
    std::vector<std::string> remaining;
  };
  const Case cases[] = {
      {"files, then folders innermost first, though listed first",
       {"a/b.txt", "a/c/d.txt", "top.txt"},
       "a\\\na\\c\\\na\\b.txt\na\\c\\d.txt\ntop.txt\n",
       false,
       {}},
      {"a player's file stays, with its folder",
       {"a/b.txt", "a/player.prf"},
       "a\\\na\\b.txt\n",
       false,
       {"a/", "a/player.prf"}},
      {"every line twice", {"a/b.txt"}, "a\\\na\\b.txt\na\\\na\\b.txt\n", false, {}},
      {"a missing file is passed over", {"real.txt"}, "gone.txt\nreal.txt\n", false, {}},
      {"CR/LF line ends", {"F/x.txt"}, "F\\\r\nF\\x.txt\r\n", false, {}},
      {"a gzip manifest", {"F/x.txt"}, "F\\\nF\\x.txt\n", true, {}},
      {"in a subfolder, relative to it", {"Sub/F/x.txt", "F/x.txt"}, "", false, {"F/", "F/x.txt", "Sub/"}},
      {"a manifest the record does not list stays, with what it lists",
       {"a/b.txt"},
       "-",
       false,
       {"a/", "a/b.txt", "other.rmp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    const std::string dir = world.Install();
    for (const std::string& f : c.files) WriteWholeFile(dir + "/" + f, "data");
    if (c.manifest.empty()) {
      WriteWholeFile(dir + "/Sub/m.rmp", "F\\\nF\\x.txt\n");
      WriteRecord(dir, {"Sub\\m.rmp"});
    } else if (c.manifest == "-") {
      WriteWholeFile(dir + "/other.rmp", "a\\\na\\b.txt\n");
      WriteRecord(dir, {"m.rmp"});
    } else if (c.gzip) {
      WriteGzip(dir + "/m.rmp", c.manifest);
    } else {
      WriteWholeFile(dir + "/m.rmp", c.manifest);
    }
    if (c.manifest != "-" && !c.manifest.empty()) WriteRecord(dir, {"m.rmp"});
    setup::Uninstaller().RemoveByManifests((dir + "\\").c_str(), true, "*.rmp");
    std::vector<std::string> remaining = c.remaining;
    // RemoveByManifests leaves the record in place, so it is added to every case's list; the whole
    // Run, tested below, takes it away too.
    remaining.push_back(setup::kInstallRecord);
    std::sort(remaining.begin(), remaining.end());
    EXPECT_EQ(TreeOf(dir), remaining);
  }
}

TEST(Uninstaller, DeletesNothingOutsideTheManifestsFolder) {
  SetupWorld world;
  const std::string dir = world.Install();
  const std::string outside = world.Root() + "/outside";
  WriteWholeFile(outside + "/victim", "v");
  WriteWholeFile(outside + "/victim2", "v");
  WriteWholeFile(world.Root() + "/my games/x", "x");
  WriteWholeFile(dir + "/own.txt", "o");
  // Following the linked folder would turn Out\victim into outside/victim. The file link is
  // different: its line is obeyed, but that removes the link itself and leaves victim2.
  fs::create_directory_symlink(outside, dir + "/Out");
  fs::create_symlink(outside + "/victim2", dir + "/link");
  const std::string longLine(1500, 'n');
  WriteWholeFile(dir + "/m.rmp", "..\\x\n" + outside + "/victim\na\\..\\..\\x\nOut\\victim\nlink\n" + longLine +
                                     "\nown.txt\n");
  // The record's own lines are held to the same rules.
  WriteRecord(dir, {"m.rmp", "..\\my games\\x.rmp", "Out\\other.rmp", "own.txt"});
  // A readable manifest that lists victim, so the loss would show if the record's line through the
  // linked folder were followed.
  WriteWholeFile(outside + "/other.rmp", "victim\n");
  testing::internal::CaptureStderr();
  setup::Uninstaller().RemoveByManifests((dir + "\\").c_str(), true, "*.rmp");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TreeOf(outside), (std::vector<std::string>{"other.rmp", "victim", "victim2"}));
  EXPECT_TRUE(fs::exists(world.Root() + "/my games/x"));
  EXPECT_EQ(TreeOf(dir), (std::vector<std::string>{"Out", setup::kInstallRecord}));
  // One line each for the record's three lines and the manifest's "..\x", absolute line,
  // "a\..\..\x", linked folder and long line.
  EXPECT_EQ(LinesStartingWith(err, "vortrek_uninst: "), 8) << err;
}

TEST(Uninstaller, LeavesAManifestItCannotOpen) {
  SetupWorld world;
  const std::string dir = world.Install();
  WriteWholeFile(dir + "/x.txt", "x");
  // The pipe has a manifest's name but is no regular file. A plain open for reading would block
  // until a writer came, so a hang here is a failure too.
  ASSERT_EQ(::mkfifo((dir + "/pipe.rmp").c_str(), 0644), 0);
  WriteRecord(dir, {"pipe.rmp"});
  testing::internal::CaptureStderr();
  setup::Uninstaller().RemoveByManifests((dir + "\\").c_str(), true, "*.rmp");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TreeOf(dir), (std::vector<std::string>{"_manifests.lst", "pipe.rmp", "x.txt"}));
  EXPECT_EQ(LinesStartingWith(err, "vortrek_uninst: " + dir + "/pipe.rmp: cannot read the install manifest"), 1)
      << err;
}

TEST(Uninstaller, RunRemovesEntriesAndShowsTheNote) {
  ScopedEnv unattended("VORTREK_UNATTENDED", "1");
  SetupWorld world;
  const std::string dir = world.Install();
  const char* const entries[] = {"Play the Korvan Vortrek TM 2004 Demo Online.desktop", "3D Setup.desktop",
                                 "Korvan Vortrek TM 2004 Dedicated Server.desktop"};
  WriteWholeFile(dir + "/sysinfo.txt", "s");
  WriteWholeFile(dir + "/player.prf", "p");
  WriteWholeFile(dir + "/game.txt", "g");
  WriteWholeFile(dir + "/Base.rmp", "game.txt\n");
  WriteRecord(dir, {"Base.rmp"});
  for (const char* e : entries) WriteWholeFile(world.Menu() + "/" + e, "[Desktop Entry]\n");
  // An empty install folder value: nothing is touched.
  world.Register("", world.Medium());
  testing::internal::CaptureStderr();
  EXPECT_EQ(setup::Uninstaller().Run(), setup::kUninstallNoInstallDir);
  EXPECT_EQ(LinesStartingWith(testing::internal::GetCapturedStderr(), "vortrek_uninst: \"Install Dir\" is empty"), 1);
  // The four files and the record: game.txt stays although Base.rmp lists it.
  EXPECT_EQ(TreeOf(dir).size(), 5u);
  EXPECT_EQ(TreeOf(world.Menu()).size(), 3u);

  // The installation: its files, the record, the three entries and the menu folder go.
  world.Register();
  testing::internal::CaptureStderr();
  EXPECT_EQ(setup::Uninstaller().Run(), setup::kUninstallOk);
  const std::string err = testing::internal::GetCapturedStderr();
  // No manifest lists these two files. They also keep the install folder in being, which canonical
  // needs below, since it throws for a path that does not exist.
  EXPECT_EQ(TreeOf(dir), (std::vector<std::string>{"player.prf", "sysinfo.txt"}));
  EXPECT_FALSE(fs::exists(world.Menu()));
  // The note shows the resolved path, which differs from dir if the temporary folder is reached
  // through a link.
  const std::string real = fs::canonical(dir).string();
  EXPECT_EQ(err,
            "Note: Certain files, including player profiles, saved games, car setups and replays will be left on "
            "your hard drive at " +
                real + " .  You may delete these files at your discretion after this uninstall process has finished.\n");
  // Without a folder the wording changes from "at" and a path to "in" the installation folder. The
  // "Note: " seen above is not part of ClosingNote's text.
  EXPECT_EQ(setup::ClosingNote(""),
            "Certain files, including player profiles, saved games, car setups and replays will be left on your hard "
            "drive in the Korvan Vortrek TM 2004 installation folder.  You may delete these files at your discretion "
            "after this uninstall process has finished.");
}

}  // namespace
