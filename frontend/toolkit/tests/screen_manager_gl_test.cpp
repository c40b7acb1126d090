// The front end's overlays on the OpenGL back end at 1024 x 768, compared with golden
// images: a page with a fully grown two-line tooltip, two information boxes and the drag
// icon; and the message on its background picture.
#include <gtest/gtest.h>

#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "engine/timer/tests/fake_tick_clock.h"
#include "engine/util/tests/temp_folder.h"
#include "frontend/toolkit/blit.h"
#include "frontend/toolkit/gizmo.h"
#include "frontend/toolkit/gizmo_action.h"
#include "frontend/toolkit/layer.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "player/plrfile.h"
#include "shell/hwinput.h"
#include "shell/vidman.h"
#include "tools/lib/bitmap_font_writer.h"
#include "tools/lib/image_writer.h"

namespace {

// What these tests change of the program's state, put back at the end.
struct OverlayGlGlobals {
  // The member initialisers run before the constructor body, so this and the delay below hold the
  // old values before the body overwrites them.
  int exitCode = GetFrontEndExitCode();
  float tooltipDelay = GetPlayerFile().options.toolTipDelay.Get();
  int range[4];
  FakeTickClock clock;
  OverlayGlGlobals() {
    MouseState& mouse = GetHWInput().GetMouse();
    range[0] = mouse.GetLeft();
    range[1] = mouse.GetTop();
    range[2] = mouse.GetRight();
    range[3] = mouse.GetBottom();
    // The limits are inclusive: 0 to 1023 and 0 to 767 cover the whole 1024 x 768 window.
    mouse.SetRange(0, 0, 1023, 767);
    SetFrontEndExitCode(5);
    GetPlayerFile().options.toolTipDelay.Set(1.0f);
    GetVidMan().SetClock(clock);
  }
  ~OverlayGlGlobals() {
    // A destructor's body runs before its members are destroyed, so the system clock is back in
    // place while the fake one still exists.
    GetVidMan().SetClock(SystemTickClock());
    GetVidMan().AdvanceClock();
    GetHWInput().GetMouse().SetRange(range[0], range[1], range[2], range[3]);
    GetPlayerFile().options.toolTipDelay.Set(tooltipDelay);
    SetFrontEndExitCode(exitCode);
  }
};

}  // namespace

TEST(ToolkitOverlaysGl, TooltipInformationBoxesAndDragIcon) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  PutFile(folder, "Words.TGA", WriteTga(PaintBitmapFont(WordFontSheet(2)), 32, false));
  PutFile(folder, "page.tga", WriteTga(ArgbPicture(800, 600, 0xFF203060), 32, false));
  PutFile(folder, "tip.tga", WriteTga(ArgbPicture(64, 64, 0xFF606060), 32, false));
  PutFile(folder, ScreenManager::kNoDropIcon, WriteBmp(ArgbPicture(24, 24, 0xFFE02020), 24));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  // Built after the fixture, so it saves the values in force once that is up, and destroyed before
  // it. The manager's inner scope ends earlier still, while the fake clock and the search path are
  // in place.
  OverlayGlGlobals globals;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont("Words"));
    manager.SetSystemFont("Words");
    manager.SetCurrentFont("Words");
    auto* layer = new Layer;
    // The order is top, bottom, left, right, with inclusive limits: rows 0 to 599 and columns 0 to
    // 799.
    layer->SetRect(0, 599, 0, 799);
    manager.AddLayer(layer);
    auto* page = new Page;
    page->SetRect(0, 599, 0, 799);
    layer->AddPage(page);
    page->SetSurface(manager.LoadSurface("page.tga", true, true, false), false);
    auto* button = new Gizmo;
    // Rows 250 to 290, columns 300 to 500. The pointer goes to window (512, 345), since 345.6 is
    // cut to a whole number; that is about (400, 269.5) in 800 x 600, inside the button.
    button->SetRect(250, 290, 300, 500);
    button->SetTooltip(1, "FAST LAP");
    button->SetTooltip(2, "PRESS TO START");
    button->SetTooltipFont("Words");
    button->SetTooltipMap("tip.tga");
    button->SetTooltipScale(1.0f, 1.0f);
    manager.AddPageGizmo(button, layer, page);
    manager.ActivatePage(page, false, false);

    // The pointer rests on the button for 1.25 s: the tooltip is fully grown.
    GetHWInput().GetMouse().OnMessage(400 * 1024 / 800, 270 * 768 / 600, MouseState::kMove, 0);
    // Ten steps of 0.125 s pass the 1 s delay set in OverlayGlGlobals. Within a step the fake
    // clock moves first, then the video manager reads it, then the manager updates from the new
    // time.
    for (int i = 0; i < 10; ++i) {
      globals.clock.Advance(0.125);
      GetVidMan().AdvanceClock();
      manager.Update();
    }
    ASSERT_EQ(manager.GetHoveredGizmo(), button);
    manager.AddInfoBox("LAP 3 OF 10");
    manager.AddInfoBox("FUEL LOW");
    // A drag held long enough for its icon; the button takes no payload.
    manager.SetDrag("CAR", 1, 2, manager.LoadSurface(ScreenManager::kNoDropIcon, true, true, false));
    manager.SetDragTime(0.5f);

    g.Clear(0xFF000000);
    g.device.BeginScene(1);
    EXPECT_EQ(manager.Draw(false), 0);
    g.device.EndScene(1);
    EXPECT_EQ(manager.GetTooltipGrowth(), 1.0f);
    ASSERT_NE(manager.GetDrawnDragIcon(), nullptr);

    const golden::Frame f = g.Frame();
    // This point lies outside 800 x 600, so it has the page's colour only if the page is stretched
    // to the window: it maps back to about (703, 547).
    EXPECT_EQ(g.Pixel(f, 900, 700), 0x203060u);  // the page
    // The drag icon: left of the pointer, from its top down.
    EXPECT_EQ(g.Pixel(f, 512 - 10, 345 + 10), 0xE02020u);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "toolkit_overlays", f);
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}

TEST(ToolkitOverlaysGl, TheMessageOnItsPicture) {
  Gl2DFixture g(1024, 768);
  ASSERT_TRUE(g.ok);
  TempFolder folder;
  // AddFont finds a font by its file's name, as with "Words" above, so this name has to agree with
  // kMessageFont.
  PutFile(folder, "2003Euro24.TGA", WriteTga(PaintBitmapFont(WordFontSheet(3)), 32, false));
  PutFile(folder, ScreenManager::kMessagePicture, WriteTga(ArgbPicture(400, 120, 0xFF305030), 32, false));
  EngineCore::AddSearchPath(folder.Path().c_str());
  ThrowingErrorBoxes boxes;
  {
    TestScreenManager manager;
    ASSERT_TRUE(manager.AddFont(ScreenManager::kMessageFont));
    // Zero means success. Destroy below pairs with this while the fixture's device still exists.
    ASSERT_EQ(Blit::Create(), 0);
    int presents = 0;
    manager.SetPresentObserver([&] { ++presents; });
    g.Clear(0xFF000000);
    g.device.BeginScene(1);
    manager.ShowMessage("SAVING REPLAY", true);
    g.device.EndScene(1);
    EXPECT_EQ(presents, 1);
    const golden::Frame f = g.Frame();
    EXPECT_EQ(g.Pixel(f, 320, 330), 0x305030u);  // the picture, centred: (312, 324) to (712, 444)
    // Twelve pixels left of the picture's edge at (1024 - 400) / 2 = 312. Stretched like the page,
    // the picture would be 512 wide and start at 256, covering this point, so black shows it keeps
    // its own size.
    EXPECT_EQ(g.Pixel(f, 300, 330), 0x000000u);
    golden::ExpectMatches("frontend/toolkit/tests/golden", "toolkit_message", f);
    Blit::Destroy();
  }
  EngineCore::RemoveSearchPath(folder.Path().c_str());
}
