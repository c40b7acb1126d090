/*
 * Checks how the record files of a season folder are merged into one tree. Two tests write small
 * files to a temporary folder, point the config's season directory at it and load; the third loads
 * the demo's season. The config and the database are shared by the whole process, so each load is
 * preceded and followed by a clear of the database, and the season directory is set again at the
 * end. Without that, records of one test would leak into the next.
 */
#include "shell/game_database.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/os/os_path.h"
#include "shell/config.h"

namespace {

// The whole tree as text: every top-level chain in bucket order, children nested.
void Dump(const RecordNode* node, int depth, std::string* out) {
  for (; node != nullptr; node = node->NextSibling()) {
    *out += std::string(depth, ' ') + node->GetName() + "=" + node->GetValue() + "\n";
    Dump(node->FirstChild(), depth + 1, out);
  }
}

// Chains are written in stored order without sorting, so two trees with the same records linked in
// a different order give different texts.
std::string DumpTree(const RecordTree& tree) {
  std::string out;
  for (int b = 0; b < RecordTree::kBuckets; ++b) Dump(tree.BucketHead(b), 0, &out);
  return out;
}

struct SeasonFile {
  const char* path;
  const char* text;
};

// Names repeat across files with different values, so the result shows which file was loaded
// first: Driver Two has Speed 80 in Team/a.rcd and 20 in Team/Sub/b.rcd. The ".PIT" entry covers
// an extension in upper case.
const SeasonFile kFiles[] = {
    {"game.gdb", "SeasonRaces\n{\n  Oval\n  {\n    Track Type=Speedway\n  }\n}\n"},
    {"z.rcd", "Driver One\n{\n  Speed=90\n}\n"},
    {"Team/a.rcd", "Driver One\n{\n  Speed=10\n}\nDriver Two\n{\n  Speed=80\n}\n"},
    {"Team/Sub/b.rcd", "Driver Two\n{\n  Speed=20\n}\n"},
    {"crews.pit", "Driver One=pit\nPitCrews\n{\n}\n"},
    {"Team/c.PIT", "PitCrews=team\n"},
};

std::string LoadSeason(const std::vector<int>& order) {
  char tmpl[] = "/tmp/vortrek_season_XXXXXX";
  EXPECT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (int i : order) {
    const std::string path = dir + "/" + kFiles[i].path;
    (void)!std::system(("mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'").c_str());
    std::ofstream(path) << kFiles[i].text;
  }
  // The files were just written through a stream, so path lookups cached earlier must be dropped
  // before the load searches the folder.
  os::FlushPathCache();
  Config& config = GetConfig();
  const std::string saved = config.GetSeasonDir();
  config.SetSeasonDir((dir + "/").c_str());
  GetGameDatabase().Clear();
  LoadGameDatabase();
  std::string dump = DumpTree(GetGameDatabase());
  GetGameDatabase().Clear();
  config.SetSeasonDir(saved.c_str());
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
  return dump;
}

TEST(GameDatabase, MergeIsTheSameWhateverOrderTheFilesWereMadeIn) {
  const std::string forward = LoadSeason({0, 1, 2, 3, 4, 5});
  const std::string backward = LoadSeason({5, 4, 3, 2, 1, 0});
  EXPECT_EQ(forward, backward);
  // Subfolders' files load before the folder's own, and "*.rcd" before "*.pit":
  // Team/Sub/b.rcd, Team/a.rcd, z.rcd, Team/c.PIT, crews.pit.
  EXPECT_NE(forward.find("Driver Two=\n Speed=20\n"), std::string::npos) << forward;
  RecordTree probe;
  probe.LoadText(forward.c_str(), "dump");
}

TEST(GameDatabase, FirstLoadedDriverRecordWins) {
  char tmpl[] = "/tmp/vortrek_season_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  for (const SeasonFile& f : kFiles) {
    const std::string path = dir + "/" + f.path;
    (void)!std::system(("mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'").c_str());
    std::ofstream(path) << f.text;
  }
  os::FlushPathCache();
  Config& config = GetConfig();
  config.SetSeasonDir((dir + "/").c_str());
  GetGameDatabase().Clear();
  LoadGameDatabase();
  RecordTree& db = GetGameDatabase();
  // Team/Sub/b.rcd loads before Team/a.rcd, so Driver Two keeps 20 and not 80; Team/a.rcd loads
  // before z.rcd, so Driver One keeps 10 and not 90.
  EXPECT_STREQ(db.FindPath("Driver Two\\Speed")->GetValue(), "20");
  EXPECT_STREQ(db.FindPath("Driver One\\Speed")->GetValue(), "10");
  EXPECT_STREQ(db.FindPath("SeasonRaces\\Oval\\Track Type")->GetValue(), "Speedway");
  GetGameDatabase().Clear();
  config.SetSeasonDir("Season04\\");
  (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(GameDatabase, DemoSeasonReadsBack) {
  Config& config = GetConfig();
  config.SetSeasonDir(VORTREK_DEMO_PATH("/Season04/"));
  GetGameDatabase().Clear();
  LoadGameDatabase();
  RecordTree& db = GetGameDatabase();
  // The oval's season race lies in its own ".gdb", which the scene list merges.
  ASSERT_NE(db.FindPath("RaceOrder\\Oval"), nullptr);
  EXPECT_EQ(db.FindPath("SeasonRaces\\Oval"), nullptr);
  EXPECT_STREQ(db.FindPath("Casey Marlow\\Speed")->GetValue(), "92");
  EXPECT_STREQ(db.FindPath("Jules Moreau\\Speed")->GetValue(), "76");
  EXPECT_NE(db.FindPath("PitCrews\\Apex\\FuelTime"), nullptr);
  EXPECT_EQ(db.FileCount(), 4);
  GetGameDatabase().Clear();
  config.SetSeasonDir("Season04\\");
}

}  // namespace
