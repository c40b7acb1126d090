// The two programs one after the other, as an outer setup runs them: what stood in the
// folder before survives an install and an uninstall with its contents; folders that are no
// installation are refused; and each failure is one line on standard error beside the exit
// status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "setup_tools/installer/installer.h"
#include "setup_tools/tests/setup_fixture.h"
#include "setup_tools/uninstaller/uninstaller.h"
#include "tools/lib/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using Item = ArchiveItem;
using Files = std::map<std::string, std::string>;  // relative path ("/"-separated) -> contents

// No display, no session folder and no unattended switch: a terminal without a desktop.
const char* const kNoDesktop = "env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u VORTREK_UNATTENDED";

void WriteMedium(const std::string& medium, const std::string& version) {
  WriteArchive(medium + "/Base.dmp",
               {{"Config.ini", Item::kFile, "[game " + version + "]", ""}, {"readme.txt", Item::kFile, "readme", ""}},
               ArchiveFormat::kZip);
  WriteArchive(medium + "/Tracks.dmp",
               {{"Tracks", Item::kFolder, "", ""},
                {"Tracks/terrain.ini", Item::kFile, "terrain " + version, ""},
                {"Tracks/oval.scn", Item::kFile, "scene", ""}},
               ArchiveFormat::kZip);
}

void WriteFiles(const std::string& root, const Files& files) {
  for (const auto& [path, contents] : files) WriteWholeFile(root + "/" + path, contents);
}

// Every file below `root` with its contents; folders end in "/" and have none.
Files FilesOf(const std::string& root) {
  Files out;
  for (const std::string& p : TreeOf(root)) out[p] = p.back() == '/' ? "" : ReadWholeFile(root + "/" + p);
  return out;
}

std::string NoteFor(const std::string& folder) {
  return "Note: Certain files, including player profiles, saved games, car setups and replays will be left on your "
         "hard drive at " +
         fs::canonical(folder).string() +
         " .  You may delete these files at your discretion after this uninstall process has finished.\n";
}

TEST(InstallThenUninstall, KeepsWhatWasThereBefore) {
  struct Case {
    const char* what;
    std::function<void(const SetupWorld&)> before;  // makes the folder's earlier state
    Files player;          // added after the install, as the player's files
    int keptLines;         // "kept as it was" lines of the install
    Files installed;       // some files after the install, with their contents
    Files remaining;       // everything after the uninstall
  };
  const Case cases[] = {
      {"the user's own files",
       [](const SetupWorld& w) {
         WriteFiles(w.Install(), {{"Config.ini", "my config"}, {"Tracks/terrain.ini", "my terrain"},
                                  {"Notes/todo.txt", "mine"}});
       },
       {},
       2,
       {{"Config.ini", "my config"}, {"Tracks/terrain.ini", "my terrain"}, {"Tracks/oval.scn", "scene"},
        {"readme.txt", "readme"}},
       {{"Config.ini", "my config"}, {"Notes/", ""}, {"Notes/todo.txt", "mine"}, {"Tracks/", ""},
        {"Tracks/terrain.ini", "my terrain"}}},
      {"an earlier install of the game",
       [](const SetupWorld& w) {
         const std::string old = w.Root() + "/old medium";
         WriteMedium(old, "1");
         w.Register(w.Install(), old);
         ASSERT_EQ(setup::Installer().Run(), setup::kInstallOk);
         os::FlushPathCache();  // as a later run of the program starts afresh
         w.Register();
       },
       {{"Save/me/me.PLR", "profile"}},
       0,
       {{"Config.ini", "[game 2]"}, {"Tracks/terrain.ini", "terrain 2"}},
       {{"Save/", ""}, {"Save/me/", ""}, {"Save/me/me.PLR", "profile"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    WriteMedium(world.Medium(), "2");
    world.Register();
    c.before(world);
    const ProgramRun install = RunProgram("vortrek_inst", world.Root());
    EXPECT_EQ(install.status, 0) << install.err;
    EXPECT_EQ(LinesStartingWith(install.err, "vortrek_inst: "), c.keptLines) << install.err;
    EXPECT_EQ(LinesStartingWith(install.err, "vortrek_inst: " + world.Install() + "/"), c.keptLines) << install.err;
    const Files after = FilesOf(world.Install());
    for (const auto& [path, contents] : c.installed) {
      EXPECT_EQ(after.count(path) ? after.at(path) : "<missing>", contents) << path;
    }
    WriteFiles(world.Install(), c.player);

    const ProgramRun uninstall = RunProgram("vortrek_uninst", world.Root(), kNoDesktop);
    EXPECT_EQ(uninstall.status, 0) << uninstall.err;
    EXPECT_EQ(uninstall.err, NoteFor(world.Install()));
    EXPECT_EQ(FilesOf(world.Install()), c.remaining);
  }
}

// A folder that is no installation of the game: nothing in it is deleted, nor the menu
// entries, and the refusal is one line. (In this process: the refusal comes before any
// note, so no desktop matters.)
TEST(Uninstall, RefusesFoldersThatAreNoInstallation) {
  const Files strangers = {{"sysinfo.txt", "the user's"},
                           {"other.rmp", "victim.txt\nFolder\\\n"},
                           {"victim.txt", "another program's"},
                           {"Folder/", ""}};
  struct Case {
    const char* what;
    std::function<std::string(const SetupWorld&)> folder;  // makes it; its "Install Dir"
    const char* why;
  };
  const std::string record = std::string(setup::kInstallRecordHeader) + "\nother.rmp\n";
  const Case cases[] = {
      {"a home folder, even with a record",
       [&](const SetupWorld& w) {
         const std::string home = w.Root() + "/home";
         WriteWholeFile(home + "/" + setup::kInstallRecord, record);
         return home;
       },
       "it is a home folder"},
      {"the root folder", [](const SetupWorld&) { return std::string("/"); }, "it is the root folder"},
      {"a folder without manifests", [](const SetupWorld& w) { return w.Install(); }, "it holds no install manifest"},
      {"a record that is not the installation's",
       [&](const SetupWorld& w) {
         WriteWholeFile(w.Install() + "/" + setup::kInstallRecord, "other.rmp\n");
         return w.Install();
       },
       "it holds no install manifest"},
      {"a record whose manifests are gone",
       [&](const SetupWorld& w) {
         WriteWholeFile(w.Install() + "/" + setup::kInstallRecord, std::string(setup::kInstallRecordHeader) + "\nx.rmp\n");
         return w.Install();
       },
       "it holds no install manifest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    const std::string folder = c.folder(world);
    if (folder != "/") {
      for (const auto& [path, contents] : strangers) {
        if (path.back() == '/') {
          fs::create_directories(folder + "/" + path);
        } else {
          WriteWholeFile(folder + "/" + path, contents);
        }
      }
    }
    WriteWholeFile(world.Menu() + "/3D Setup.desktop", "[Desktop Entry]\n");
    const Files before = folder == "/" ? Files() : FilesOf(folder);
    world.Register(folder, world.Medium());
    testing::internal::CaptureStderr();
    EXPECT_EQ(setup::Uninstaller().Run(), setup::kUninstallNoInstallDir);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesStartingWith(err, "vortrek_uninst: "), 1) << err;
    EXPECT_NE(err.find(std::string(": refused, ") + c.why), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    if (folder != "/") {
      EXPECT_EQ(FilesOf(folder), before);
    }
    EXPECT_TRUE(fs::exists(world.Menu() + "/3D Setup.desktop"));
  }
}

// Each failure names what failed and why, on one line; the exit statuses stay those of
// docs/setup-tools.md (the program returns Run's value: -1 exits as 255).
TEST(Install, TellsWhyItFailed) {
  struct Case {
    const char* what;
    std::function<void(const SetupWorld&, std::string* installDir, std::string* from)> set;
    int status;
    std::vector<std::string> lines;  // the start of each line after "vortrek_inst: "; @ROOT@ the test's folder
  };
  const Case cases[] = {
      {"an empty source",
       [](const SetupWorld&, std::string*, std::string* from) { *from = ""; },
       setup::kInstallNoLocations,
       {"\"Installed From\" is empty or cannot be read"}},
      {"a wrong source path",
       [](const SetupWorld& w, std::string*, std::string* from) { *from = w.Root() + "/no medium/"; },
       setup::kInstallIncomplete,
       {"@ROOT@/no medium: cannot read the install medium: No such file or directory"}},
      {"a file as the source",
       [](const SetupWorld& w, std::string*, std::string* from) {
         WriteWholeFile(w.Root() + "/medium.iso", "iso");
         *from = w.Root() + "/medium.iso";
       },
       setup::kInstallIncomplete,
       {"@ROOT@/medium.iso: cannot read the install medium: Not a directory"}},
      {"a medium without archives",
       [](const SetupWorld& w, std::string*, std::string* from) {
         *from = w.Root() + "/empty medium";
         fs::create_directories(*from);
       },
       setup::kInstallIncomplete,
       {"@ROOT@/empty medium: no archive (*.dmp) on the install medium"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    WriteMedium(world.Medium(), "2");
    std::string installDir = world.Install(), from = world.Medium();
    c.set(world, &installDir, &from);
    world.Register(installDir, from);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(setup::Installer().Run(), c.status);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), static_cast<long>(c.lines.size())) << err;
    for (std::string line : c.lines) {
      if (line.compare(0, 6, "@ROOT@") == 0) line.replace(0, 6, world.Root());
      EXPECT_EQ(LinesStartingWith(err, "vortrek_inst: " + line), 1) << err;
    }
    EXPECT_EQ(TreeOf(world.Install()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(world.Menu()));
  }
}

// A target the installer may not write: one line per archive, each naming the archive and
// the system's reason. Root writes through modes, so for root the folder is mounted read-only
// in a mount namespace of the program's own.
TEST(Install, TellsWhyAReadOnlyTargetFailed) {
  SetupWorld world;
  WriteMedium(world.Medium(), "2");
  world.Register();
  std::string prefix;
  std::string reason = "Permission denied";
  if (::geteuid() == 0) {
    prefix = "unshare -m sh -c 'mount --bind -o ro \"$0\" \"$0\" && exec \"$1\"' '" + world.Install() + "'";
    reason = "Read-only file system";
  } else {
    ASSERT_EQ(::chmod(world.Install().c_str(), 0555), 0);
  }
  const ProgramRun run = RunProgram("vortrek_inst", world.Root(), prefix);
  ::chmod(world.Install().c_str(), 0755);
  if (run.err.find("vortrek_inst") == std::string::npos && run.status != 2) {
    GTEST_SKIP() << "no read-only folder could be made here: " << run.err;
  }
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  for (const char* archive : {"Base.dmp", "Tracks.dmp"}) {
    const std::string start = "vortrek_inst: " + world.Medium() + "/" + archive + ": extraction stopped at ";
    EXPECT_EQ(LinesStartingWith(run.err, start), 1) << run.err;
  }
  EXPECT_EQ(LinesStartingWith(run.err, "vortrek_inst: "), 2) << run.err;
  EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
  EXPECT_EQ(TreeOf(world.Install()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(world.Menu()));
}

}  // namespace
