// The uninstaller: what the manifests list is removed and nothing else, the menu entries
// and the system-information file go, and the closing note names what stays.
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

void WriteGzip(const std::string& path, const std::string& text) {
  gzFile f = gzopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  gzwrite(f, text.data(), static_cast<unsigned>(text.size()));
  gzclose(f);
}

TEST(Uninstaller, RemovesWhatTheManifestsList) {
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    const std::string dir = world.Install();
    for (const std::string& f : c.files) WriteWholeFile(dir + "/" + f, "data");
    if (c.manifest.empty()) {
      WriteWholeFile(dir + "/Sub/m.rmp", "F\\\nF\\x.txt\n");
    } else if (c.gzip) {
      WriteGzip(dir + "/m.rmp", c.manifest);
    } else {
      WriteWholeFile(dir + "/m.rmp", c.manifest);
    }
    setup::Uninstaller().RemoveByManifests((dir + "\\").c_str(), true, "*.rmp");
    EXPECT_EQ(TreeOf(dir), c.remaining);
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
  fs::create_directory_symlink(outside, dir + "/Out");
  fs::create_symlink(outside + "/victim2", dir + "/link");
  const std::string longLine(1500, 'n');
  WriteWholeFile(dir + "/m.rmp", "..\\x\n" + outside + "/victim\na\\..\\..\\x\nOut\\victim\nlink\n" + longLine +
                                     "\nown.txt\n");
  testing::internal::CaptureStderr();
  setup::Uninstaller().RemoveByManifests((dir + "\\").c_str(), true, "*.rmp");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TreeOf(outside), (std::vector<std::string>{"victim", "victim2"}));
  EXPECT_TRUE(fs::exists(world.Root() + "/my games/x"));
  EXPECT_EQ(TreeOf(dir), std::vector<std::string>{"Out"});
  // One line each for "..\x", the absolute line, "a\..\..\x", the linked folder and the
  // long line.
  size_t lines = 0;
  for (size_t at = 0; (at = err.find("vortrek_uninst: ", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 5u) << err;
}

TEST(Uninstaller, LeavesAManifestItCannotOpen) {
  SetupWorld world;
  const std::string dir = world.Install();
  WriteWholeFile(dir + "/x.txt", "x");
  ASSERT_EQ(::mkfifo((dir + "/pipe.rmp").c_str(), 0644), 0);
  setup::Uninstaller().RemoveByManifests((dir + "\\").c_str(), true, "*.rmp");
  EXPECT_EQ(TreeOf(dir), (std::vector<std::string>{"pipe.rmp", "x.txt"}));
}

TEST(Uninstaller, RunRemovesEntriesAndShowsTheNote) {
  ScopedEnv unattended("VORTREK_UNATTENDED", "1");
  SetupWorld world;
  const std::string dir = world.Install();
  const char* const entries[] = {"Play the Korvan Vortrek TM 2004 Demo Online.desktop", "3D Setup.desktop",
                                 "Korvan Vortrek TM 2004 Dedicated Server.desktop"};
  auto populate = [&]() {
    WriteWholeFile(dir + "/sysinfo.txt", "s");
    WriteWholeFile(dir + "/player.prf", "p");
    for (const char* e : entries) WriteWholeFile(world.Menu() + "/" + e, "[Desktop Entry]\n");
    WriteWholeFile(world.Menu() + "/other.desktop", "[Desktop Entry]\n");
  };
  populate();
  // An empty install folder value: nothing is touched.
  world.Register("", world.Medium());
  EXPECT_EQ(setup::Uninstaller().Run(), setup::kUninstallNoInstallDir);
  EXPECT_EQ(TreeOf(dir), (std::vector<std::string>{"player.prf", "sysinfo.txt"}));
  EXPECT_EQ(TreeOf(world.Menu()).size(), 4u);

  // No manifests: the system-information file and the three entries go.
  world.Register();
  testing::internal::CaptureStderr();
  EXPECT_EQ(setup::Uninstaller().Run(), setup::kUninstallOk);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(TreeOf(dir), std::vector<std::string>{"player.prf"});
  EXPECT_EQ(TreeOf(world.Menu()), std::vector<std::string>{"other.desktop"});
  const std::string real = fs::canonical(dir).string();
  EXPECT_EQ(err,
            "Note:: Certain files, including player profiles, saved games, car setups and replays will be left on "
            "your hard drive at " +
                real + " .  You may delete these files at your discretion after this uninstall process has finished.\n");

  // An install folder that cannot be resolved: the note without it.
  world.Register(world.Root() + "/gone", world.Medium());
  testing::internal::CaptureStderr();
  EXPECT_EQ(setup::Uninstaller().Run(), setup::kUninstallOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Note:: Certain files, including player profiles, saved games, car setups and replays will be left on "
            "your hard drive in the Korvan Vortrek TM 2004 installation folder.  You may delete these files at your "
            "discretion after this uninstall process has finished.\n");
}

}  // namespace
