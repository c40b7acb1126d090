// The movie animation, the three-coloured border and the 3D object gizmo drawn on the
// OpenGL back end at 1024 x 768 and compared with golden images: the animation on frame 5
// of a movie written as the generator writes the demo's intro, the border with a title in
// its gap, and a lit cube scene drawn through the gizmo's view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/movie/movie.h"
#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/gfx/overlay/tests/golden_frame.h"
#include "engine/gfx/texture/texture_device.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/attribute_set.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/movie_gizmo.h"
#include "frontend/toolkit/scene_gizmo.h"
#include "frontend/toolkit/tests/scene_gizmo_fixture.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "frontend/toolkit/text_label.h"
#include "frontend/toolkit/three_colored_border.h"
#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/movie/movie_decoder.h"
#include "shell/config.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/demo_movie.h"

namespace {

const char* const kGolden = "frontend/toolkit/tests/golden";

// A manager with one page "PAGE" on a layer of its own; gizmos are added to the page.
struct GlPage {
  TestScreenManager manager;
  Layer* layer = nullptr;
  Page* page = nullptr;
  GlPage() {
    page = AddFullScreenPage(manager, "PAGE");
    layer = page->GetLayer();
  }
  void Add(Gizmo* gizmo, int top, int left, int width, int height, AttributeSet* set = nullptr) {
    gizmo->SetRect(top, top + height, left, left + width);
    gizmo->SetAttributeSet(set);
    manager.AddPageGizmo(gizmo, layer, page);
    gizmo->FinishLoad();
  }
};

}  // namespace

TEST(MovieGizmosGl, TheAnimationShowsFrameFiveStretchedOverTheGizmo) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  std::string error;
  std::filesystem::create_directories(folder / "Options/Movies");
  ASSERT_TRUE(mov::WriteTestMovie(
      folder / "Options/Movies/Intro.bik", demo_movie::kWidth, demo_movie::kHeight, demo_movie::kFps,
      demo_movie::StripeFrames(demo_movie::kWidth, demo_movie::kHeight, demo_movie::kFrames), &error))
      << error;
  EngineCore::AddSearchPath(folder.Path().c_str());
  const std::string savedAnimDir = GetConfig().GetOptionsAnimDir();
  GetConfig().SetOptionsAnimDir("Options\\Movies\\");
  FakeTickClock clock;
  Movie::SetClock(&clock);
  ThrowingErrorBoxes boxes;
  {
    GlPage p;
    auto* anim = new Generic_BinkAnimation;
    anim->SetCaptionText(1, "Intro.bik");
    p.Add(anim, 200, 300, 256, 128);
    ASSERT_EQ(p.manager.GoToPage("PAGE", false), 1);
    // The first frame opens the movie, the next ones decode frames 0 to 5, one due each.
    for (int frame = 0; frame < 7; ++frame) {
      g.Clear(0xFF202020);
      g.device.BeginScene(1);
      p.layer->Draw();
      g.device.EndScene(1);
      clock.Advance(0.1);  // more than a movie frame
    }
    ASSERT_NE(anim->GetMovie(), nullptr);
    EXPECT_EQ(anim->GetMovie()->CurrentFrame(), 6u);
    const golden::Frame f = g.Frame();
    // Frame 5's stripe covers columns 10 to 17 of 64: about a fifth of the way across.
    const double s = 1.28, across = 257.0 / 64.0;
    EXPECT_EQ(g.Pixel(f, int((300 + 13 * across) * s), int(260 * s)), demo_movie::kStripe);
    EXPECT_EQ(g.Pixel(f, int((300 + 40 * across) * s), int(204 * s)) & 0xFF0000, 0x140000u);
    golden::ExpectMatches(kGolden, "movie_animation_frame5", f);
  }
  Movie::SetClock(nullptr);
  GetConfig().SetOptionsAnimDir(savedAnimDir.c_str());
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

TEST(MovieGizmosGl, TheBorderLeavesItsTitleGapOpen) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  PutFile(folder, "Small.TGA", WriteTga(PaintRasterBitmapFont(14), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    GlPage p;
    ASSERT_TRUE(p.manager.AddFont("Small"));
    AttributeSet textSet(&p.manager);
    textSet.SetFont(1, "Small");
    auto* border = new Generic_ThreeColoredBorder(0x7C7C7C, 0x323232, 0x0C0C0C);
    border->Positions().Append(30, 0);
    border->Positions().Append(150, 0);
    p.Add(border, 100, 100, 600, 400);
    auto* title = new TextLabel(TextLabel::kCentre, -1);
    title->SetText("Settings");
    p.Add(title, 92, 134, 112, 16, &textSet);
    // A smaller one with its gap at the left corner and its positions below the top edge.
    auto* inner = new Generic_ThreeColoredBorder(0xE0E0E0, 0x808080, 0x202020);
    inner->Positions().Append(0, 20);
    inner->Positions().Append(80, 20);
    p.Add(inner, 200, 200, 200, 100);
    ASSERT_EQ(p.manager.GoToPage("PAGE", false), 1);
    g.Clear(0xFF5A6470);
    g.device.BeginScene(1);
    p.layer->Draw();
    g.device.EndScene(1);
    const golden::Frame f = g.Frame();
    // The outer ring at the left edge in colour 1, the right edge's in colour 3; the gap
    // shows the background.
    EXPECT_EQ(g.Pixel(f, 128, 384), 0x7C7C7Cu);
    EXPECT_EQ(g.Pixel(f, 896, 384), 0x0C0C0Cu);
    EXPECT_EQ(g.Pixel(f, 896 - 3, 384), 0x7C7C7Cu) << "the inner ring (virtual 698 covers 893 and 894)";
    EXPECT_EQ(g.Pixel(f, 896 - 1, 384), 0x323232u) << "the middle ring, without a gap";
    EXPECT_EQ(g.Pixel(f, int(220 * 1.28), 128), 0x5A6470u);
    golden::ExpectMatches(kGolden, "border_title_gap", f);
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

// The engine's own device is the one scenes are built and drawn on.
TEST(MovieGizmosGl, TheSceneGizmoDrawsALitCube) {
  GraphicsDevice& device = GraphicsDevice::Global();
  device.SetSystemFactory([] {
    auto system = gpu::CreateGlSystem();
    gltest::PinLoadedLibraries();
    return system;
  });
  ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, 0), 0);
  const bool made =
      EngineCore::BuildAdapterList(0) == 1 && EngineCore::SelectDisplayMode(0, 1024, 768, 7, 60, 1, 0) == 0;
  EXPECT_TRUE(made);
  if (made) {
    TextureDevice::Global().Attach(&device);
    View::SetScreenSize(1024, 768);
    TempFolder folder;
    PutFile(folder, "Cube.mts", scene_gizmo_test::LitCubeMesh(1.0f));
    const std::string text = scene_gizmo_test::LitCubeScene("Cube.mts", 5.0f);
    PutFile(folder, "Cube.scn", std::vector<uint8_t>(text.begin(), text.end()));
    EngineCore::AddSearchPath(folder.Path().c_str());
    {
      GlPage p;
      auto* gizmo = new Generic_3DObjectGizmo;
      gizmo->SetCaptionText(2, "Cube.scn");
      p.Add(gizmo, 0, 0, 799, 599);
      gizmo->Bind();
      gizmo->OnFrame();
      ASSERT_NE(Generic_3DObjectGizmo::SharedScene(), nullptr) << EngineCore::LastErrorText();
      int box[4] = {};
      gizmo->Draw(&box[0], &box[1], &box[2], &box[3]);
      golden::Frame f;
      ASSERT_EQ(gpu::ReadGlBackBuffer(device.Device(), &f.pixels, &f.width, &f.height), gpu::kOk);
      const auto at = [&](int x, int y) { return f.pixels[size_t(y) * f.width + size_t(x)] & 0xFFFFFF; };
      EXPECT_EQ(at(10, 10), 0x182038u) << "the view's clear colour";
      EXPECT_NE(at(512, 384), 0x182038u) << "the cube in the middle";
      golden::ExpectMatches(kGolden, "scene_gizmo_lit_cube", f);
    }
    Generic_3DObjectGizmo::ResetSharedScene();
    EngineCore::RemoveSearchPath(folder.Path().c_str());
    TextureDevice::Global().Attach(&GraphicsDevice::Global());
  }
  EngineCore::ReleaseAllFonts();
  EngineCore::ReleaseDevice();
  EngineCore::Shutdown();
  device.SetSystemFactory(nullptr);  // the recording system again
}
