// ScreenManager: the surface and archive caches and the fatal error box.
#include "frontend/toolkit/screen_manager.h"

#include <strings.h>

#include <cstdio>
#include <string>

#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/surface.h"
#include "shell/config.h"


ScreenManager::ScreenManager() = default;

ScreenManager::~ScreenManager() {
  for (auto& surface : surfaces_) surface->Unload(true);
  surfaces_.clear();
  for (Archive& archive : archives_) Blit::CloseArchive(archive.handle);
  archives_.clear();
}

Surface* ScreenManager::FindSurface(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& surface : surfaces_) {
    if (strcasecmp(surface->Name().c_str(), name) == 0) return surface.get();
  }
  return nullptr;
}

Surface* ScreenManager::LoadSurface(const char* name, bool reportError, bool loadNow, bool releasable) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (Surface* cached = FindSurface(name)) return cached;
  if (!Surface::InEngineFiles(Surface::DdsName(name)) && !Surface::InEngineFiles(name)) return nullptr;
  auto surface = std::make_unique<Surface>();
  surface->SetName(name);
  surface->SetReleasable(releasable);
  Surface* added = surface.get();
  surfaces_.push_back(std::move(surface));
  if (loadNow && !added->Load() && reportError) {
    char text[300];
    std::snprintf(text, sizeof(text), "Unable to load surface \"%s\"", name);
    ShowErrorBox(text);
  }
  return added;
}

Surface* ScreenManager::CreateSurface(const char* name, int width, int height) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  if (Surface* cached = FindSurface(name)) return cached;
  auto surface = std::make_unique<Surface>();
  if (!surface->CreateBlank(name, width, height)) return nullptr;
  surfaces_.push_back(std::move(surface));
  return surfaces_.back().get();
}

bool ScreenManager::ReleaseSurface(const char* name) {
  Surface* surface = FindSurface(name);
  if (surface == nullptr) return false;
  surface->Unload(true);
  return true;
}

bool ScreenManager::OpenArchive(const char* name) {
  if (name == nullptr || name[0] == '\0') return false;
  for (const Archive& archive : archives_) {
    if (strcasecmp(archive.name.c_str(), name) == 0) return true;
  }
  const std::string path = std::string(GetConfig().GetOptionsDir()) + name;
  int error = -1;
  MasArchive* handle = Blit::OpenArchive(path.c_str(), &error);
  if (handle == nullptr) return false;
  archives_.push_back(Archive{name, handle});
  return true;
}

void ScreenManager::ShowErrorBox(const char* text) {
  const std::string cut = std::string(text != nullptr ? text : "").substr(0, kMaxErrorText);
  frontend::ShowErrorBox(kErrorTitle, cut.c_str(), true);
}
