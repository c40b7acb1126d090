// Loading of the game database and its merged season files.
#include "shell/game_database.h"

#include <string>

#include "engine/util/dir_list.h"
#include "shell/config.h"
#include "shell/trace_log.h"

RecordTree& GetGameDatabase() {
  static RecordTree tree;
  return tree;
}

namespace {

void LoadOne(RecordTree& tree, const char* path) {
  if (!tree.Load(path)) {
    TRACE(1, "Could not read game database file %s", path);
  } else if (tree.LastLoadTooDeep()) {
    TRACE(1, "Game database file %s nests deeper than %d levels; the rest is ignored", path,
          RecordTree::kMaxDepth);
  }
}

void MergeSeasonFiles(RecordTree& tree, const char* seasonDir, const char* pattern) {
  DirList list;
  list.Scan(pattern, true, seasonDir, false);
  if (list.First()) {
    do {
      if (const char* path = list.GetFullPath()) LoadOne(tree, path);
    } while (list.Next());
  }
}

}  // namespace

void LoadGameDatabase() {
  RecordTree& tree = GetGameDatabase();
  const Config& config = GetConfig();
  const std::string gdb = std::string(config.GetSeasonDir()) + config.GetGameDatabase();
  LoadOne(tree, gdb.c_str());
  MergeSeasonFiles(tree, config.GetSeasonDir(), "*.rcd");
  MergeSeasonFiles(tree, config.GetSeasonDir(), "*.pit");
}
