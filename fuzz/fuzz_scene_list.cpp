// Fuzzes the track list over any scene names: the input's text up to a line "--" is the game
// database; each following line (at most 16) is a scene file's path below a scratch tracks
// folder ("/" between folders), optionally followed by a tab and its ".gdb" text ("|" for a
// line break). The list is read, and every entry is selected by name, by file and made the
// scene to load. Names stay terminated, no name is listed twice, the listed scenes come
// first in the database's "RaceOrder" and every lookup finds the entry it names.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/util/ascii.h"
#include "engine/util/record_tree.h"
#include "fuzz/quiet_trace.h"
#include "fuzz/scratch_file.h"
#include "platform/os/os_path.h"
#include "shell/game_database.h"
#include "vehicles/scene_list.h"

namespace {

constexpr int kMaxScenes = 16;
constexpr size_t kMaxComponent = 96;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

const std::string& Folder() {
  static const std::string folder = fuzzing::ScratchFolder("scenes");
  return folder;
}

void Put(const std::string& path, const std::string& text) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

// The path's folders and file name, each cut to a length a file system takes; empty parts,
// "." and ".." are left out so that nothing is written outside the scratch folder.
std::string SafeRelativePath(const std::string& line) {
  std::string out, part;
  auto flush = [&] {
    if (!part.empty() && part != "." && part != "..") out += (out.empty() ? "" : "/") + part.substr(0, kMaxComponent);
    part.clear();
  };
  for (char c : line) {
    if (c == '/') flush();
    else if (c != '\0' && c != '\r') part += c;
  }
  flush();
  return out;
}

int WriteScenes(const std::string& lines) {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  std::filesystem::create_directories(Folder(), ec);
  int written = 0;
  size_t start = 0;
  for (int n = 0; n < kMaxScenes && start < lines.size(); ++n) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    const std::string line = lines.substr(start, end - start);
    start = end + 1;
    const size_t tab = line.find('\t');
    const std::string relative = SafeRelativePath(line.substr(0, tab));
    if (relative.empty()) continue;
    const std::string path = Folder() + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    Put(path + ".scn", "");
    if (tab != std::string::npos) {
      std::string gdb = line.substr(tab + 1);
      for (char& c : gdb)
        if (c == '|') c = '\n';
      Put(path + ".gdb", gdb);
    }
    ++written;
  }
  os::FlushPathCache();
  return written;
}

int RaceOrderPosition(const char* name) {
  const RecordNode* order = GetGameDatabase().Find("RaceOrder");
  int position = 0;
  for (const RecordNode* c = order != nullptr ? order->FirstChild() : nullptr; c != nullptr; c = c->NextSibling()) {
    if (AsciiEqualNoCase(c->GetName(), name)) return position;
    ++position;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QuietTraceErrors();  // unlisted scenes are traced
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find("\n--\n");
  RecordTree& db = GetGameDatabase();
  db.Clear();
  db.LoadText(text.substr(0, cut).c_str(), "fuzz.gdb");
  const int written = WriteScenes(cut == std::string::npos ? std::string() : text.substr(cut + 4));

  SceneList list;
  const int count = list.LoadFrom(Folder().c_str());
  Check(count == list.GetCount() && count <= written);
  bool unlisted = false;
  int last = 0;
  for (int i = 0; i < count; ++i) {
    const SceneEntry* e = list.GetEntry(i);
    Check(strnlen(e->name, sizeof e->name) < sizeof e->name && strnlen(e->path, sizeof e->path) < sizeof e->path &&
          strnlen(e->afterComma, sizeof e->afterComma) < sizeof e->afterComma);
    for (int j = 0; j < i; ++j) Check(!AsciiEqualNoCase(list.GetEntry(j)->name, e->name));
    // Listed scenes in "RaceOrder"'s order, then the rest.
    const int position = RaceOrderPosition(e->name);
    if (position < 0) {
      unlisted = true;
    } else {
      Check(!unlisted && position >= last);
      last = position;
    }
    Check(list.IsListed(e->name));
    Check(list.SelectByName(e->name) && list.GetCurrent() != nullptr &&
          AsciiEqualNoCase(list.GetCurrent()->name, e->name));
    list.ApplyCurrent();
    const size_t sceneFile = std::strlen(list.GetSceneFile());
    Check(sceneFile >= 4 && std::strcmp(list.GetSceneFile() + sceneFile - 4, ".SCN") == 0);
    Check(list.GetWaypointFile()[0] != '\0');
    Check(list.SelectByFile((std::string(e->path) + ".scn").c_str()) && list.FindByFile(e->path) != nullptr);
  }
  Check(list.GetEntry(count) == nullptr && list.GetEntry(-1) == nullptr && !list.SelectByIndex(count));
  const int found = list.FindByEventName("Night Race");
  Check(found >= 0 && found <= (count > 0 ? count - 1 : 0));
  return 0;
}
