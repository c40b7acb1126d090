// What the toolkit's tests share: an error-box hook that throws the box it was shown, a
// screen manager with the application's operations filled trivially, and a recording
// graphics device of 1024 x 768 with the engine's files in a private folder.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/tests/device_fixture.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/gfx/view/view.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/error_box.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/osc_reader.h"
#include "frontend/toolkit/screen_manager.h"
#include "tools/lib/image_writer.h"

// Writes a file into a test folder, for the engine's lookup to find.
inline void PutFile(const TempFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(folder / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  EngineCore::FlushFileCache();
}

// The box an error-box hook was shown.
struct ShownErrorBox {
  std::string title;
  std::string text;
  bool fatal = false;
};

// Installs a hook that throws ShownErrorBox; the program's own comes back afterwards.
class ThrowingErrorBoxes {
 public:
  ThrowingErrorBoxes() : saved_(frontend::GetErrorBoxHook()) {
    frontend::SetErrorBoxHook([](const char* title, const char* text, bool fatal) {
      throw ShownErrorBox{title, text, fatal};
    });
  }
  ~ThrowingErrorBoxes() { frontend::SetErrorBoxHook(saved_); }

 private:
  frontend::ErrorBoxHook saved_;
};

class TestScreenManager : public ScreenManager {
 public:
  void SetName(const char* name) override { name_ = name != nullptr ? name : ""; }
  const char* GetName() const override { return name_.c_str(); }
  const char* GetLayoutFile() const override { return "optionsLayout.osc"; }
  const char* GetDictionaryFile() const override { return "options.dic"; }
  const char* GetArchiveFile() const override { return "options.mas"; }
  Gizmo* CreateGizmo(const char*) override { return nullptr; }
  Gizmo* GetUniqueGizmo(int) override { return nullptr; }
  void OnKeys(int, const uint16_t*, uint32_t) override {}
  void SetUpInput() override {}

 private:
  std::string name_;
};

// The engine on a recording device of 1024 x 768 (32-bit), the 2D layer at that size, the
// private folder searched for files, and error boxes that throw.
struct ToolkitFixture {
  DeviceFixture gfx;
  TempFolder folder;
  ThrowingErrorBoxes boxes;
  int savedWidth = View::ScreenWidth();
  int savedHeight = View::ScreenHeight();

  ToolkitFixture() {
    EngineCore::Init(nullptr, 0, 0, 0);
    gfx.Create(1024, 768, 7);
    TextureDevice::Global().Attach(&gfx.device);
    View::SetScreenSize(1024, 768);
    EngineCore::AddSearchPath(folder.Path().c_str());
  }
  ~ToolkitFixture() {
    Blit::Destroy();
    View::SetScreenSize(savedWidth, savedHeight);
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
    EngineCore::Shutdown();
  }

  void Put(const std::string& name, const std::vector<uint8_t>& bytes) { PutFile(folder, name, bytes); }
  // A picture of one colour as a 32-bit TGA.
  void PutPicture(const std::string& name, uint32_t width, uint32_t height, uint32_t colour = 0xFF336699) {
    Put(name, WriteTga(ArgbPicture(width, height, colour), 32, false));
  }
};

// A front-end start without its pauses (no floor time, title or movies), logging into
// `logDir`; the reader's services and the front end's exit code put back afterwards.
struct QuickFrontEndStarts {
  OscReader::Services saved = OscReader::DefaultServices();
  int savedExit = GetFrontEndExitCode();
  explicit QuickFrontEndStarts(const std::string& logDir) {
    OscReader::Services quick;
    quick.showTitle = false;
    quick.movies = false;
    quick.minimumTime = false;
    quick.logDir = logDir;
    OscReader::SetDefaultServices(quick);
  }
  ~QuickFrontEndStarts() {
    OscReader::SetDefaultServices(saved);
    SetFrontEndExitCode(savedExit);
  }
};

// The width of `text` and the height of a line in `font`, as the manager measures them.
inline int TextWidth(const ScreenManager& manager, const char* font, const char* text) {
  int w = 0;
  manager.MeasureText(font, text, &w, nullptr);
  return w;
}
inline int TextHeight(const ScreenManager& manager, const char* font) {
  int h = 0;
  manager.MeasureText(font, "A", nullptr, &h);
  return h;
}

// A layer over the whole virtual screen with one page of that name, both the manager's
// (Page::GetLayer gives the layer).
inline Page* AddFullScreenPage(ScreenManager& manager, const char* name) {
  auto* layer = new Layer(Layer::kNormal);
  layer->SetRect(0, 599, 0, 799);
  manager.AddLayer(layer);
  auto* page = new Page;
  page->SetManager(&manager);
  page->SetName(name);
  page->SetRect(0, 599, 0, 799);
  layer->AddPage(page);
  return page;
}

// A normal layer of the whole virtual screen on the manager, with one page per name in that
// order (the pages' manager set); the layer is the manager's.
inline Layer* AddLayerWithPages(ScreenManager& manager, const char* name, const std::vector<const char*>& pages) {
  auto* layer = new Layer(Layer::kNormal);
  layer->SetName(name);
  layer->SetRect(0, 599, 0, 799);
  manager.AddLayer(layer);
  for (const char* pageName : pages) {
    auto* page = new Page;
    page->SetName(pageName);
    page->SetManager(&manager);
    page->SetRect(0, 599, 0, 799);
    layer->AddPage(page);
  }
  return layer;
}

// A DO_PAGE action to `click` on the gizmo's CLICK list and one to `release` on its RELEASE
// list, so tests see each list run as a page change.
inline void AddPageActions(Gizmo& gizmo, const char* click, const char* release) {
  for (auto [trigger, page] : {std::pair{Gizmo::kClick, click}, std::pair{Gizmo::kRelease, release}}) {
    auto action = std::make_unique<GizmoAction>();
    action->type = GizmoAction::kDoPage;
    action->targetName = page;
    gizmo.Actions(trigger).push_back(std::move(action));
  }
}
