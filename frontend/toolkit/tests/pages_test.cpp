// Layers and pages on the manager: page changes with their fade, leave and enter steps,
// popups, the page history and Back, lookups of pages and gizmos, PAGE_POINTER links, the
// gizmo iterator, binding and shutdown. Each scenario runs on a small description the test
// builds: a NORMAL layer "MAIN" with the pages MAIN MENU, OPTIONS and SOUND, and a MODAL
// layer "POPUP" with the page CONFIRM.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "presentation/render.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/mas_writer.h"

// A gizmo that counts the manager's calls.
class PagesTestGizmo : public Gizmo {
 public:
  void OnApply() override { ++applies; }
  void OnRefresh() override { ++refreshes; }
  void Bind() override { ++binds; }
  int applies = 0;
  int refreshes = 0;
  int binds = 0;
};

struct PagesTestDescription {
  Layer* main = nullptr;
  Layer* popup = nullptr;
  Page* mainMenu = nullptr;
  Page* options = nullptr;
  Page* sound = nullptr;
  Page* confirm = nullptr;
  PagesTestGizmo* mainMenuButton = nullptr;
  PagesTestGizmo* optionsButton = nullptr;
  PagesTestGizmo* confirmButton = nullptr;
  PagesTestGizmo* layerButton = nullptr;
};

namespace {

Page* AddPagesTestPage(ScreenManager& manager, Layer* layer, const char* name) {
  auto* page = new Page;
  page->SetName(name);
  page->SetManager(&manager);
  page->SetRect(0, 599, 0, 799);
  layer->AddPage(page);
  return page;
}

PagesTestGizmo* AddPagesTestGizmo(ScreenManager& manager, Layer* layer, Page* page, const char* name) {
  auto* gizmo = new PagesTestGizmo;
  gizmo->SetName(name);
  gizmo->SetRect(10, 40, 10, 100);
  if (page != nullptr) manager.AddPageGizmo(gizmo, layer, page);
  else manager.AddLayerGizmo(gizmo, layer);
  return gizmo;
}

PagesTestDescription BuildPagesTestDescription(ScreenManager& manager) {
  PagesTestDescription d;
  d.main = new Layer(Layer::kNormal);
  d.main->SetName("MAIN");
  d.main->SetRect(0, 599, 0, 799);
  manager.AddLayer(d.main);
  d.mainMenu = AddPagesTestPage(manager, d.main, "MAIN MENU");
  d.options = AddPagesTestPage(manager, d.main, "OPTIONS");
  d.sound = AddPagesTestPage(manager, d.main, "SOUND");
  d.popup = new Layer(Layer::kModal);
  d.popup->SetName("POPUP");
  d.popup->SetRect(0, 599, 0, 799);
  manager.AddLayer(d.popup);
  d.confirm = AddPagesTestPage(manager, d.popup, "CONFIRM");
  d.mainMenuButton = AddPagesTestGizmo(manager, d.main, d.mainMenu, "START");
  d.optionsButton = AddPagesTestGizmo(manager, d.main, d.options, "VOLUME");
  d.confirmButton = AddPagesTestGizmo(manager, d.popup, d.confirm, "YES");
  d.layerButton = AddPagesTestGizmo(manager, d.main, nullptr, "QUIT");
  return d;
}

}  // namespace

// The fades the renderer is asked for, as (from preset, to preset, seconds).
struct PagesTestFade {
  int from;
  int to;
  float seconds;
  bool operator==(const PagesTestFade& o) const { return from == o.from && to == o.to && seconds == o.seconds; }
};

namespace {

int PagesTestPreset(const uint16_t* ramp) {
  for (int p = 0; p < Render::kPresets; ++p) {
    std::array<uint16_t, Render::kRampEntries> built{};
    Render::BuildGammaRamp(p, built.data());
    if (std::equal(built.begin(), built.end(), ramp)) return p;
  }
  return -1;
}

}  // namespace

class ToolkitPages : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    d_ = BuildPagesTestDescription(*manager_);
    Render::SetGammaFadeSink([this](const uint16_t* from, const uint16_t* to, float seconds, int) {
      fades_.push_back({PagesTestPreset(from), PagesTestPreset(to), seconds});
    });
  }
  void TearDown() override { Render::SetGammaFadeSink(nullptr); }

  std::string Current() const {
    const char* name = manager_->GetCurrentPageName();
    return name != nullptr ? name : "(none)";
  }

  HeadlessFrontEnd fe_;
  TestScreenManager* manager_ = nullptr;
  PagesTestDescription d_;
  std::vector<PagesTestFade> fades_;
};

TEST_F(ToolkitPages, ChangesFadeLeaveAndEnterAndTheRecorderSeesThem) {
  EXPECT_EQ(manager_->GetCurrentPageName(), nullptr);
  EXPECT_EQ(manager_->GetCurrentLayerName(), nullptr);
  EXPECT_EQ(manager_->GoToPage("NOWHERE", true), 0);
  EXPECT_EQ(manager_->GetTopLayer(), nullptr);
  EXPECT_TRUE(fades_.empty());

  EXPECT_EQ(manager_->GoToPage("main menu", true), 1);
  EXPECT_EQ(Current(), "MAIN MENU");
  EXPECT_STREQ(manager_->GetCurrentLayerName(), "MAIN");
  const std::vector<PagesTestFade> normalFade = {{2, 0, 0.1f}, {0, 2, 0.25f}};
  EXPECT_EQ(fades_, normalFade);
  EXPECT_TRUE(manager_->GetTopLayer()->IsDirty());

  // The enter step refreshes the page once; leaving applies the old page's gizmos.
  d_.main->EnterStep();
  d_.main->EnterStep();
  EXPECT_EQ(d_.mainMenuButton->refreshes, 1);
  EXPECT_EQ(d_.layerButton->refreshes, 1);
  EXPECT_EQ(manager_->GoToPage("OPTIONS", true), 1);
  EXPECT_EQ(d_.mainMenuButton->applies, 1);
  EXPECT_EQ(d_.optionsButton->applies, 0);
  EXPECT_EQ(d_.optionsButton->refreshes, 0);  // not before the next update's enter step
  d_.main->EnterStep();
  EXPECT_EQ(d_.optionsButton->refreshes, 1);

  // A MODAL page: no fade.
  fades_.clear();
  EXPECT_EQ(manager_->GoToPage("CONFIRM", true), 1);
  EXPECT_TRUE(fades_.empty());
  EXPECT_STREQ(manager_->GetCurrentLayerName(), "POPUP");

  // A timed message running at the change: no fade, and the message ends.
  manager_->SetTimedMessage("Saved", 2.0f);
  EXPECT_EQ(manager_->GoToPage("SOUND", true), 1);
  EXPECT_TRUE(fades_.empty());
  EXPECT_EQ(manager_->GetTimedMessageTime(), ScreenManager::kNoTimedMessage);

  EXPECT_EQ(fe_.RecordedPageNames(), (std::vector<std::string>{"MAIN MENU", "OPTIONS", "CONFIRM", "SOUND"}));
  EXPECT_EQ(fe_.RecordedPages()[2].layer, "POPUP");
  EXPECT_EQ(fe_.RecordedPages()[3].layerPtr, d_.main);
  // The main layer came back to the top above the popup.
  EXPECT_EQ(manager_->LayerStack(), (std::vector<Layer*>{d_.popup, d_.main}));
}

TEST_F(ToolkitPages, TheTextInputGizmoGoesWhenItsLayerIsNoLongerOnTop) {
  manager_->GoToPage("OPTIONS", false);
  manager_->SetTextInputGizmo(d_.optionsButton);
  manager_->GoToPage("OPTIONS", false);
  EXPECT_EQ(manager_->GetTextInputGizmo(), d_.optionsButton);
  manager_->SetTextInputGizmo(d_.layerButton);  // the layer's own gizmo stays on any page
  manager_->GoToPage("SOUND", false);
  EXPECT_EQ(manager_->GetTextInputGizmo(), d_.layerButton);
  manager_->GoToPage("CONFIRM", false);
  EXPECT_EQ(manager_->GetTextInputGizmo(), nullptr);
}

TEST_F(ToolkitPages, BackReturnsOnePageAtEveryDepthAndPopupsKeepTheHistory) {
  // Back with no history does nothing.
  EXPECT_FALSE(manager_->GoBack());
  EXPECT_EQ(Current(), "(none)");

  manager_->GoToPage("MAIN MENU", true);
  manager_->GoToPage("OPTIONS", true);
  manager_->GoBack();
  EXPECT_EQ(Current(), "MAIN MENU");

  manager_->GoToPage("OPTIONS", true);
  manager_->GoToPage("SOUND", true);
  fades_.clear();
  manager_->GoBack();
  EXPECT_EQ(Current(), "OPTIONS");
  EXPECT_EQ(fades_.size(), 2u);  // Back fades too
  manager_->GoBack();
  EXPECT_EQ(Current(), "MAIN MENU");
  manager_->GoBack();
  EXPECT_EQ(Current(), "MAIN MENU");
  EXPECT_TRUE(manager_->PageHistory().empty());

  // A popup closed by Back returns to the page under it, then Back goes on from there.
  manager_->GoToPage("OPTIONS", true);
  manager_->GoToPage("CONFIRM", true);
  manager_->GoBack();
  EXPECT_EQ(Current(), "OPTIONS");
  manager_->GoBack();
  EXPECT_EQ(Current(), "MAIN MENU");

  // Closed by DropPopups, the popup leaves the history as it was before it opened.
  manager_->GoToPage("OPTIONS", true);
  const std::deque<Page*> before = manager_->PageHistory();
  manager_->GoToPage("CONFIRM", true);
  EXPECT_TRUE(manager_->DropPopups());
  EXPECT_EQ(Current(), "OPTIONS");
  EXPECT_EQ(manager_->PageHistory(), before);
  manager_->GoBack();
  EXPECT_EQ(Current(), "MAIN MENU");
}

TEST_F(ToolkitPages, DropPopupsKeepsTheLastLayerAndTheHistoryKeepsEight) {
  manager_->GoToPage("CONFIRM", false);
  EXPECT_FALSE(manager_->DropPopups());  // the only layer stays
  manager_->GoToPage("MAIN MENU", false);
  EXPECT_FALSE(manager_->DropPopups());  // a NORMAL layer on top stays
  EXPECT_EQ(manager_->LayerStack().size(), 2u);

  for (int i = 0; i < 9; ++i) manager_->GoToPage(i % 2 == 0 ? "OPTIONS" : "SOUND", true);
  // Ten entries were made (CONFIRM, MAIN MENU, then the pages left); the two oldest went.
  Page* o = d_.options;
  Page* s = d_.sound;
  EXPECT_EQ(manager_->PageHistory(), (std::deque<Page*>{o, s, o, s, o, s, o, s}));
}

TEST_F(ToolkitPages, LookupsPointersIteratorAndBinding) {
  // The later of two pages of one name; a registered gizmo before a page gizmo; never a child.
  Page* twin = AddPagesTestPage(*manager_, d_.popup, "options");
  EXPECT_EQ(manager_->FindPage("OPTIONS"), twin);
  auto* registered = new PagesTestGizmo;
  manager_->RegisterGizmo(registered, "volume");
  EXPECT_EQ(registered->Name(), "VOLUME");
  EXPECT_EQ(manager_->FindGizmo("Volume"), registered);
  auto* child = new PagesTestGizmo;
  child->SetName("KNOB");
  d_.optionsButton->AddChild(child, false);
  EXPECT_EQ(manager_->FindGizmo("KNOB"), nullptr);
  EXPECT_EQ(manager_->FindGizmo("YES"), d_.confirmButton);

  // The iterator: registered, then per layer its own gizmos and its pages' in order.
  std::vector<Gizmo*> visited;
  GizmoIterator it(*manager_);
  for (Gizmo* g = it.First(); g != nullptr; g = it.Next()) visited.push_back(g);
  EXPECT_TRUE(it.Done());
  EXPECT_EQ(visited, (std::vector<Gizmo*>{registered, d_.layerButton, d_.mainMenuButton, d_.optionsButton,
                                          d_.confirmButton}));

  // PAGE_POINTER two deep: gizmos added to the first page land on the last.
  Page* a = AddPagesTestPage(*manager_, d_.main, "A");
  Page* b = AddPagesTestPage(*manager_, d_.main, "B");
  a->SetPagePointer("B");
  b->SetPagePointer("SOUND");
  EXPECT_EQ(a->Resolve(), d_.sound);
  PagesTestGizmo* viaPointer = AddPagesTestGizmo(*manager_, d_.main, a, "POINTED");
  EXPECT_EQ(viaPointer->GetPage(), d_.sound);
  EXPECT_EQ(d_.sound->GizmoCount(), 1);
  EXPECT_EQ(a->GizmoCount(), 0);
  manager_->GoToPage("A", false);
  EXPECT_EQ(manager_->GetTopLayer()->ShownPage(), d_.sound);
  // A cycle of two pages stops.
  b->SetPagePointer("A");
  EXPECT_EQ(a->Resolve(), a);
  EXPECT_EQ(b->Resolve(), b);

  // Names: "" for an unnamed page.
  Page* unnamed = AddPagesTestPage(*manager_, d_.main, nullptr);
  manager_->ActivatePage(unnamed, false, false);
  EXPECT_STREQ(manager_->GetCurrentPageName(), "");

  // Binding: every gizmo with its children; -1 for each empty list (the pages A, B, the
  // twin, the unnamed page and the popup's own gizmos).
  EXPECT_EQ(manager_->BindAllGizmos(), -5);
  EXPECT_EQ(d_.optionsButton->binds, 1);
  EXPECT_EQ(child->binds, 1);
  EXPECT_EQ(d_.layerButton->binds, 1);
  EXPECT_EQ(registered->binds, 0);  // not on a layer
}

TEST_F(ToolkitPages, RefreshListAndPageHooks) {
  struct RefreshCounter : PagesTestGizmo {
    bool Refresh() override {
      ++count;
      return true;
    }
    int count = 0;
  } counter;
  manager_->AddToRefreshList(&counter);
  manager_->RefreshRegisteredGizmos();
  EXPECT_EQ(counter.count, 1);
  // A gizmo destroyed while on the list leaves it (the refresh would call a freed gizmo).
  {
    RefreshCounter gone;
    manager_->AddToRefreshList(&gone);
  }
  manager_->RefreshRegisteredGizmos();
  EXPECT_EQ(counter.count, 2);

  manager_->GoToPage("OPTIONS", false);
  manager_->OnPageEnter();
  manager_->OnPageLeave();
  EXPECT_EQ(d_.optionsButton->refreshes, 1);
  EXPECT_EQ(d_.optionsButton->applies, 1);
  EXPECT_EQ(d_.layerButton->refreshes, 0);  // the page's gizmos only
}

// Shutdown and the destructor free every layer, page, gizmo, child, action, surface, sound
// and font (the leak checker sees the rest) and close the archives.
TEST(ToolkitPagesShutdown, FreesEverythingAndClosesTheArchives) {
  HeadlessFrontEnd fe;
  MasWriter mas;
  mas.AddPlain("NOTE.TXT", std::string("x"));
  ASSERT_TRUE(mas.WriteFile(fe.OptionsPath("Extra.mas")));
  fe.Put("Font1.TGA", WriteTga(PaintBitmapFont(WordFontSheet(1)), 32, false));
  fe.Put("bg.tga", WriteTga(ArgbPicture(32, 32, 0xFF102030), 32, false));
  const int archivesBefore = EngineCore::ArchiveCount();
  TestScreenManager& manager = fe.MakeManager<TestScreenManager>();
  ASSERT_TRUE(manager.OpenArchive("Extra.mas"));
  ASSERT_TRUE(manager.AddFont("Font1"));
  PagesTestDescription d = BuildPagesTestDescription(manager);
  d.mainMenu->SetSurface(manager.LoadSurface("bg.tga", false, true, true), true);
  d.optionsButton->AddChild(new PagesTestGizmo, false);
  d.optionsButton->Actions(Gizmo::kClick).push_back(std::make_unique<GizmoAction>());
  d.optionsButton->RebuildSurfaces();
  manager.RegisterGizmo(new PagesTestGizmo, "FREE");
  manager.GoToPage("MAIN MENU", false);
  manager.Shutdown();
  EXPECT_EQ(manager.LayerCount(), 0);
  EXPECT_EQ(manager.GetTopLayer(), nullptr);
  EXPECT_EQ(manager.SurfaceCount(), 0);
  EXPECT_EQ(manager.FontCount(), 0);
  EXPECT_EQ(manager.ArchiveCount(), 0);
  EXPECT_EQ(manager.FindGizmo("FREE"), nullptr);
  EXPECT_EQ(EngineCore::ArchiveCount(), archivesBefore);
}

// A button that runs its lists as the button kinds do: CLICK on the press, RELEASE on the
// release, and records the order of its calls.
class PagesTestButton : public PagesTestGizmo {
 public:
  int OnMouseDown() override {
    calls.push_back("down");
    RunClickActions();
    return 0;
  }
  int OnMouseUp() override {
    calls.push_back(Manager()->GetTextInputGizmo() == this ? "up (text input)" : "up");
    RunReleaseActions();
    return 0;
  }
  std::vector<std::string> calls;
};

namespace {

std::unique_ptr<GizmoAction> PagesTestAction(int32_t type, const char* target = "", const char* gizmo = "") {
  auto action = std::make_unique<GizmoAction>();
  action->type = type;
  action->targetName = target;
  action->gizmoName = gizmo;
  return action;
}

}  // namespace

TEST_F(ToolkitPages, ActionsGoToPagesGoBackDropPopupsQuitAndPress) {
  manager_->GoToPage("MAIN MENU", false);
  auto* button = new PagesTestButton;
  manager_->AddPageGizmo(button, d_.main, d_.mainMenu);
  button->SetName("GO");
  button->AddClickAction(PagesTestAction(GizmoAction::kDoPage, "OPTIONS"));
  button->AddClickAction(PagesTestAction(GizmoAction::kDoPage, "SOUND"));
  button->AddClickAction(PagesTestAction(GizmoAction::kDoPage, "NOWHERE"));  // changes nothing
  button->AddClickAction(PagesTestAction(GizmoAction::kDoLayer, "POPUP"));   // does nothing
  button->AddFocusAction(PagesTestAction(GizmoAction::kExitGame));           // never run here
  EXPECT_EQ(button->RunClickActions(), 0);
  EXPECT_EQ(Current(), "SOUND");
  EXPECT_EQ(manager_->PageHistory(), (std::deque<Page*>{d_.mainMenu, d_.options}));
  EXPECT_EQ(manager_->GetTopLayer(), d_.main);

  // DO_LAST_PAGE goes back one page; DROP_POPUPS closes a popup.
  Gizmo& carrier = *d_.layerButton;
  carrier.AddReleaseAction(PagesTestAction(GizmoAction::kDoLastPage));
  carrier.RunReleaseActions();
  EXPECT_EQ(Current(), "OPTIONS");
  manager_->GoToPage("CONFIRM", true);
  d_.confirmButton->AddClickAction(PagesTestAction(GizmoAction::kDropPopups));
  d_.confirmButton->RunClickActions();
  EXPECT_EQ(Current(), "OPTIONS");

  // SIMULATECLICK presses the named gizmo, makes it the text-input gizmo, releases it (its
  // own RELEASE actions run from its release); an unknown name does nothing.
  auto* target = new PagesTestButton;
  manager_->AddPageGizmo(target, d_.main, d_.options);
  target->SetName("TARGET");
  target->AddReleaseAction(PagesTestAction(GizmoAction::kDoPage, "SOUND"));
  d_.optionsButton->AddClickAction(PagesTestAction(GizmoAction::kSimulateClick, "", "NO SUCH"));
  d_.optionsButton->AddClickAction(PagesTestAction(GizmoAction::kSimulateClick, "", "target"));
  d_.optionsButton->RunClickActions();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"down", "up (text input)"}));
  EXPECT_EQ(Current(), "SOUND");

  // A gizmo that presses itself from its own release runs the list once.
  auto* loop = new PagesTestButton;
  manager_->AddPageGizmo(loop, d_.main, d_.sound);
  loop->SetName("LOOP");
  loop->AddReleaseAction(PagesTestAction(GizmoAction::kSimulateClick, "", "LOOP"));
  loop->OnMouseUp();
  EXPECT_EQ(loop->calls, (std::vector<std::string>{"up", "down", "up (text input)"}));

  // EXIT_GAME: the exit code quits.
  const int savedCode = GetFrontEndExitCode();
  d_.mainMenuButton->AddClickAction(PagesTestAction(GizmoAction::kExitGame));
  d_.mainMenuButton->RunClickActions();
  EXPECT_EQ(GetFrontEndExitCode(), kFrontEndExitQuit);
  SetFrontEndExitCode(savedCode);
}

// A target (the page's Escape or Enter gizmo) is pressed, made the text-input gizmo with the
// pointer on its corner, and released; an empty name, an unknown one or no page does nothing.
TEST_F(ToolkitPages, GoToTargetClicksTheNamedGizmo) {
  auto* target = new PagesTestButton;
  manager_->AddPageGizmo(target, d_.main, d_.options);
  target->SetName("BACK");
  target->SetRect(70, 90, 30, 130);
  EXPECT_FALSE(manager_->GoToTarget("BACK"));  // no current page
  manager_->GoToPage("OPTIONS", false);
  EXPECT_FALSE(manager_->GoToTarget(""));
  EXPECT_FALSE(manager_->GoToTarget("NONE"));
  EXPECT_TRUE(target->calls.empty());
  EXPECT_TRUE(manager_->GoToTarget("back"));
  EXPECT_EQ(target->calls, (std::vector<std::string>{"down", "up (text input)"}));
  int x = 0, y = 0;
  manager_->GetMousePosition(&x, &y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 70);
}
