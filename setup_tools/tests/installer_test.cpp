// The installer: its two passes over each archive, the manifests, the menu entries, the
// language files and the exit statuses; and the demo medium installed by the program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/archive/archive.h"
#include "setup_tools/install_values.h"
#include "setup_tools/installer/installer.h"
#include "setup_tools/installer/menu_entries.h"
#include "setup_tools/tests/setup_fixture.h"
#include "tools/lib/archive_writer.h"

namespace {

namespace fs = std::filesystem;
using Item = ArchiveItem;

// Builds small archives, writes them to the medium of a private SetupWorld, runs the installer and
// compares its exit status, its error text and the tree in the install folder with what is
// expected. Register must come before a run, since the folders and the language are read from the
// registry file it writes. A case or block starts with a new SetupWorld, so no files carry over to
// the next. The last test runs the built program as a process and checks its result against the
// demo's own folder and the archives on its medium.
TEST(InstallValues, FoldersGetATrailingSeparator) {
  SetupWorld world;
  world.Register("/games/kv", "/media/cd/");
  const setup::InstallLocations l = setup::ReadInstallLocations();
  // "/games/kv" has no separator and gains a backslash, while "/media/cd/" already ends in a slash
  // and is left as it is.
  EXPECT_EQ(l.installDir, "/games/kv\\");
  EXPECT_EQ(l.installedFrom, "/media/cd/");
  EXPECT_EQ(l.folder, "Korvan Vortrek TM 2004 Demo");
  // Register rewrites the registry file from the start, so this run sees the new pair of values
  // alone. One empty folder value, whichever it is, ends the run with kInstallNoLocations.
  world.Register("", "/media/cd");
  EXPECT_EQ(setup::Installer().Run(), setup::kInstallNoLocations);
  world.Register("/games/kv", "");
  EXPECT_EQ(setup::Installer().Run(), setup::kInstallNoLocations);
}

TEST(Installer, ChecksEachArchiveWholeBeforeExtractingIt) {
  const std::string payload(3000, 'p');
  const std::vector<Item> good = {{"Cars", Item::kFolder, "", ""},
                                  {"Cars/car.veh", Item::kFile, payload, ""},
                                  {"readme.txt", Item::kFile, "read me", ""}};
  const std::string goodZip = ArchiveBytes(good, ArchiveFormat::kZip);
  // Each hostile archive starts with a good entry, which must not be written either.
  auto hostile = [](Item item, ArchiveFormat format = ArchiveFormat::kZip) {
    return ArchiveBytes({{"first.txt", Item::kFile, "first", ""}, item}, format);
  };
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    std::vector<std::string> written;  // below the install folder, besides the manifest
  };
  // The failing cases expect nothing written, even though first.txt could have been extracted
  // before the bad entry was met. "Out" is the link the test itself puts there; it has no slash
  // because TreeOf does not mark a link as a folder.
  const Case cases[] = {
      {"a good archive", goodZip, setup::kInstallOk, {"Cars/", "Cars/car.veh", "readme.txt"}},
      {"a damaged CRC", WithDamagedCrc(goodZip, payload), setup::kInstallIncomplete, {}},
      {"cut short", goodZip.substr(0, goodZip.size() * 2 / 3), setup::kInstallIncomplete, {}},
      {"an absolute name", hostile({"@ROOT@/outside/abs.txt", Item::kFile, "x", ""}), setup::kInstallIncomplete, {}},
      {"../x", hostile({"../x", Item::kFile, "x", ""}), setup::kInstallIncomplete, {}},
      {"a/../../x", hostile({"a/../../x", Item::kFile, "x", ""}), setup::kInstallIncomplete, {}},
      {"a symbolic link", hostile({"link", Item::kSymbolicLink, "", "@ROOT@/outside"}), setup::kInstallIncomplete, {}},
      {"a hard link", hostile({"hard", Item::kHardLink, "", "first.txt"}, ArchiveFormat::kTar),
       setup::kInstallIncomplete, {}},
      {"below a linked folder", hostile({"Out/x", Item::kFile, "x", ""}), setup::kInstallIncomplete, {"Out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    world.Register();
    // The folder has to exist, or a write that escaped into it could fail by itself and the check
    // for an empty folder would prove nothing.
    fs::create_directories(world.Root() + "/outside");
    if (std::string(c.what) == "below a linked folder") fs::create_directory_symlink(world.Root() + "/outside", world.Install() + "/Out");
    std::string bytes = c.bytes;
    // Names that must point at this world's own folders are made here.
    if (bytes.find("@ROOT@") != std::string::npos) {
      // The case table is built before any world exists, so "@ROOT@" stands for a path not yet
      // known. The archive is built anew instead of having the text replaced in its bytes, because
      // a ZIP records name lengths and offsets that a longer path would upset.
      std::vector<Item> items;
      if (std::string(c.what) == "an absolute name") {
        items = {{"first.txt", Item::kFile, "first", ""}, {world.Root() + "/outside/abs.txt", Item::kFile, "x", ""}};
      } else {
        items = {{"first.txt", Item::kFile, "first", ""}, {"link", Item::kSymbolicLink, "", world.Root() + "/outside"}};
      }
      bytes = ArchiveBytes(items, ArchiveFormat::kZip);
    }
    WriteWholeFile(world.Medium() + "/Data.dmp", bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(setup::Installer().Run(), c.status);
    const std::string err = testing::internal::GetCapturedStderr();
    // A failure is one line, naming the archive.
    if (c.status == setup::kInstallOk) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(LinesStartingWith(err, "vortrek_inst: " + world.Medium() + "/Data.dmp: "), 1) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    std::vector<std::string> expected = c.written;
    if (c.status == setup::kInstallOk) {
      expected.push_back("Data.rmp");
      expected.push_back("_manifests.lst");
    }
    // TreeOf sorts by byte value, so the two added names have to be moved into place:
    // "_manifests.lst" belongs after "Data.rmp" and before "readme.txt".
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(world.Install()), expected);
    EXPECT_EQ(TreeOf(world.Root() + "/outside"), std::vector<std::string>{});
    // From my games/install, both "../x" and "a/../../x" come out at my games/x; the next check
    // looks one folder higher still.
    EXPECT_FALSE(fs::exists(world.Root() + "/my games/x"));
    EXPECT_FALSE(fs::exists(world.Root() + "/x"));
    if (c.status == setup::kInstallOk) {
      // Manifest lines use backslashes although the archive's names have slashes, and a folder's
      // line ends in one, which tells it from a file.
      EXPECT_EQ(ReadWholeFile(world.Install() + "/Data.rmp"), "Cars\\\nCars\\car.veh\nreadme.txt\n");
      EXPECT_EQ(ReadWholeFile(world.Install() + "/Cars/car.veh"), payload);
    }
  }
}

TEST(Installer, ArchivesInSubfoldersExtractBelowTheSameSubfolder) {
  SetupWorld world;
  world.Register();
  // The archive's folder on the medium is put before its entry names: Oval/oval.scn from
  // Tracks/Oval.dmp arrives as Tracks/Oval/oval.scn, and the manifest becomes Tracks/Oval.rmp.
  WriteArchive(world.Medium() + "/Tracks/Oval.dmp",
               {{"Oval", Item::kFolder, "", ""}, {"Oval/oval.scn", Item::kFile, "scene", ""}}, ArchiveFormat::kZip);
  WriteArchive(world.Medium() + "/Base.dmp", {{"Config.ini", Item::kFile, "[x]", ""}}, ArchiveFormat::kZip);
  // Twice: the same files, every manifest line twice.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(setup::Installer().Run(), setup::kInstallOk);
    EXPECT_EQ(TreeOf(world.Install()), (std::vector<std::string>{"Base.rmp", "Config.ini", "Tracks/", "Tracks/Oval.rmp",
                                                                  "Tracks/Oval/", "Tracks/Oval/oval.scn",
                                                                  "_manifests.lst"}));
    // The record lists each manifest once, however often it was written.
    std::vector<std::string> recorded;
    ASSERT_TRUE(setup::ReadInstallRecord(world.Install() + "/", "test", &recorded));
    for (std::string& m : recorded) std::replace(m.begin(), m.end(), '\\', '/');
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, (std::vector<std::string>{"Base.rmp", "Tracks/Oval.rmp"}));
    std::string base, oval;
    // A run appends to a manifest that is already there, so after run 2 Base.rmp holds
    // "Config.ini" twice, while the record above still names Base.rmp once.
    for (int i = 0; i < run; ++i) {
      base += "Config.ini\n";
      oval += "Oval\\\nOval\\oval.scn\n";
    }
    EXPECT_EQ(ReadWholeFile(world.Install() + "/Base.rmp"), base);
    EXPECT_EQ(ReadWholeFile(world.Install() + "/Tracks/Oval.rmp"), oval);
    EXPECT_EQ(ReadWholeFile(world.Install() + "/Tracks/Oval/oval.scn"), "scene");
  }
}

TEST(Installer, StatusWithoutLibraryOrArchives) {
  {
    // The null back end: nothing extracted, the other steps still run.
    SetupWorld world;
    world.Register();
    WriteArchive(world.Medium() + "/Base.dmp", {{"Config.ini", Item::kFile, "[x]", ""}}, ArchiveFormat::kZip);
    EXPECT_EQ(setup::Installer(arc::BackEnd::kNull).Run(), setup::kInstallNoArchiveLibrary);
    EXPECT_EQ(TreeOf(world.Install()), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(world.Menu()));  // no menu entries for an installation not made
  }
  {
    SetupWorld world;
    world.Register();
    // The medium exists but holds no archive; that counts as an incomplete installation, not as a
    // successful one with nothing to do.
    EXPECT_EQ(setup::Installer().Run(), setup::kInstallIncomplete);
  }
  {
    // No destination folder: the archive is passed over.
    SetupWorld world;
    WriteArchive(world.Medium() + "/Base.dmp", {{"never-extracted.txt", Item::kFile, "x", ""}}, ArchiveFormat::kZip);
    setup::Installer installer;
    // The folders are passed in directly, so this world needs no Register. An empty destination
    // returns 0 and leaves Incomplete() false, which makes it a skip and not a failure.
    EXPECT_EQ(installer.ExtractArchives((world.Medium() + "/").c_str(), "", "*.dmp"), 0);
    EXPECT_FALSE(installer.Incomplete());
    // With an empty destination a name would be relative to the working folder of the test
    // process, so that is where stray files are looked for.
    EXPECT_FALSE(fs::exists("never-extracted.txt"));
    EXPECT_FALSE(fs::exists("Base.rmp"));
  }
}

// Entries go to the programs installed, and to none when the installation is incomplete: the
// demo has no display set-up program, so its installation has no entry for one.
TEST(Installer, MenuEntriesForTheProgramsInstalled) {
  struct Case {
    const char* what;
    std::vector<const char*> installed;  // files of the archive besides Config.ini
    bool damagedSecondArchive;
    std::vector<std::string> entries;
  };
  const char* const kDisplay = "VIDSETUP.exe";
  const char* const kServer = "KV2004_Dedicated.exe";
  const char* const kIcon = "Options/lobby.ico";
  const Case cases[] = {
      {"no program: no entry and no menu folder", {}, false, {}},
      {"the display set-up alone", {kDisplay}, false, {"3D Setup.desktop"}},
      {"all three",
       {kDisplay, kServer, kIcon},
       false,
       {"3D Setup.desktop", "Korvan Vortrek TM 2004 Dedicated Server.desktop",
        "Play the Korvan Vortrek TM 2004 Demo Online.desktop"}},
      {"an archive not installed: no entry", {kDisplay, kServer, kIcon}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetupWorld world;
    world.Register();
    std::vector<Item> items = {{"Config.ini", Item::kFile, "[x]", ""}};
    for (const char* f : c.installed) {
      if (std::string(f) == kIcon) items.push_back({"Options", Item::kFolder, "", ""});
      items.push_back({f, Item::kFile, "program", ""});
    }
    WriteArchive(world.Medium() + "/Base.dmp", items, ArchiveFormat::kZip);
    // Base.dmp stays good and still holds the programs; the failure of the second archive alone
    // has to keep the entries away.
    if (c.damagedSecondArchive) WriteWholeFile(world.Medium() + "/More.dmp", "no archive");
    testing::internal::CaptureStderr();
    EXPECT_EQ(setup::Installer().Run(), c.damagedSecondArchive ? setup::kInstallIncomplete : setup::kInstallOk);
    testing::internal::GetCapturedStderr();
    if (c.entries.empty()) {
      EXPECT_FALSE(fs::exists(world.Menu()));
      continue;
    }
    EXPECT_EQ(TreeOf(world.Menu()), c.entries);
    const std::string dir = world.Install();
    // The install folder's path has a space in it ("my games"), so Exec needs its quotes to stay
    // one argument. TryExec and Path hold a bare path and are not quoted.
    EXPECT_EQ(ReadWholeFile(world.Menu() + "/3D Setup.desktop"),
              "[Desktop Entry]\nType=Application\nName=3D Setup\nExec=\"" + dir + "/VIDSETUP.exe\"\nTryExec=" + dir +
                  "/VIDSETUP.exe\nPath=" + dir + "/\n");
    if (c.entries.size() == 3) {
      EXPECT_EQ(ReadWholeFile(world.Menu() + "/Korvan Vortrek TM 2004 Dedicated Server.desktop"),
                "[Desktop Entry]\nType=Application\nName=Korvan Vortrek TM 2004 Dedicated Server\nExec=\"" + dir +
                    "/KV2004_Dedicated.exe\"\nTryExec=" + dir + "/KV2004_Dedicated.exe\nPath=" + dir + "/\n");
      EXPECT_EQ(ReadWholeFile(world.Menu() + "/Play the Korvan Vortrek TM 2004 Demo Online.desktop"),
                "[Desktop Entry]\nType=Link\nName=Play the Korvan Vortrek TM 2004 Demo Online\n"
                "URL=http://lobby.invalid/features/launch.asp?svcname=kvortrek2004d&distID=874\nIcon=" +
                    dir + "/Options/lobby.ico\n");
    }
  }
}

TEST(Installer, ExecQuotesWhatTheShellWouldTakeApart) {
  SetupWorld world;
  const std::string link = world.Root() + "/entry.desktop";
  ASSERT_TRUE(setup::CreateShellLink("/opt/a \"b\" $c\\d%e.exe", link.c_str(), "A note", "/opt/icon.png", 0, "/opt/"));
  // Two layers of escaping meet in Exec: a quote or dollar sign gets a backslash for the quoted
  // argument, and that backslash is doubled for the string value, so the file holds two. The
  // percent sign is doubled because a single one starts a field code. The backslash before d
  // becomes a slash, in TryExec too, which gets none of the escapes. Name is the link's file name
  // without its extension.
  EXPECT_EQ(ReadWholeFile(link),
            "[Desktop Entry]\nType=Application\nName=entry\nComment=A note\n"
            "Exec=\"/opt/a \\\\\"b\\\\\" \\\\$c/d%%e.exe\"\nTryExec=/opt/a \"b\" $c/d%e.exe\nPath=/opt/\n"
            "Icon=/opt/icon.png\n");
  // A file that cannot be created: its folder would have to be made where a file is.
  WriteWholeFile(world.Root() + "/plain", "x");
  EXPECT_FALSE(setup::WriteInternetShortcut("http://x", (world.Root() + "/plain/entry.desktop").c_str(), nullptr, 0));
}

TEST(Installer, LanguageFiles) {
  struct Case {
    const char* language;  // null: no value
    bool copies;
  };
  // The value is matched by exact spelling: "FRENCH" copies nothing although "French" does. An
  // unknown, empty or missing value is no error, as the run below still has to return kInstallOk.
  const Case cases[] = {{"French", true}, {"German", true}, {"Italian", true}, {"english", false},
                        {"FRENCH", false}, {"", false},     {nullptr, false}};
  // Source below the language's folder, then destination below the install folder; the empty pair
  // is the top folder of both.
  const char* const pairs[][2] = {{"", ""},
                                  {"Options/", "Options/"},
                                  {"Audio/Commentary/Pws/", "Audio/Commentary/Pws/"},
                                  {"Audio/Commentary/Tv/", "Audio/Commentary/Tv/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language ? c.language : "(none)");
    SetupWorld world;
    world.Register(c.language);
    WriteArchive(world.Medium() + "/Base.dmp", {{"Config.ini", Item::kFile, "[x]", ""}}, ArchiveFormat::kZip);
    for (const char* language : {"French", "German", "Italian"}) {
      const std::string from = world.Medium() + "/" + language + "/";
      for (const auto& pair : pairs) WriteWholeFile(from + pair[0] + language + ".txt", std::string(1300, language[0]));
      for (const char* skipped : {"AutoRun.inf", "autorun.EXE", "00000001.tmp", "00000002.tmp"}) {
        WriteWholeFile(from + skipped, "medium");
      }
      WriteWholeFile(from + "Sub/deep.txt", "deep");
    }
    // The destinations are made beforehand because the installer does not make them; the last
    // block of this test shows the failure without one.
    for (const auto& pair : pairs) fs::create_directories(world.Install() + "/" + pair[1]);
    EXPECT_EQ(setup::Installer().Run(), setup::kInstallOk);
    for (const auto& pair : pairs) {
      const std::string to = world.Install() + "/" + pair[1];
      if (c.copies) {
        const std::string name = std::string(c.language) + ".txt";
        EXPECT_EQ(ReadWholeFile(to + name), std::string(1300, c.language[0]));
        EXPECT_EQ(ReadWholeFile(to + "_inst.rmp"), name + "\n");
      } else {
        EXPECT_FALSE(fs::exists(to + "_inst.rmp"));
      }
    }
    for (const char* skipped : {"AutoRun.inf", "autorun.EXE", "00000001.tmp", "00000002.tmp", "Sub"}) {
      EXPECT_FALSE(fs::exists(world.Install() + "/" + skipped)) << skipped;
    }
  }
  {
    // A destination folder that does not exist is not made: that copy fails.
    SetupWorld world;
    world.Register("German");
    WriteArchive(world.Medium() + "/Base.dmp", {{"Config.ini", Item::kFile, "[x]", ""}}, ArchiveFormat::kZip);
    WriteWholeFile(world.Medium() + "/German/Options/o.txt", "o");
    EXPECT_EQ(setup::Installer().Run(), setup::kInstallIncomplete);
    EXPECT_FALSE(fs::exists(world.Install() + "/Options"));
  }
}

// Each manifest's lines, once, against its archive's entries.
void ExpectManifestsListTheirArchives(const std::string& medium, const std::string& install, int copies) {
  for (const auto& entry : fs::recursive_directory_iterator(medium)) {
    if (entry.path().extension() != ".dmp") continue;
    const fs::path rel = fs::relative(entry.path(), medium);
    arc::ArchiveReader reader;
    // A failed ASSERT leaves this helper only; the calling test is marked as failed but goes on.
    ASSERT_EQ(reader.Open(entry.path().c_str(), arc::OpenMode::kList), arc::kOpenOk);
    std::string lines;
    arc::EntryHeader h;
    while (reader.ReadHeader(&h) == arc::kHeaderEntry) lines += h.name + (h.IsFolder() ? "\\\n" : "\n");
    std::string expected;
    // A repeated run appends to the manifests, so the caller passes the number of runs made so
    // far.
    for (int i = 0; i < copies; ++i) expected += lines;
    fs::path manifest = fs::path(install) / rel;
    manifest.replace_extension(".rmp");
    EXPECT_EQ(ReadWholeFile(manifest.string()), expected) << rel;
  }
}

TEST(InstallerProgram, InstallsTheDemoMediumByteForByte) {
  SetupWorld world;
  world.Register(world.Install() + "/", std::string(VORTREK_DEMO_MEDIUM_DIR) + "/");
  const std::vector<std::string> demo = TreeOf(VORTREK_DEMO_DIR);
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    // The process inherits the environment SetupWorld has set, which is how it finds this registry
    // file. Its output files go to the root folder, outside the install folder whose tree is
    // compared.
    const ProgramRun program = RunProgram("vortrek_inst", world.Root());
    ASSERT_EQ(program.status, 0) << program.err;
    EXPECT_EQ(program.out + program.err, "");
    std::vector<std::string> installed;
    for (const std::string& p : TreeOf(world.Install())) {
      // Manifests and the record are not part of the demo, so they are left out. The length test
      // comes first because size() - 4 would wrap around for a short path such as "a/", and
      // compare would throw.
      if ((p.size() < 4 || p.compare(p.size() - 4, 4, ".rmp") != 0) && p != setup::kInstallRecord) installed.push_back(p);
    }
    ASSERT_EQ(installed, demo);
    for (const std::string& p : demo) {
      if (p.back() == '/') continue;
      ASSERT_EQ(ReadWholeFile(world.Install() + "/" + p), ReadWholeFile(std::string(VORTREK_DEMO_DIR) + "/" + p)) << p;
    }
    ExpectManifestsListTheirArchives(VORTREK_DEMO_MEDIUM_DIR, world.Install(), run);
  }
}

}  // namespace
