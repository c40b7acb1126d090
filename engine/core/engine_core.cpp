// The engine core's tables and operations: lifetime, error sink, search paths, open
// archives, resource lookup, scene list and switches.
#include "engine/core/engine_core.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_names.h"
#include "engine/core/folder_listing_cache.h"
#include "engine/gfx/render/render_lists.h"
#include "engine/gfx/scene/scene.h"
#include "engine/gfx/shadow/shadow_passes.h"
#include "engine/timer/processor.h"
#include "engine/util/safe_snprintf.h"
#include "platform/os/os_path.h"

namespace {

struct SearchPathEntry {
  uint32_t flags = 0;
  std::string name;      // upper case: what lookups and removals compare
  std::string diskName;  // as given: what the path layer resolves
  // The folder's cached listing; null until the first lookup after a flush.
  const FolderListing* listing = nullptr;
  // The listing of the sub-folder named by the last lookup with a folder part: loaders ask
  // for many names in the same folder in a row.
  std::string lastSubFolder;
  const FolderListing* lastSubListing = nullptr;
};

// Engine-wide state, one per process, built on first use.
struct EngineState {
  int errorCode = 0;
  char errorText[EngineCore::kErrorTextSize] = {};

  std::vector<SearchPathEntry> searchPaths;  // newest first
  std::vector<MasArchive*> archives;         // opening order
  FolderListingCache listings;
  std::vector<Scene*> scenes;
  TextureMemoryLoader* textureLoader = nullptr;

  int textureReduction = 0;
  int overlayFormatSwitch = 0;
  int stageSwitch = 1;
  int outputA = 0;
  int outputB = 0;
  void* outputWindow = nullptr;
  int screenSpan = 1;
  float spanFactorX = 1.0f;
  float spanFactorY = 1.0f;
  bool graphicsEnabled = false;
};

EngineState& State() {
  static EngineState state;
  return state;
}

void FlushListings(EngineState& s) {
  s.listings.Flush();
  for (SearchPathEntry& e : s.searchPaths) {
    e.listing = nullptr;
    e.lastSubFolder.clear();
    e.lastSubListing = nullptr;
  }
}

// Frees archives the engine closes on its own. A listed scene that opened one of them
// forgets it first, so that unloading the scene later never reaches a freed archive.
void CloseArchives(const EngineState& s, const std::vector<MasArchive*>& close) {
  for (Scene* scene : s.scenes) {
    for (const MasArchive* a : close) scene->ForgetArchive(a);
  }
  for (MasArchive* a : close) delete a;
}

void CloseAllArchives(EngineState& s) {
  std::vector<MasArchive*> open;
  open.swap(s.archives);
  CloseArchives(s, open);
}

// Empties the tables and sets every default, as both Init and Shutdown need.
void ResetTables(EngineState& s) {
  EngineCore::ReleaseAllFonts();
  s.searchPaths.clear();
  CloseAllArchives(s);
  FlushListings(s);
  s.scenes.clear();
  s.textureLoader = nullptr;
  s.textureReduction = 0;
  s.overlayFormatSwitch = 0;
  s.stageSwitch = 1;
  s.outputA = 0;
  s.outputB = 0;
  s.outputWindow = nullptr;
  s.screenSpan = 1;
  s.spanFactorX = 1.0f;
  s.spanFactorY = 1.0f;
  s.graphicsEnabled = false;
}

void AddPath(const char* directory, uint32_t flags) {
  EngineState& s = State();
  if (directory == nullptr || directory[0] == '\0') return;
  if (s.searchPaths.size() >= static_cast<size_t>(EngineCore::kMaxSearchPaths)) return;
  if (std::strlen(directory) >= EngineCore::kSearchPathFieldSize) return;
  std::string upper = EngineUpper(directory);
  os::FileInfo info;
  if (!os::GetFileInfo(directory, &info) || !info.isDirectory) return;
  for (const SearchPathEntry& e : s.searchPaths) {
    if (e.name == upper) return;
  }
  SearchPathEntry entry;
  entry.flags = flags;
  entry.name = std::move(upper);
  entry.diskName = directory;
  s.searchPaths.insert(s.searchPaths.begin(), std::move(entry));
  // New data is usually placed before its folder is added: look at the disk afresh.
  FlushListings(s);
}

// Drops the entries marked for removal, keeping the others in their order.
void CompactSearchPaths(EngineState& s) {
  s.searchPaths.erase(std::remove_if(s.searchPaths.begin(), s.searchPaths.end(),
                                     [](const SearchPathEntry& e) { return (e.flags & EngineCore::kSearchPathMarked) != 0; }),
                      s.searchPaths.end());
}

// The folder part of a game path including its last separator ("" when there is none).
std::string FolderPrefix(const char* name, const char* leaf) { return std::string(name, leaf - name); }

MasArchive* SeekArchivesUpper(const std::string& upperLeaf) {
  for (MasArchive* a : State().archives) {
    if (a->SeekLeaf(upperLeaf) == 0) return a;
  }
  return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ creation and lifetime

int EngineCore::Create(EngineCore** out, void* window, int valueA, int valueB, uint32_t flags) {
  if (out == nullptr) return kError;
  *out = nullptr;
  EngineCore* core = new (std::nothrow) EngineCore();
  if (core == nullptr) return kError;
  ResetError();
  if (Init(window, valueA, valueB, flags) > 0) {
    delete core;
    return kError;
  }
  *out = core;
  return 0;
}

int EngineCore::Destroy(EngineCore* core) {
  if (Shutdown() != 0) return kError;
  delete core;
  return 0;
}

int EngineCore::Init(void* /*window*/, int /*valueA*/, int /*valueB*/, uint32_t flags) {
  EngineState& s = State();
  ResetTables(s);
  InitTimers();
  s.graphicsEnabled = (flags & kInitNoGraphics) == 0;
  if (s.graphicsEnabled) {
    if ((flags & kInitSpanHalf) != 0) {
      s.screenSpan = 2;
      s.spanFactorX = s.spanFactorY = 0.5f;
    } else if ((flags & kInitSpanThird) != 0) {
      // 0.3334 rather than a third: the 2D layer's sizes were laid out with this factor.
      s.screenSpan = 3;
      s.spanFactorX = s.spanFactorY = 0.3334f;
    }
    InitDisplay(flags);
    // Render lists size themselves by the sections each material has on the device.
    InstallRenderSectionRegistry();
    // View draws run the shadow passes.
    InstallShadowPasses();
  }
  return 0;
}

int EngineCore::Shutdown() {
  ReleaseAllFonts();  // their buffers go before the device
  ShutdownDisplay();
  ResetTables(State());
  return 0;
}

// ------------------------------------------------------------------ errors

void EngineCore::ReportError(int code, const char* format, ...) {
  EngineState& s = State();
  s.errorCode = code;
  va_list args;
  va_start(args, format);
  SafeVsnprintf(s.errorText, sizeof(s.errorText) - 1, format, args);
  va_end(args);
}

void EngineCore::GetLastError(int* code, char* text, size_t textSize) {
  const EngineState& s = State();
  if (code != nullptr) *code = s.errorCode;
  if (text != nullptr && textSize > 0) SafeSnprintf(text, textSize - 1, "%s", s.errorText);
}

int EngineCore::LastErrorCode() { return State().errorCode; }
const char* EngineCore::LastErrorText() { return State().errorText; }

void EngineCore::ResetError() {
  EngineState& s = State();
  s.errorCode = kErrorNone;
  s.errorText[0] = '\0';
}

// ------------------------------------------------------------------ search paths

void EngineCore::AddSearchPath(const char* directory) { AddPath(directory, 0); }
void EngineCore::AddTemporarySearchPath(const char* directory) { AddPath(directory, kSearchPathTemporary); }

void EngineCore::RemoveSearchPath(const char* directory) {
  if (directory == nullptr) return;
  EngineState& s = State();
  const std::string upper = EngineUpper(directory);
  for (SearchPathEntry& e : s.searchPaths) {
    if (e.name == upper) {
      e.flags |= kSearchPathMarked;
      break;
    }
  }
  CompactSearchPaths(s);
}

void EngineCore::RemoveTemporarySearchPaths() {
  EngineState& s = State();
  for (SearchPathEntry& e : s.searchPaths) {
    if ((e.flags & kSearchPathTemporary) != 0) e.flags = (e.flags & ~kSearchPathTemporary) | kSearchPathMarked;
  }
  CompactSearchPaths(s);
  FlushListings(s);
}

int EngineCore::SearchPathCount() { return static_cast<int>(State().searchPaths.size()); }

const char* EngineCore::SearchPath(int index) {
  const EngineState& s = State();
  if (index < 0 || static_cast<size_t>(index) >= s.searchPaths.size()) return nullptr;
  return s.searchPaths[index].name.c_str();
}

std::string EngineCore::SearchPathOnDisk(int index) {
  const EngineState& s = State();
  if (index < 0 || static_cast<size_t>(index) >= s.searchPaths.size()) return std::string();
  return s.searchPaths[index].diskName;
}

uint32_t EngineCore::SearchPathFlags(int index) {
  const EngineState& s = State();
  if (index < 0 || static_cast<size_t>(index) >= s.searchPaths.size()) return 0;
  return s.searchPaths[index].flags;
}

// ------------------------------------------------------------------ MAS archives

int EngineCore::OpenMasFile(MasArchive** out, const char* name) {
  if (out != nullptr) *out = nullptr;
  if (name == nullptr || name[0] == '\0') return 0;
  const std::string upper = EngineUpper(name);
  if (out == nullptr) {
    ReportError(kError, "Error opening MAS file %s", upper.c_str());
    return kError;
  }
  FILE* f = OpenMasStream(name);
  if (f == nullptr) {
    ReportError(kErrorNotFound, "Error opening MAS file %s", upper.c_str());
    return kErrorNotFound;
  }
  char magic[MasArchive::kMagicSize] = {};
  const bool gotMagic = std::fread(magic, 1, sizeof(magic), f) == sizeof(magic);
  std::fclose(f);
  // The engine reads version 4.10 only; the older versions are recognised but refused.
  if (!gotMagic || std::memcmp(magic, MasArchive::kMagic410, sizeof(magic)) != 0) {
    ReportError(kErrorNotFound, "Incorrect MAS file version");
    return kError;
  }
  MasArchive* archive = new (std::nothrow) MasArchive();
  if (archive == nullptr) {
    ReportError(kError, "Unable to allocate for MAS header");
    return kError;
  }
  const int result = archive->Open(name);
  if (result != 0) {
    delete archive;
    return result;
  }
  State().archives.push_back(archive);
  *out = archive;
  return 0;
}

int EngineCore::OpenTemporaryMasFile(MasArchive** out, const char* name) {
  const int result = OpenMasFile(out, name);
  if (result == 0 && out != nullptr && *out != nullptr) (*out)->SetFlags((*out)->Flags() | kArchiveTemporary);
  return result;
}

int EngineCore::CloseMasFile(MasArchive* archive) {
  if (archive == nullptr) return 0;
  std::vector<MasArchive*>& list = State().archives;
  // Only a listed archive is the engine's to free: one that is not listed was closed
  // already, and freeing it again would corrupt the heap.
  auto it = std::find(list.begin(), list.end(), archive);
  if (it == list.end()) return 0;
  list.erase(it);
  delete archive;
  return 0;
}

void EngineCore::CloseTemporaryMasFiles() {
  EngineState& s = State();
  std::vector<MasArchive*> keep;
  std::vector<MasArchive*> close;
  for (MasArchive* a : s.archives) ((a->Flags() & kArchiveTemporary) != 0 ? close : keep).push_back(a);
  s.archives.swap(keep);
  CloseArchives(s, close);
  FlushListings(s);
}

int EngineCore::ArchiveCount() { return static_cast<int>(State().archives.size()); }

MasArchive* EngineCore::Archive(int index) {
  const EngineState& s = State();
  if (index < 0 || static_cast<size_t>(index) >= s.archives.size()) return nullptr;
  return s.archives[index];
}

// ------------------------------------------------------------------ resource lookup

bool EngineCore::FindResource(const char* name, ResourceLocation* out) {
  if (name == nullptr || name[0] == '\0' || std::strlen(name) > kMaxLookupName) return false;
  EngineState& s = State();
  const char* leaf = EngineLeafName(name);
  const std::string folder = FolderPrefix(name, leaf);
  const std::string upperLeaf = EngineUpper(leaf);

  if (!upperLeaf.empty()) {
    // 1. The name as written.
    if (s.listings.Get(folder.empty() ? std::string(".") : folder)->HasFile(upperLeaf)) {
      if (out != nullptr) {
        out->diskPath = name;
        out->archive = nullptr;
      }
      return true;
    }
    // 2. Under each search path, newest first.
    for (SearchPathEntry& e : s.searchPaths) {
      const FolderListing* listing;
      if (folder.empty()) {
        if (e.listing == nullptr) e.listing = s.listings.Get(e.diskName);
        listing = e.listing;
      } else {
        if (e.lastSubListing == nullptr || e.lastSubFolder != folder) {
          e.lastSubListing = s.listings.Get(e.diskName + "\\" + folder);
          e.lastSubFolder = folder;
        }
        listing = e.lastSubListing;
      }
      if (listing->HasFile(upperLeaf)) {
        if (out != nullptr) {
          out->diskPath = e.diskName + "\\" + name;
          out->archive = nullptr;
        }
        return true;
      }
    }
  }
  // 3. In the open archives, oldest first; the hit stays positioned at its entry.
  MasArchive* archive = SeekArchivesUpper(upperLeaf);
  if (archive == nullptr) return false;
  if (out != nullptr) {
    out->diskPath.clear();
    out->archive = archive;
  }
  return true;
}

int EngineCore::LocateFile(const char* name) {
  if (FindResource(name, nullptr)) return 0;
  ReportError(kErrorNotFound, "Could not locate bitmap %s", EngineUpper(name).c_str());
  return kErrorNotFound;
}

MasArchive* EngineCore::SeekArchives(const char* name) {
  if (name == nullptr) return nullptr;
  return SeekArchivesUpper(EngineUpper(EngineLeafName(name)));
}

void EngineCore::FlushFileCache() { FlushListings(State()); }

// ------------------------------------------------------------------ graphics device

void EngineCore::SetTextureMemoryLoader(TextureMemoryLoader* loader) { State().textureLoader = loader; }
TextureMemoryLoader* EngineCore::GetTextureMemoryLoader() { return State().textureLoader; }

// ------------------------------------------------------------------ processor

const ProcessorInfo& EngineCore::Processor() {
  static const ProcessorInfo info = [] {
    ProcessorInfo found;
    IdentifyProcessor(found);
    return found;
  }();
  return info;
}

// ------------------------------------------------------------------ scenes

void EngineCore::LinkScene(Scene* scene) {
  std::vector<Scene*>& list = State().scenes;
  if (scene == nullptr || std::find(list.begin(), list.end(), scene) != list.end()) return;
  list.push_back(scene);
}

void EngineCore::UnlinkScene(Scene* scene) {
  std::vector<Scene*>& list = State().scenes;
  auto it = std::find(list.begin(), list.end(), scene);
  if (it != list.end()) list.erase(it);
}

Scene* EngineCore::CurrentScene() {
  const std::vector<Scene*>& list = State().scenes;
  return list.empty() ? nullptr : list.front();
}

const std::vector<Scene*>& EngineCore::Scenes() { return State().scenes; }

// ------------------------------------------------------------------ settings

void EngineCore::SetTextureReduction(int count) { State().textureReduction = count; }
int EngineCore::TextureReduction() { return State().textureReduction; }
void EngineCore::SetOverlayFormatSwitch(int value) { State().overlayFormatSwitch = value != 0 ? 1 : 0; }
int EngineCore::OverlayFormatSwitch() { return State().overlayFormatSwitch; }
void EngineCore::SetStageSwitch(int value) { State().stageSwitch = value != 0 ? 1 : 0; }
int EngineCore::StageSwitch() { return State().stageSwitch; }

void EngineCore::SetOutputValues(int valueA, int valueB, void* window) {
  EngineState& s = State();
  s.outputA = valueA;
  s.outputB = valueB;
  s.outputWindow = window;
}

void EngineCore::GetOutputValues(int* valueA, int* valueB, void** window) {
  const EngineState& s = State();
  if (valueA != nullptr) *valueA = s.outputA;
  if (valueB != nullptr) *valueB = s.outputB;
  if (window != nullptr) *window = s.outputWindow;
}

int EngineCore::ScreenSpan() { return State().screenSpan; }
float EngineCore::ScreenSpanFactorX() { return State().spanFactorX; }
float EngineCore::ScreenSpanFactorY() { return State().spanFactorY; }
bool EngineCore::IsGraphicsEnabled() { return State().graphicsEnabled; }
