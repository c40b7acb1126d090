// One front-end frame on the headless front end: the gizmo under the pointer and what each
// mouse event does to it, the sounds, drag and drop, keys and the page's targets, the
// frame-rate read-out, the tooltip, the information boxes, the message and Draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/texture/overlay_image.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/screen_fill.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "presentation/screen_item.h"
#include "shell/input_devices.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

// Names carry the file's prefix: the test sources are compiled together.
using FrameTestLog = std::vector<std::string>;

// A gizmo that logs every operation the manager calls ("NAME:operation").
class FrameTestGizmo : public Gizmo {
 public:
  FrameTestGizmo(FrameTestLog* log, const char* name) : log_(log) { SetName(name); }

  int result = 0;       // of the press, release and drag operations
  int enterResult = 0;  // of OnMouseEnter
  std::string accepts;  // the payload it takes
  // Set as the drag's payload when a drag starts on it.
  std::string payload;
  Surface* payloadSurface = nullptr;
  struct Drop {
    std::string name;
    int32_t a, b;
  };
  std::vector<Drop> drops;
  int updates = 0;

  int OnMouseDown() override { return Record("down", result); }
  int OnMouseUp() override { return Record("up", result); }
  int OnMouseEnter() override { return Record("enter", enterResult); }
  int OnMouseLeave() override { return Record("leave", 0); }
  int OnClicked() override { return Record("double", 0); }
  int OnMouseDrag() override { return Record("drag", result); }
  void OnDragStart() override {
    Record("dragstart", 0);
    if (!payload.empty()) Manager()->SetDrag(payload.c_str(), 7, 9, payloadSurface);
  }
  int OnThirdPress() override { return Record("third", result); }
  int OnThirdRelease() override { return Record("thirdup", result); }
  int OnScrollUp() override { return Record("wheelup", 0); }
  int OnScrollDown() override { return Record("wheeldown", 0); }
  bool OnKeys(int, const uint16_t*) override { return Record("keys", 0) == 0; }
  bool AcceptsDrop(const char* name) override { return !accepts.empty() && accepts == name; }
  bool OnDrop(const char* name, int32_t a, int32_t b) override {
    drops.push_back({name, a, b});
    Record("drop", 0);
    return true;
  }
  void Update() override {
    ++updates;
    Gizmo::Update();
  }

 private:
  int Record(const char* what, int value) {
    if (log_ != nullptr) log_->push_back(Name() + ":" + what);
    return value;
  }
  FrameTestLog* log_;
};

// The application's manager: its key hook logs too.
class FrameTestManager : public TestScreenManager {
 public:
  explicit FrameTestManager(FrameTestLog* log) : log_(log) {}
  void OnKeys(int count, const uint16_t*, uint32_t) override {
    if (count > 0) log_->push_back("APP:keys");
  }

 private:
  FrameTestLog* log_;
};

// A layer that counts its draws.
class FrameTestLayer : public Layer {
 public:
  int draws = 0;
  void Draw() override {
    ++draws;
    Layer::Draw();
  }
};

struct FrameTestFill {
  float left, top, right, bottom;
  uint32_t colour;
};

class ToolkitOneFrame : public ::testing::Test {
 protected:
  explicit ToolkitOneFrame(int width = 800, int height = 600) : fe_(width, height) {}

  void SetUp() override {
    savedExit_ = GetFrontEndExitCode();
    SetFrontEndExitCode(5);
    savedTooltipDelay_ = GetPlayerFile().options.toolTipDelay.Get();
    manager_ = &fe_.MakeManager<FrameTestManager>(&log_);
    manager_->SetSoundObserver([this](const char* sound) { sounds_.push_back(sound); });
    manager_->SetPresentObserver([this] { ++presents_; });
    ScreenFill::SetObserver([this](float l, float t, float r, float b, uint32_t c) { fills_.push_back({l, t, r, b, c}); });
    text2d::SetDrawObserver([this](const char* text, int x, int, View*) {
      texts_.push_back(text);
      textX_.push_back(x);
    });
    set_ = std::make_unique<AttributeSet>(manager_);
    set_->SetSound(AttributeSet::kSoundClick, "Click");
    set_->SetSound(AttributeSet::kSoundRelease, "Release");
    set_->SetSound(AttributeSet::kSoundFocus, "Focus");
    set_->SetSound(AttributeSet::kSoundDrag, "Drag");
    layer_ = AddLayer("MAIN");
    page_ = AddPage(layer_, "PAGE");
    manager_->ActivatePage(page_, false, false);
  }
  void TearDown() override {
    ScreenFill::SetObserver(nullptr);
    text2d::SetDrawObserver(nullptr);
    GetPlayerFile().options.toolTipDelay.Set(savedTooltipDelay_);
    SetFrontEndExitCode(savedExit_);
  }

  FrameTestLayer* AddLayer(const char* name) {
    auto* layer = new FrameTestLayer;
    layer->SetName(name);
    layer->SetRect(0, 599, 0, 799);
    manager_->AddLayer(layer);
    return layer;
  }
  Page* AddPage(Layer* layer, const char* name) {
    auto* page = new Page;
    page->SetName(name);
    page->SetRect(0, 599, 0, 799);
    layer->AddPage(page);
    return page;
  }
  // A gizmo of the page (or of the layer itself) at top, bottom, left, right.
  FrameTestGizmo* AddGizmo(const char* name, int top, int bottom, int left, int right, bool layerOwn = false) {
    auto* gizmo = new FrameTestGizmo(&log_, name);
    gizmo->SetRect(top, bottom, left, right);
    gizmo->SetAttributeSet(set_.get());
    if (layerOwn) {
      manager_->AddLayerGizmo(gizmo, layer_);
    } else {
      manager_->AddPageGizmo(gizmo, layer_, page_);
    }
    return gizmo;
  }
  // A font of word glyphs, made the system and current font.
  void UseWordFont(const char* name = "Words") {
    fe_.Put(std::string(name) + ".TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
    ASSERT_TRUE(manager_->AddFont(name));
    manager_->SetSystemFont(name);
    manager_->SetCurrentFont(name);
  }
  void Picture(const std::string& name, uint32_t width, uint32_t height) {
    fe_.Put(name, WriteTga(ArgbPicture(width, height, 0xFF336699), 32, false));
  }
  std::string Hovered() const {
    const Gizmo* g = manager_->GetHoveredGizmo();
    return g != nullptr ? g->Name() : "(none)";
  }
  bool Saw(const std::string& text) const { return std::find(texts_.begin(), texts_.end(), text) != texts_.end(); }

  HeadlessFrontEnd fe_;
  FrameTestManager* manager_ = nullptr;
  std::unique_ptr<AttributeSet> set_;
  FrameTestLayer* layer_ = nullptr;
  Page* page_ = nullptr;
  FrameTestLog log_;
  std::vector<std::string> sounds_;
  std::vector<FrameTestFill> fills_;
  std::vector<std::string> texts_;
  std::vector<int> textX_;  // the left pixel of each text
  int presents_ = 0;
  int savedExit_ = 0;
  float savedTooltipDelay_ = 0.0f;
};

class ToolkitOneFrameLargeScreen : public ToolkitOneFrame {
 protected:
  ToolkitOneFrameLargeScreen() : ToolkitOneFrame(1024, 768) {}
};


TEST_F(ToolkitOneFrame, TheGizmoUnderThePointer) {
  AddGizmo("A", 10, 40, 10, 100);
  FrameTestGizmo* b = AddGizmo("B", 10, 40, 50, 150);  // added later, over A's right part
  auto* child = new FrameTestGizmo(&log_, "CHILD");
  child->SetRect(10, 40, 10, 30);
  manager_->FindGizmo("A")->AddChild(child, false);
  AddGizmo("UNDER", 100, 140, 50, 150);
  AddGizmo("OWN", 100, 140, 50, 150, true);  // the layer's own gizmo hides the page's
  struct Case {
    int x, y;
    const char* hovered;
  };
  for (const Case& c : {Case{60, 20, "B"}, Case{20, 20, "A"}, Case{70, 120, "OWN"}, Case{400, 400, "(none)"}}) {
    fe_.MouseMove(c.x, c.y);
    fe_.Step();
    EXPECT_EQ(Hovered(), c.hovered) << c.x << "," << c.y;
  }
  // A held button keeps the gizmo it went down on while the pointer leaves it.
  fe_.MousePress(120, 20);
  fe_.Step();
  EXPECT_EQ(Hovered(), "B");
  fe_.MouseMove(400, 400);
  fe_.Step();
  EXPECT_EQ(manager_->GetMouseEvent(), ScreenManager::kEventHeld);
  EXPECT_EQ(manager_->GetHoveredGizmo(), b);
  fe_.MouseRelease(400, 400);
  fe_.Step();
  fe_.MouseMove(400, 400);
  fe_.Step();
  EXPECT_EQ(Hovered(), "(none)");
}

// Enter, press and release over a button: each operation that returns 0 plays its sound
// once; one that returns -1 plays none.
TEST_F(ToolkitOneFrame, SoundsFollowTheOperationsResults) {
  struct Case {
    int result, enterResult;
    std::vector<std::string> sounds;
  };
  for (const Case& c : {Case{0, 0, {"Focus", "Click", "Release"}}, Case{-1, 0, {"Focus"}},
                        Case{0, -1, {"Click", "Release"}}, Case{-1, -1, {}}}) {
    fe_.SetFrameTime(0.3);  // the cases' presses are no double press
    FrameTestGizmo* button = AddGizmo("BUTTON", 100, 140, 100, 200);
    button->result = c.result;
    button->enterResult = c.enterResult;
    sounds_.clear();
    log_.clear();
    fe_.MouseMove(150, 120);
    fe_.Step();
    fe_.MousePress(150, 120);
    fe_.Step();
    fe_.MouseRelease(150, 120);
    fe_.Step();
    EXPECT_EQ(sounds_, c.sounds) << c.result << " " << c.enterResult;
    EXPECT_EQ(log_, (FrameTestLog{"BUTTON:enter", "BUTTON:down", "BUTTON:up"}));
    // Hidden, this case's button is hit no more; the next case's takes its place.
    button->SetVisible(false);
    fe_.MouseMove(600, 500);
    fe_.Step();
  }
}

TEST_F(ToolkitOneFrame, TheRightButtonDispatchesNothingAndADoublePressClicks) {
  AddGizmo("BUTTON", 100, 140, 100, 200);
  fe_.MouseMove(150, 120);
  fe_.Step();
  log_.clear();
  sounds_.clear();
  fe_.MousePress(150, 120, MouseState::kRightButton);
  fe_.Step();
  fe_.MouseRelease(150, 120, MouseState::kRightButton);
  fe_.Step();
  EXPECT_TRUE(log_.empty());
  EXPECT_TRUE(sounds_.empty());

  fe_.SetFrameTime(0.1);
  for (int i = 0; i < 2; ++i) {
    fe_.MousePress(150, 120);
    fe_.Step();
    fe_.MouseRelease(150, 120);
    fe_.Step();
  }
  EXPECT_EQ(log_, (FrameTestLog{"BUTTON:down", "BUTTON:up", "BUTTON:down", "BUTTON:double", "BUTTON:up"}));
  fe_.MouseWheel(150, 120, 1);
  fe_.Step();
  fe_.MouseWheel(150, 120, -1);
  fe_.Step();
  EXPECT_EQ(log_.back(), "BUTTON:wheeldown");
  EXPECT_EQ(log_[log_.size() - 2], "BUTTON:wheelup");
}

TEST_F(ToolkitOneFrame, DragIconAndDrop) {
  Picture("payload.tga", 32, 16);
  fe_.Put(ScreenManager::kNoDropIcon, WriteBmp(ArgbPicture(24, 24, 0xFFFF0000), 24));
  FrameTestGizmo* source = AddGizmo("SOURCE", 100, 140, 100, 200);
  FrameTestGizmo* target = AddGizmo("TARGET", 300, 340, 100, 200);
  AddGizmo("OTHER", 300, 340, 400, 500);
  source->payload = "CAR";
  source->payloadSurface = manager_->LoadSurface("payload.tga", true, true, false);
  ASSERT_NE(source->payloadSurface, nullptr);
  target->accepts = "CAR";
  fe_.SetFrameTime(0.125);

  fe_.MousePress(150, 120);
  fe_.Step();
  fe_.MouseMove(150, 320);  // held over the target
  fe_.Step();
  EXPECT_EQ(manager_->GetDragName(), "CAR");
  EXPECT_EQ(manager_->GetDrawnDragIcon(), nullptr);  // 0.125 s
  fe_.Step();
  EXPECT_FLOAT_EQ(manager_->GetDragTime(), 0.25f);
  EXPECT_EQ(manager_->GetDrawnDragIcon(), source->payloadSurface);
  fe_.MouseMove(450, 320);
  fe_.Step();
  ASSERT_NE(manager_->GetDrawnDragIcon(), nullptr);
  EXPECT_EQ(manager_->GetDrawnDragIcon()->Name(), ScreenManager::kNoDropIcon);
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "SOURCE:dragstart"), 1);

  fe_.MouseRelease(150, 320);
  fe_.Step();
  ASSERT_EQ(target->drops.size(), 1u);
  EXPECT_EQ(target->drops[0].name, "CAR");
  EXPECT_EQ(target->drops[0].a, 7);
  EXPECT_EQ(target->drops[0].b, 9);
  EXPECT_EQ(manager_->GetDragName(), "");
  EXPECT_EQ(manager_->GetDragTime(), 0.0f);
  EXPECT_EQ(manager_->GetDrawnDragIcon(), nullptr);
}

TEST_F(ToolkitOneFrame, KeysReachTheTextInputGizmoThenTheTargetsThenTheApplication) {
  FrameTestGizmo* input = AddGizmo("INPUT", 10, 40, 10, 100);
  FrameTestGizmo* back = AddGizmo("BACK", 200, 240, 300, 400);
  manager_->SetTextInputGizmo(input);
  ASSERT_TRUE(fe_.PressKey(30));
  fe_.Step();
  EXPECT_EQ(log_, (FrameTestLog{"INPUT:keys", "APP:keys"}));

  // A page without targets: Escape and Enter press nothing.
  log_.clear();
  ASSERT_TRUE(fe_.PressKey(1));
  fe_.Step();
  ASSERT_TRUE(fe_.PressKey(28));
  fe_.Step();
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "BACK:down"), 0);
  EXPECT_EQ(manager_->GetTextInputGizmo(), input);

  // With an ESCTARGET the key presses and releases it, makes it the text-input gizmo and
  // puts the pointer on its corner; the old text-input gizmo still saw the key first.
  page_->SetEscTarget("BACK");
  log_.clear();
  ASSERT_TRUE(fe_.PressKey(1));
  fe_.Step();
  EXPECT_EQ(log_, (FrameTestLog{"INPUT:keys", "BACK:down", "BACK:up", "APP:keys"}));
  EXPECT_EQ(manager_->GetTextInputGizmo(), back);
  int x = 0, y = 0;
  manager_->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 300);
  EXPECT_EQ(y, 200);
}

TEST_F(ToolkitOneFrame, FrameRateReadOutAndTheRunningFrame) {
  UseWordFont();
  fe_.SetFrameTime(0.05);
  ASSERT_TRUE(fe_.PressKey(33, {HeadlessFrontEnd::kScanLeftCtrl}));
  fe_.Step(10);
  EXPECT_TRUE(manager_->IsFrameRateShown());
  EXPECT_EQ(manager_->GetFrameRate(), 20);
  fe_.Step();
  EXPECT_TRUE(Saw("20"));
  ASSERT_TRUE(fe_.PressKey(33, {HeadlessFrontEnd::kScanLeftCtrl}));
  fe_.Step();
  EXPECT_FALSE(manager_->IsFrameRateShown());
  EXPECT_EQ(manager_->GetFrameRate(), 0);
  EXPECT_EQ(manager_->GetFramesCounted(), 0u);

  // The registered gizmos are updated only while the pass runs (exit code 5).
  auto* registered = new FrameTestGizmo(&log_, "REG");
  manager_->RegisterGizmo(registered, "REG");
  SetFrontEndExitCode(0);
  fe_.Step();
  EXPECT_EQ(registered->updates, 0);
  SetFrontEndExitCode(5);
  fe_.Step();
  EXPECT_EQ(registered->updates, 1);
  EXPECT_EQ(GetFrontEndInputMode(), 2);
}

TEST_F(ToolkitOneFrame, InformationBoxesRunDownAndStayOnTheScreen) {
  UseWordFont();
  fe_.SetFrameTime(0.5);
  manager_->AddInfoBox("ONE");
  manager_->AddInfoBox("one");
  manager_->AddInfoBox("TWO");
  EXPECT_STREQ(manager_->GetInfoBoxText(1), "TWO");
  EXPECT_STREQ(manager_->GetInfoBoxText(2), "");
  fe_.Step();
  const ScreenManager::OverlayRect box = manager_->GetInfoBoxRect();
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.top, 2);
  EXPECT_TRUE(Saw("ONE"));
  EXPECT_TRUE(Saw("TWO"));
  // The frame's colour and the inner area's.
  EXPECT_TRUE(std::any_of(fills_.begin(), fills_.end(), [](const FrameTestFill& f) { return f.colour == 0xAAFF4444u; }));
  EXPECT_TRUE(std::any_of(fills_.begin(), fills_.end(), [](const FrameTestFill& f) { return f.colour == 0x222222u; }));
  fe_.Step(4);  // 2.5 s in all
  EXPECT_STREQ(manager_->GetInfoBoxText(0), "");
  EXPECT_EQ(manager_->GetInfoBoxRect().right, 0);

  // A text wider than the screen: the box is moved left to keep its frame on the screen.
  manager_->AddInfoBox(std::string(200, 'W').c_str());
  fe_.Step();
  EXPECT_EQ(manager_->GetInfoBoxRect().right, 794);
  EXPECT_LT(manager_->GetInfoBoxRect().left, 2);
}

TEST_F(ToolkitOneFrame, TheTooltipGrowsAfterTheDelayAndStaysOnTheScreen) {
  UseWordFont();
  GetPlayerFile().options.toolTipDelay.Set(1.0f);
  fe_.SetFrameTime(0.125);
  FrameTestGizmo* middle = AddGizmo("MIDDLE", 200, 240, 300, 400);
  middle->SetTooltip(1, "FAST");
  middle->SetTooltip(2, "LAP");
  middle->SetTooltipFont("Words");
  fe_.MouseMove(350, 220);
  fe_.Step();  // hovered: 0 s
  std::vector<float> growth;
  for (int i = 0; i < 9; ++i) {
    fe_.Step();
    growth.push_back(manager_->GetTooltipGrowth());
  }
  // 0.125 s a frame: nothing before 0.75 s, 0.25 at 0.875 s, full from 1.0 s on.
  EXPECT_EQ(growth, (std::vector<float>{0, 0, 0, 0, 0, 0, 0.25f, 1.0f, 1.0f}));
  EXPECT_EQ(manager_->GetTooltipBuilds(), 1);
  ScreenManager::OverlayRect box = manager_->GetTooltipRect();
  EXPECT_EQ(box.top, 243);  // 3 below the gizmo
  EXPECT_GT(box.right - box.left, 0);
  EXPECT_NEAR((box.left + box.right) / 2.0, 350, 1.0);
  EXPECT_TRUE(Saw("FAST"));
  EXPECT_TRUE(Saw("LAP"));

  // Off in the profile: none.
  GetPlayerFile().options.toolTipDelay.Set(0.0f);
  fe_.Step();
  EXPECT_EQ(manager_->GetTooltipGrowth(), 0.0f);
  GetPlayerFile().options.toolTipDelay.Set(1.0f);

  // At the bottom right: above the gizmo and inside the screen.
  FrameTestGizmo* corner = AddGizmo("CORNER", 570, 590, 760, 799);
  corner->SetTooltip(1, "A LONGER TOOLTIP");
  corner->SetTooltipFont("Words");
  fe_.MouseMove(795, 580);
  fe_.Step(10);
  EXPECT_EQ(manager_->GetTooltipBuilds(), 2);
  box = manager_->GetTooltipRect();
  EXPECT_NEAR(box.bottom, 567, 1);
  EXPECT_LE(box.right, 800);
  EXPECT_GE(box.left, 0);
}

// The message box without its picture grows over 0.45 s of the message clock, presenting at
// every step; the grey halfway is 131.
TEST_F(ToolkitOneFrame, AMessageWithoutItsPictureGrowsABox) {
  std::vector<double> times = {0.0, 0.0, 0.225, 0.45};
  size_t next = 0;
  manager_->SetMessageClock([&] { return times[std::min(next++, times.size() - 1)]; });
  manager_->ShowMessage("", true);
  EXPECT_EQ(presents_, 0);
  // A message asked for while one is drawn is ignored.
  manager_->SetPresentObserver([this] {
    ++presents_;
    manager_->ShowMessage("again", true);
  });
  manager_->ShowMessage("Saving", true);
  EXPECT_EQ(presents_, 3);
  std::vector<uint32_t> greys;
  for (const FrameTestFill& f : fills_) greys.push_back(f.colour);
  EXPECT_EQ(greys, (std::vector<uint32_t>{0xFFFFFF, 0x838383, 0x080808}));
  EXPECT_FALSE(manager_->IsBusy());
}

// The message on its picture: one present, the text centred at (0.52, 0.5) of the screen in
// the message font (wider here than the current font).
TEST_F(ToolkitOneFrame, AMessageOnItsPictureIsOneFrame) {
  Picture(ScreenManager::kMessagePicture, 256, 128);
  fe_.Put(std::string(ScreenManager::kMessageFont) + ".TGA", WriteTga(PaintBitmapFont(WordFontSheet(3)), 32, false));
  ASSERT_TRUE(manager_->AddFont(ScreenManager::kMessageFont));
  UseWordFont();
  manager_->ShowMessage("SAVING", true);
  EXPECT_EQ(presents_, 1);
  EXPECT_TRUE(fills_.empty());
  ASSERT_EQ(texts_, (std::vector<std::string>{"SAVING"}));
  int width = 0;
  ScreenItem::MeasureText("SAVING", manager_->FindFont(ScreenManager::kMessageFont)->fontName.c_str(), 1.0f, 1.0f,
                          &width, nullptr);
  EXPECT_NEAR(textX_[0], 0.52 * 800 - width / 2.0, 1.5);
}

TEST_F(ToolkitOneFrame, DrawShowsTheLayersThatCanBeSeen) {
  Picture("full.tga", 800, 600);
  Picture("small.tga", 200, 100);
  page_->SetSurface(manager_->LoadSurface("full.tga", true, true, false), false);
  FrameTestLayer* second = AddLayer("SECOND");
  Page* full = AddPage(second, "FULL");
  full->SetSurface(manager_->LoadSurface("full.tga", true, true, false), false);
  FrameTestLayer* top = AddLayer("TOP");
  Page* small = AddPage(top, "SMALL");
  small->SetRect(100, 200, 100, 300);
  small->SetSurface(manager_->LoadSurface("small.tga", true, true, false), false);
  manager_->ActivatePage(full, false, false);
  manager_->ActivatePage(small, false, false);
  fe_.Step();
  EXPECT_EQ(fe_.LastDrawResult(), 0);
  EXPECT_EQ(layer_->draws, 0);  // under a full page
  EXPECT_EQ(second->draws, 1);
  EXPECT_EQ(top->draws, 1);
  EXPECT_EQ(presents_, 1);

  // A page without a picture fills the screen with colour 16 instead.
  FrameTestLayer* bare = AddLayer("BARE");
  manager_->ActivatePage(AddPage(bare, "NOPICTURE"), false, false);
  fills_.clear();
  fe_.Step();
  EXPECT_EQ(bare->draws, 0);
  ASSERT_EQ(fills_.size(), 1u);
  EXPECT_EQ(fills_[0].colour, 16u);
  EXPECT_EQ(fills_[0].right, 800.0f);

  // A pass that is not drawing (exit code 1): -1 and nothing drawn or presented.
  SetFrontEndExitCode(1);
  presents_ = 0;
  fills_.clear();
  EXPECT_EQ(manager_->Draw(true), -1);
  EXPECT_EQ(presents_, 0);
  EXPECT_TRUE(fills_.empty());
  SetFrontEndExitCode(5);
}

TEST_F(ToolkitOneFrame, WithoutACurrentPageDrawSaysSo) {
  fe_.DestroyManager();
  FrameTestManager& empty = fe_.MakeManager<FrameTestManager>(&log_);
  fe_.Put("Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
  ASSERT_TRUE(empty.AddFont("Words"));
  empty.SetSystemFont("Words");
  empty.SetPresentObserver([this] { ++presents_; });
  EXPECT_EQ(empty.Draw(true), -1);
  ASSERT_EQ(fills_.size(), 1u);
  EXPECT_EQ(fills_[0].colour, ScreenManager::kNoPageColour);
  EXPECT_TRUE(Saw(ScreenManager::kNoPageText));
  EXPECT_EQ(presents_, 1);
}

// A timed message of 2 s is shown (without redrawing) on every frame until its time is out;
// then the frame presents by itself again.
TEST_F(ToolkitOneFrame, ATimedMessageIsShownEveryFrameUntilItsTimeRunsOut) {
  double now = 0.0;
  manager_->SetMessageClock([&] { return now += 0.25; });
  manager_->SetTimedMessage("Saved", 2.0f);
  fe_.SetFrameTime(0.5);
  std::vector<int> perFrame;
  for (int i = 0; i < 5; ++i) {
    presents_ = 0;
    fe_.Step();
    perFrame.push_back(presents_);
  }
  // Two box steps (0 and 0.5 s) for each of the four message frames, then one present.
  EXPECT_EQ(perFrame, (std::vector<int>{2, 2, 2, 2, 1}));
}

TEST_F(ToolkitOneFrameLargeScreen, AClickLandsOnTheGizmoDrawnUnderThePointer) {
  AddGizmo("CENTRE", 290, 310, 390, 410);
  GetHWInput().GetMouse().OnMessage(512, 384, MouseState::kMove, 0);
  GetHWInput().GetMouse().OnMessage(512, 384, MouseState::kLeftButton, 1);
  fe_.Step();
  int x = 0, y = 0;
  manager_->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
  EXPECT_EQ(log_, (FrameTestLog{"CENTRE:down"}));
}

// A click whose press and release both come between two frames (a long frame, such as the
// first drawing of a page fading in) is taken: a press on the gizmo where it was made, then a
// release at the next frame. A press the frame's messages did not deliver is not taken later.
TEST_F(ToolkitOneFrame, AClickBetweenTwoFramesIsTakenWhereItWasMade) {
  Page* second = AddPage(layer_, "SECOND");
  auto* next = new FrameTestGizmo(&log_, "ON SECOND");
  next->SetRect(100, 140, 100, 200);
  manager_->AddPageGizmo(next, layer_, second);
  fe_.MouseMove(600, 500);
  fe_.Step();
  log_.clear();

  // The page changes with its fade; the next click is over before the next frame, and the
  // pointer has moved on by then.
  ASSERT_EQ(manager_->GoToPage("SECOND", true), 1);
  fe_.MousePress(150, 120);
  fe_.MouseRelease(150, 120);
  fe_.MouseMove(600, 500);
  fe_.Step();
  EXPECT_EQ(manager_->GetMouseEvent(), ScreenManager::kEventPress);
  fe_.Step();
  EXPECT_EQ(manager_->GetMouseEvent(), ScreenManager::kEventRelease);
  EXPECT_EQ(log_, (FrameTestLog{"ON SECOND:down", "ON SECOND:up"}));

  // A press dropped with its frame's messages is not taken by a later frame.
  log_.clear();
  fe_.MousePress(150, 120);
  fe_.MouseRelease(150, 120);
  GetHWInput().GetMouse().BeginMessages();
  fe_.Step(2);
  EXPECT_EQ(log_, (FrameTestLog{}));
}

// The tooltip's item takes the gizmos' default background from the options folder's archive.
TEST(ToolkitTooltipPicture, TheDemoArchiveHoldsTheTooltipBackground) {
  ToolkitFixture f;
  ScreenItem item;
  const std::string archive = std::string(VORTREK_DEMO_DIR) + "/Options/Options.mas";
  ASSERT_EQ(item.CreateTextItemRelative("", Gizmo::kTooltipBackground, Gizmo::kTooltipMap, 0.0f, 0.0f, 0, 0.1f, 0.1f,
                                        0, archive.c_str()),
            0);
  ASSERT_NE(item.GetImage(), nullptr);
  EXPECT_EQ(item.GetImage()->bitmap.Width(), 64);
  EXPECT_EQ(item.GetImage()->bitmap.Height(), 32);
}
