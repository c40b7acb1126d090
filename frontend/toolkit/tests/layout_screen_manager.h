// A screen manager that reads a given screen description and whose application makes the
// gizmos a function makes (none without one). For the reader's benchmark and fuzz target,
// which need no test framework.
#pragma once

#include <functional>
#include <string>

#include "frontend/toolkit/screen_manager.h"

class LayoutScreenManager : public ScreenManager {
 public:
  std::string layout;
  std::function<Gizmo*(const char*)> makeGizmo;

  void SetName(const char*) override {}
  const char* GetName() const override { return ""; }
  const char* GetLayoutFile() const override { return layout.c_str(); }
  const char* GetDictionaryFile() const override { return ""; }
  const char* GetArchiveFile() const override { return ""; }
  Gizmo* CreateGizmo(const char* type) override { return makeGizmo ? makeGizmo(type) : nullptr; }
  Gizmo* GetUniqueGizmo(int) override { return nullptr; }
  void OnKeys(int, const uint16_t*, uint32_t) override {}
  void SetUpInput() override {}
};
