// The movie kinds on the headless front end, over movies written as the generator writes the
// demo's intro and timed by the front end's fake clock: the looping animation with and
// without its pause, reopening on a new caption, a missing movie; the movie button's presses
// and its end; the movie-frame gizmo's frame range. Then the three-coloured border's rings
// read back from the screen, the factory rows that make these kinds, and the demo's OPTIONS
// page with its border and looping intro.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/gfx/movie/movie.h"
#include "engine/gfx/texture/overlay_image.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/texture/texture_device.h"
#include "frontend/screens/app_screen_manager.h"
#include "frontend/screens/run_front_end.h"
#include "frontend/toolkit/gizmo_factory.h"
#include "frontend/toolkit/movie_gizmo.h"
#include "frontend/toolkit/scene_gizmo.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/tests/widget_fixture.h"
#include "frontend/toolkit/three_colored_border.h"
#include "platform/movie/movie_decoder.h"
#include "shell/config.h"
#include "tests/harness/headless_front_end.h"
#include "tools/lib/demo_front_end.h"
#include "tools/lib/demo_movie.h"

namespace {

constexpr int kMovieWidth = demo_movie::kWidth, kMovieHeight = demo_movie::kHeight;
constexpr int kMovieFrames = demo_movie::kFrames;
// Every frame is due at this frame time (a movie frame takes 1 / 12 s), and pauses of
// whole eighths count down exactly.
constexpr double kMovieFrameTime = 0.125;

uint32_t TexelAt(Texture& texture, int x, int y) {
  uint32_t colour = 0;
  EXPECT_EQ(texture.ReadPixel(x, y, &colour), 0);
  return colour & 0xFFFFFF;
}

// A page "MOVIES" on the headless front end, the animation folder at the installation's
// "Options\Movies\" holding "Test.bik" (64 x 32, 24 frames at 12 a second) and "Small.bik"
// (32 x 16), and the movies timed by the front end's clock.
class MovieGizmos : public WidgetFixture {
 protected:
  void SetUp() override {
    NewManager();
    std::filesystem::create_directories(fe_.Folder() / "Options/Movies");
    std::string error;
    ASSERT_TRUE(mov::WriteTestMovie(fe_.Folder() / "Options/Movies/Test.bik", kMovieWidth, kMovieHeight,
                                    demo_movie::kFps, demo_movie::StripeFrames(kMovieWidth, kMovieHeight, kMovieFrames),
                                    &error))
        << error;
    ASSERT_TRUE(mov::WriteTestMovie(fe_.Folder() / "Options/Movies/Small.bik", 32, 16, demo_movie::kFps,
                                    demo_movie::StripeFrames(32, 16, 4), &error))
        << error;
    EngineCore::FlushFileCache();
    GetConfig().SetOptionsAnimDir("Options\\Movies\\");
    Movie::SetClock(&fe_.Clock());
    fe_.SetFrameTime(kMovieFrameTime);
  }
  void TearDown() override {
    fe_.DestroyManager();
    Movie::SetClock(nullptr);
    GetConfig().SetOptionsAnimDir(savedAnimDir_.c_str());
    SetFrontEndExitCode(savedExitCode_);
    WidgetFixture::TearDown();
  }

  // A new manager showing the page "MOVIES" (the old one goes with its gizmos). The page
  // has a background, so the manager's frames draw its gizmos.
  void NewManager() {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    page_ = AddFullScreenPage(*manager_, "MOVIES");
    layer_ = page_->GetLayer();
    page_->SetSurface(manager_->CreateSurface("MOVIESBACK", 16, 16), false);
    ASSERT_EQ(manager_->GoToPage("MOVIES", false), 1);
    SetFrontEndExitCode(kFrontEndExitRunning);
  }
  template <class Kind>
  Kind* Add(int top, int left, int width, int height) {
    auto* gizmo = new Kind;
    gizmo->SetRect(top, top + height, left, left + width);
    manager_->AddPageGizmo(gizmo, layer_, page_);
    gizmo->FinishLoad();
    return gizmo;
  }
  // The texture the gizmo's movie decodes into.
  Texture* Target(Gizmo& gizmo) {
    SurfacePlacement* item = gizmo.FindSurface(kMovieItemName);
    if (item == nullptr) return nullptr;
    Surface* surface = manager_->FindSurface(item->texture.surfaceName.c_str());
    return surface != nullptr && surface->GetImage() != nullptr ? &surface->GetImage()->bitmap : nullptr;
  }

  const std::string savedAnimDir_ = GetConfig().GetOptionsAnimDir();
  const int savedExitCode_ = GetFrontEndExitCode();
  Page* page_ = nullptr;
};

TEST_F(MovieGizmos, TheAnimationDecodesIntoItsItemAndPausesAfterEachPass) {
  struct Case {
    const char* caption2;
    int stillFrames;  // frames the counter stays at 0 after the first pass
  };
  // 2.5 s are 20 frames of 1/8 s; without a pause the next frame comes at once.
  for (const Case& c : {Case{"2.5", 20}, Case{"", 1}, Case{"2.5 seconds", 20}}) {
    SCOPED_TRACE(c.caption2);
    NewManager();
    auto* anim = Add<Generic_BinkAnimation>(100, 100, 127, 63);
    anim->SetCaptionText(1, "Test.bik");
    anim->SetCaptionText(2, c.caption2);
    fe_.Step();  // binds
    ASSERT_NE(anim->GetMovie(), nullptr);
    EXPECT_EQ(anim->OpenResult(), 0);
    SurfacePlacement* item = anim->FindSurface(kMovieItemName);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->movieTarget);
    EXPECT_EQ(item->name, "binkASurf");
    fe_.Step();  // the first frame
    EXPECT_EQ(item->texture.surfaceName, "binkASurf_64_32");
    Texture* target = Target(*anim);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(TexelAt(*target, 3, 5), demo_movie::kStripe) << "frame 0's stripe";
    EXPECT_EQ(anim->GetMovie()->CurrentFrame(), 1u);
    fe_.Step(kMovieFrames - 1);
    EXPECT_EQ(anim->GetMovie()->CurrentFrame(), 0u) << "the pass ended";
    EXPECT_EQ(TexelAt(*target, 2 * 23 + 3, 5), demo_movie::kStripe) << "the last frame";
    int still = 0;
    while (anim->GetMovie()->CurrentFrame() == 0 && still < 100) {
      fe_.Step();
      ++still;
    }
    EXPECT_EQ(still, c.stillFrames);
    EXPECT_EQ(TexelAt(*target, 3, 5), demo_movie::kStripe) << "frame 0 again";
  }
}

TEST_F(MovieGizmos, TheAnimationOpensItsMovieAgainWhenCaptionOneChangesInAnyWay) {
  auto* anim = Add<Generic_BinkAnimation>(100, 100, 127, 63);
  anim->SetCaptionText(1, "Test.bik");
  fe_.Step(6);
  ASSERT_EQ(anim->GetMovie()->CurrentFrame(), 5u);
  // Only the case differs: still a new name, so the movie starts again on the next frame.
  for (const char* name : {"TEST.BIK", "Options\\Movies\\Test.bik"}) {
    SCOPED_TRACE(name);
    anim->SetCaptionText(1, name);
    fe_.Step();
    EXPECT_EQ(anim->LoadedName(), name);
    ASSERT_NE(anim->GetMovie(), nullptr);
    EXPECT_EQ(anim->GetMovie()->CurrentFrame(), 0u) << "opened, nothing decoded yet";
    fe_.Step();
    EXPECT_EQ(anim->GetMovie()->CurrentFrame(), 1u);
  }
  // Another movie takes a texture of its own size.
  anim->SetCaptionText(1, "Small.bik");
  fe_.Step(2);
  EXPECT_EQ(anim->FindSurface(kMovieItemName)->texture.surfaceName, "binkASurf_32_16");
  EXPECT_EQ(anim->GetItemCount(), 1) << "the old item went with the old movie";
}

TEST_F(MovieGizmos, AMovieFoundUnderNeitherNameLeavesTheGizmoBlank) {
  auto* anim = Add<Generic_BinkAnimation>(100, 100, 127, 63);
  anim->SetCaptionText(1, "Test.bik");
  fe_.Step(2);
  anim->SetCaptionText(1, "Missing.bik");
  fe_.Step();
  EXPECT_EQ(anim->GetMovie(), nullptr);
  EXPECT_NE(anim->OpenResult(), 0);
  EXPECT_EQ(anim->FindSurface(kMovieItemName), nullptr);
  EXPECT_EQ(EngineMovies::Count(), 0) << "the old movie was closed";
  int box[4] = {Gizmo::kEmptyBox[0], Gizmo::kEmptyBox[1], Gizmo::kEmptyBox[2], Gizmo::kEmptyBox[3]};
  anim->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_EQ(box[0], Gizmo::kEmptyBox[0]) << "nothing drawn";
  EXPECT_EQ(box[3], Gizmo::kEmptyBox[3]);
}

TEST_F(MovieGizmos, TheButtonPlaysOncePerPressAndAPressWhilePlayingRewindsAndStops) {
  auto* button = Add<Generic_BinkAnimButton>(100, 100, 127, 31);
  AddPageActions(*button, "MOVIES", "MOVIES");
  button->SetCaptionText(1, "Intro");
  button->SetCaptionText(2, "Test.bik");
  EXPECT_EQ(button->LoadMovie(), 0);
  EXPECT_EQ(button->MovieWidth(), kMovieWidth);
  EXPECT_EQ(button->MovieHeight(), kMovieHeight);
  fe_.Step(3);
  EXPECT_FALSE(button->IsPlaying());
  EXPECT_EQ(button->GetMovie()->CurrentFrame(), 0u) << "stopped until pressed";
  // Only the case of CAPTION1 changes: the movie stays as it is.
  Movie* movie = button->GetMovie();
  button->SetCaptionText(1, "INTRO");
  fe_.Step();
  EXPECT_EQ(button->LoadedName(), "Intro");
  EXPECT_EQ(button->GetMovie(), movie);

  fe_.ClearRecordedPages();
  EXPECT_EQ(button->OnMouseDown(), 0);
  EXPECT_EQ(fe_.RecordedPageNames(), std::vector<std::string>{"MOVIES"}) << "the CLICK actions ran";
  EXPECT_TRUE(button->IsPlaying());
  fe_.Step(5);
  EXPECT_EQ(button->GetMovie()->CurrentFrame(), 5u);
  // A press while it plays: rewound and stopped.
  button->OnMouseUp();
  button->OnMouseDown();
  EXPECT_FALSE(button->IsPlaying());
  EXPECT_EQ(button->GetMovie()->CurrentFrame(), 0u);
  fe_.Step(2);
  EXPECT_EQ(button->GetMovie()->CurrentFrame(), 0u);
  // The next press plays it again, to its end, which stops it.
  button->OnMouseUp();
  button->OnMouseDown();
  EXPECT_TRUE(button->IsPlaying());
  fe_.Step(kMovieFrames - 1);
  EXPECT_TRUE(button->IsPlaying());
  fe_.Step();
  EXPECT_FALSE(button->IsPlaying()) << "the movie's end";
  Texture* target = Target(*button);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(TexelAt(*target, 2 * 23 + 3, 5), demo_movie::kStripe) << "the last frame stays";

  button->SetCaptionText(1, "Other");
  button->SetCaptionText(2, "Missing.bik");
  EXPECT_EQ(button->LoadMovie(), 1);
  EXPECT_EQ(button->GetMovie(), nullptr);
  fe_.Step();
  EXPECT_EQ(button->OnActivate(), 0);
}

TEST_F(MovieGizmos, TheMovieFrameGizmoShowsOnlyFramesInsideTheMovie) {
  struct Case {
    int frame;
    bool shown;
  };
  for (const Case& c : {Case{0, false}, Case{kMovieFrames, false}, Case{kMovieFrames + 7, false}, Case{5, true},
                        Case{kMovieFrames - 1, true}, Case{-1, false}}) {
    SCOPED_TRACE(c.frame);
    NewManager();
    auto* gizmo = Add<MovieFrameGizmo>(150, 200, 300, 100);
    gizmo->SetCaptionText(1, "Test.bik");
    gizmo->SetFrame(c.frame);
    fe_.Step();  // opens
    ASSERT_NE(gizmo->GetMovie(), nullptr);
    EXPECT_EQ(gizmo->OpenResult(), 0);
    int box[4] = {};
    gizmo->Draw(&box[0], &box[1], &box[2], &box[3]);
    // top, bottom, left, right: the movie's size from the gizmo's corner, shown or not.
    EXPECT_EQ(box[0], 150);
    EXPECT_EQ(box[1], 150 + kMovieHeight);
    EXPECT_EQ(box[2], 200);
    EXPECT_EQ(box[3], 200 + kMovieWidth);
    EXPECT_EQ(gizmo->GetMovie()->CurrentFrame(), c.shown ? uint32_t(c.frame) : 0u);
    if (c.shown) {
      Texture* target = Target(*gizmo);
      ASSERT_NE(target, nullptr);
      EXPECT_EQ(TexelAt(*target, 2 * c.frame + 3, 5), demo_movie::kStripe);
      EXPECT_NE(TexelAt(*target, 2 * c.frame - 2 < 0 ? 60 : 2 * c.frame - 2, 5), demo_movie::kStripe);
    }
  }
  fe_.DestroyManager();
  EXPECT_EQ(EngineMovies::Count(), 0);
}

TEST_F(MovieGizmos, TheMovieFrameGizmoOpensTheMovieOfANewCaption) {
  auto* gizmo = Add<MovieFrameGizmo>(150, 200, 300, 100);
  gizmo->SetCaptionText(1, "Test.bik");
  gizmo->SetFrame(2);
  fe_.Step(2);
  ASSERT_NE(gizmo->GetMovie(), nullptr);
  gizmo->SetCaptionText(1, "Small.bik");
  fe_.Step();
  ASSERT_NE(gizmo->GetMovie(), nullptr);
  EXPECT_EQ(gizmo->GetMovie()->Width(), 32);
  EXPECT_EQ(EngineMovies::Count(), 1) << "the first movie was closed";
  gizmo->SetCaptionText(1, "Missing.bik");
  fe_.Step();
  EXPECT_EQ(gizmo->GetMovie(), nullptr);
  EXPECT_NE(gizmo->OpenResult(), 0);
  int box[4] = {};
  gizmo->Draw(&box[0], &box[1], &box[2], &box[3]);
  EXPECT_EQ(box[1], box[0]) << "no movie, no size";
}

// The rings filled on the 800 x 600 screen (one screen pixel per virtual pixel), read back.
TEST_F(MovieGizmos, TheBorderFillsThreeRingsAroundItsTitleGap) {
  constexpr uint32_t kBack = 0x102030, kLight = 0x7C7C7C, kMid = 0x323232, kDark = 0x0C0C0C;
  struct Case {
    const char* what;
    int top, bottom, left, right;
    std::vector<std::pair<int, int>> positions;  // relative to the corner
    int result;
    std::vector<std::tuple<int, int, uint32_t>> pixels;
  };
  const Case cases[] = {
      {"no positions", 100, 200, 50, 250, {}, Generic_ThreeColoredBorder::kNoPositions, {{50, 150, kBack}}},
      {"9 pixels high", 100, 109, 50, 250, {{30, 0}, {100, 0}}, Generic_ThreeColoredBorder::kTooSmall,
       {{50, 105, kBack}, {200, 100, kBack}}},
      {"9 pixels wide", 100, 200, 50, 59, {{2, 0}, {5, 0}}, Generic_ThreeColoredBorder::kTooSmall, {{50, 150, kBack}}},
      // Left and bottom: light outside, dark inside; top and right the other way round. Left
      // of the gap the top edge takes the dark-edge colours; the gap stays open.
      {"gap on the top edge", 100, 200, 50, 250, {{30, 0}, {100, 0}}, 0,
       {{50, 150, kLight}, {51, 150, kMid}, {52, 150, kDark}, {53, 150, kBack},
        {150, 200, kLight}, {150, 199, kMid}, {150, 198, kDark}, {150, 197, kBack},
        {250, 150, kDark}, {249, 150, kMid}, {248, 150, kLight}, {247, 150, kBack},
        {200, 100, kDark}, {200, 101, kMid}, {200, 102, kLight}, {200, 103, kBack},
        {60, 100, kLight}, {60, 101, kMid}, {60, 102, kDark}, {60, 103, kBack},
        {81, 100, kBack}, {115, 101, kBack}, {149, 102, kBack}, {80, 100, kLight}, {150, 100, kDark}}},
      {"gap at the left corner", 100, 200, 50, 250, {{0, 0}, {60, 0}}, 0,
       {{50, 100, kLight}, {51, 101, kMid}, {52, 102, kDark}, {60, 100, kBack}, {110, 100, kDark}}},
  };
  Texture screen;
  TextureDevice::Global().GetBackBufferTexture(&screen);
  ASSERT_EQ(screen.Width(), 800);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    screen.FillRect(0, 0, 800, 600, kBack);
    Generic_ThreeColoredBorder border(kLight, kMid, kDark);
    border.SetRect(c.top, c.bottom, c.left, c.right);
    for (auto [x, y] : c.positions) border.Positions().Append(uint16_t(x), uint16_t(y));
    std::vector<Generic_ThreeColoredBorder::Edge> edges;
    EXPECT_EQ(border.Edges(&edges), c.result);
    int box[4] = {-7, -7, -7, -7};
    border.Draw(&box[0], &box[1], &box[2], &box[3]);
    if (c.result == 0) {
      EXPECT_EQ((std::vector<int>{box[0], box[1], box[2], box[3]}),
                (std::vector<int>{c.top, c.bottom, c.left, c.right}));
      // With both positions on the top edge every edge is a line.
      for (const auto& e : edges) EXPECT_TRUE(e.x0 == e.x1 || e.y0 == e.y1);
    } else {
      EXPECT_TRUE(edges.empty());
      EXPECT_EQ(box[0], -7);
    }
    for (auto [x, y, colour] : c.pixels) EXPECT_EQ(TexelAt(screen, x, y), colour) << x << "," << y;
  }
}

TEST_F(MovieGizmos, TheFactoryMakesTheMovieSceneAndBorderKinds) {
  struct Case {
    const char* name;
    bool (*is)(Gizmo*);
  };
  const Case cases[] = {
      {"Generic_ThreeColoredBorder", [](Gizmo* g) { return dynamic_cast<Generic_ThreeColoredBorder*>(g) != nullptr; }},
      {"generic_binkanimation", [](Gizmo* g) { return dynamic_cast<Generic_BinkAnimation*>(g) != nullptr; }},
      {"Generic_BinkAnimButton", [](Gizmo* g) { return dynamic_cast<Generic_BinkAnimButton*>(g) != nullptr; }},
      {"GENERIC_3DOBJECTGIZMO", [](Gizmo* g) { return dynamic_cast<Generic_3DObjectGizmo*>(g) != nullptr; }},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Gizmo> made(GizmoFactory::CreateGizmo(nullptr, c.name));
    ASSERT_NE(made, nullptr) << c.name;
    EXPECT_TRUE(c.is(made.get())) << c.name;
  }
  std::unique_ptr<Gizmo> border(GizmoFactory::CreateGeneric(9));
  auto* b = dynamic_cast<Generic_ThreeColoredBorder*>(border.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Colour1(), 0x7C7C7Cu);
  EXPECT_EQ(b->Colour2(), 0x323232u);
  EXPECT_EQ(b->Colour3(), 0x0C0C0Cu);
}

}  // namespace

namespace {

// The demo installation's front end, run pass by pass as the game runs it.
class DemoOptionsMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fe_.DemoCopied());
    fe_.SetFrame([this] { RunFrontEnd(frame_++, false); });
    fe_.Step();
    ASSERT_NE(GetFrontEndManager(), nullptr);
  }
  void TearDown() override {
    if (GetFrontEndManager() != nullptr) {
      fe_.SetFrame([this] { RunFrontEnd(frame_++, true); });
      fe_.Step();
    }
    fe_.SetFrame(nullptr);
  }

  HeadlessFrontEnd fe_{800, 600, HeadlessFrontEnd::Installation::kDemoCopy};
  QuickFrontEndStarts quick_{fe_.Folder().Path() + "/"};
  int frame_ = 0;
};

// What the generator wrote for the OPTIONS page, read by the game's own reader: the border
// with its gap and title, and the intro looping from the animation folder.
TEST_F(DemoOptionsMovie, TheOptionsPageFramesItsWidgetsAndLoopsTheIntro) {
  AppScreenManager& manager = *GetFrontEndManager();
  manager.GoToPage("OPTIONS", false);
  fe_.Step(3);
  auto* border = dynamic_cast<Generic_ThreeColoredBorder*>(manager.FindGizmo("OPTIONS BORDER"));
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->GetPage(), manager.FindPage("OPTIONS"));
  EXPECT_EQ(border->GetPage()->Gizmos().front(), border) << "drawn first, under the widgets";
  EXPECT_EQ(border->GetX0(), demo_front_end::kOptionsBorderX + demo_front_end::kBorderGapLeft);
  EXPECT_EQ(border->GetX1(), demo_front_end::kOptionsBorderX + demo_front_end::kBorderGapRight);
  EXPECT_EQ(border->GetY0(), border->Top());
  EXPECT_EQ(border->GetY1(), border->Top());
  std::vector<Generic_ThreeColoredBorder::Edge> edges;
  EXPECT_EQ(border->Edges(&edges), 0);
  Gizmo* title = manager.FindGizmo("BORDER TITLE");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetCaptionText(1), demo_front_end::kBorderTitle);
  EXPECT_GT(title->Left(), border->GetX0());
  EXPECT_LT(title->Right(), border->GetX1());

  auto* intro = dynamic_cast<Generic_BinkAnimation*>(manager.FindGizmo("INTRO MOVIE"));
  ASSERT_NE(intro, nullptr);
  ASSERT_NE(intro->GetMovie(), nullptr) << "found in the animation folder";
  EXPECT_EQ(intro->GetMovie()->Name(), "OPTIONS\\MOVIES\\INTRO.BIK");
  EXPECT_EQ(intro->GetMovie()->GetFrameCount(), 24u);
  EXPECT_EQ(intro->PauseLength(), 1.0f);
  ASSERT_NE(intro->FindSurface(kMovieItemName), nullptr);
  EXPECT_EQ(intro->FindSurface(kMovieItemName)->texture.surfaceName, "binkASurf_64_32");
}

}  // namespace
