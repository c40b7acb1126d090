// HudPages, least form: the driving HUD's shown state and the HUD's first font.
#include "presentation/hud_pages.h"

#include <string>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "shell/trace_log.h"

HudPages& GetHudPages() {
  static HudPages pages;
  return pages;
}

void HudPages::Init() {
  Release();
  currentPage_ = -1;
  if (EngineCore::FindFont(kTagFont) != nullptr) return;
  // The archive is opened for the load only: the font keeps its own atlas.
  MasArchive* archive = nullptr;
  EngineCore::OpenMasFile(&archive, kFontArchive);
  Font* font = nullptr;
  const std::string file = std::string(kTagFont) + ".BMP";
  if (EngineCore::LoadFontEx(file.c_str(), 0, 0, 0xFFFFFFFFu, 0, 0, &font) != 0 || font == nullptr) {
    TRACE(1, "Could not load the HUD font %s: %s", file.c_str(), EngineCore::LastErrorText());
  } else {
    holdsFont_ = true;
  }
  if (archive != nullptr) EngineCore::CloseMasFile(archive);
}

void HudPages::Release() {
  if (holdsFont_ && EngineCore::FindFont(kTagFont) != nullptr) EngineCore::ReleaseFont(kTagFont);
  holdsFont_ = false;
}
