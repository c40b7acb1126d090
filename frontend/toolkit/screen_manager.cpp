// ScreenManager: construction and reset, the live pointer, the surface and archive caches
// and the fatal error box.
#include "frontend/toolkit/screen_manager.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "audio/audio_sample.h"
#include "engine/core/engine_core.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/screen_fill.h"
#include "frontend/toolkit/surface.h"
#include "presentation/screen_item.h"
#include "shell/config.h"

namespace {
ScreenManager* g_liveManager = nullptr;
float g_frontEndSoundVolume = 1.0f;
}  // namespace

ScreenManager* GetScreenManager() { return g_liveManager; }
void SetScreenManager(ScreenManager* manager) { g_liveManager = manager; }
float GetFrontEndSoundVolume() { return g_frontEndSoundVolume; }
void SetFrontEndSoundVolume(float volume) { g_frontEndSoundVolume = volume; }

ScreenManager::ScreenManager() {
  Reset();
  LoadDefaultFont();
}

ScreenManager::~ScreenManager() {
  // Only the live manager clears the pointer, so destroying another one leaves it in place. It is
  // cleared first, so nothing torn down below can reach this manager through GetScreenManager.
  if (g_liveManager == this) g_liveManager = nullptr;
  // Layers and gizmos go before the surfaces and sounds they share through this manager.
  FreeLayersAndGizmos();
  ReleaseOverlays();
  for (auto& surface : surfaces_) surface->Unload(true);
  surfaces_.clear();
  for (Archive& archive : archives_) Blit::CloseArchive(archive.handle);
  archives_.clear();
  sounds_.clear();
  fonts_.clear();
  // Each entry stands for one engine font reference, such as the one LoadDefaultFont records.
  for (const std::string& font : heldFonts_) EngineCore::ReleaseFont(font.c_str());
  heldFonts_.clear();
}

// Layers, the page stack, the history and the input blocks are left alone as well as the caches.
void ScreenManager::Reset() {
  fontCursor_ = 0;
  inSession_ = false;
  screenOption_ = true;
  tooltipDelay_ = kTooltipDelay;
  tooltipGrowTime_ = kTooltipGrowTime;
  infoBoxTime_ = kInfoBoxTime;
  timedMessage_.clear();
  timedMessageTime_ = kNoTimedMessage;
  drawSuppressed_ = false;
  ForgetHover();
  keys_.clear();
  frameRateShown_ = false;
  framesCounted_ = 0;
  frameRate_ = 0;
  frameSeconds_ = 0.0f;
}

// These are bare pointers into gizmos and layers the manager may free, so they must be dropped
// before their targets go. The tooltip item itself stays.
void ScreenManager::ForgetHover() {
  hovered_ = nullptr;
  lastHovered_ = nullptr;
  hoverLayer_ = nullptr;
  hoverTime_ = 0.0f;
  tooltipLines_ = 0;
  drawnDragIcon_ = nullptr;
}

void ScreenManager::SetTimedMessage(const char* text, float seconds) {
  timedMessage_ = text != nullptr ? text : "";
  timedMessageTime_ = seconds;
}

// The default font comes from "FONT.MAS", looked up under the options folder among the
// engine's paths; the folder and the archive are only borrowed for the load.
void ScreenManager::LoadDefaultFont() {
  const std::string optionsDir = GetConfig().GetOptionsDir();
  const bool addPath = !optionsDir.empty();
  // Only a folder this call added is removed again.
  const int pathsBefore = EngineCore::SearchPathCount();
  if (addPath) EngineCore::AddSearchPath(optionsDir.c_str());
  // With 3 paths before and 3 after, the call added nothing, so the folder stays for whoever put
  // it there.
  const bool pathAdded = EngineCore::SearchPathCount() > pathsBefore;
  MasArchive* archive = nullptr;
  if (EngineCore::OpenMasFile(&archive, kFontArchive) == 0 && archive != nullptr) {
    const std::string tga = std::string(kDefaultFont) + ".TGA";
    const std::string bmp = std::string(kDefaultFont) + ".BMP";
    class Font* font = nullptr;
    // Zero means success, so the BMP is tried only when the TGA fails. If both fail, defaultFont_
    // keeps its null.
    if (EngineCore::LoadFont(&font, tga.c_str(), kFontLoadFlags) == 0 ||
        EngineCore::LoadFont(&font, bmp.c_str(), kFontLoadFlags) == 0) {
      // This points at a static constant, so nothing has to free it. The heldFonts_ entry makes
      // the destructor release the font.
      defaultFont_ = kDefaultFont;
      heldFonts_.emplace_back(kDefaultFont);
    }
    EngineCore::CloseMasFile(archive);
  }
  if (pathAdded) EngineCore::RemoveSearchPath(optionsDir.c_str());
}

// Linear search ignoring case. The result still belongs to surfaces_, so callers must not delete
// it.
Surface* ScreenManager::FindSurface(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& surface : surfaces_) {
    if (strcasecmp(surface->Name().c_str(), name) == 0) return surface.get();
  }
  return nullptr;
}

Surface* ScreenManager::LoadSurface(const char* name, bool reportError, bool loadNow, bool releasable) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // A cached surface is returned as it stands: loadNow, reportError and releasable apply only to a
  // new one.
  if (Surface* cached = FindSurface(name)) return cached;
  if (!Surface::InEngineFiles(Surface::DdsName(name)) && !Surface::InEngineFiles(name)) return nullptr;
  auto surface = std::make_unique<Surface>();
  surface->SetName(name);
  surface->SetReleasable(releasable);
  // Taken before the move empties the unique_ptr. The address stays good when the vector grows,
  // because only the owning pointers move.
  Surface* added = surface.get();
  surfaces_.push_back(std::move(surface));
  if (loadNow && !added->Load() && reportError) {
    char text[300];
    // ShowErrorBox later keeps 127 characters. The fixed text before the name takes 24, leaving
    // room for 103 more.
    std::snprintf(text, sizeof(text), "Unable to load surface \"%s\"", name);
    ShowErrorBox(text);
  }
  return added;
}

Surface* ScreenManager::CreateSurface(const char* name, int width, int height) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // An existing surface of that name is returned whatever its size; width and height count only
  // for a new one.
  if (Surface* cached = FindSurface(name)) return cached;
  auto surface = std::make_unique<Surface>();
  // The surface is cached only once its blank image exists, so a failure leaves the list
  // unchanged.
  if (!surface->CreateBlank(name, width, height)) return nullptr;
  surfaces_.push_back(std::move(surface));
  return surfaces_.back().get();
}

bool ScreenManager::ReleaseSurface(const char* name) {
  Surface* surface = FindSurface(name);
  if (surface == nullptr) return false;
  // Only the image goes. The Surface stays cached, so pointers to it remain valid and SurfaceCount
  // does not change.
  surface->Unload(true);
  return true;
}

bool ScreenManager::OpenArchive(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  for (const Archive& archive : archives_) {
    if (strcasecmp(archive.name.c_str(), name) == 0) return true;
  }
  // No separator is inserted, so the options folder must end with its own. The list keeps the bare
  // name, which is what the check above compares.
  const std::string path = std::string(GetConfig().GetOptionsDir()) + name;
  int error = -1;
  MasArchive* handle = Blit::OpenArchive(path.c_str(), &error);
  if (handle == nullptr) return false;
  archives_.push_back(Archive{name, handle});
  return true;
}

void ScreenManager::ShowErrorBox(const char* text) {
  // A null text becomes an empty one, since a std::string cannot be built from null.
  const std::string cut = std::string(text != nullptr ? text : "").substr(0, kMaxErrorText);
  // The qualifier is needed because this member hides the free function of the same name.
  frontend::ShowErrorBox(kErrorTitle, cut.c_str(), true);
}
