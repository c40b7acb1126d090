// Render targets, present and gamma on the OpenGL device: a render texture keeps its
// orientation, multisampled frames are resolved before the gamma pass, the identity ramp
// shows the frame exactly, a fade steps the shown frame and ends on its target, frames
// scale to the window, and a reset makes a new back buffer.
#include <cstring>

#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/window/window.h"

using namespace gpu;
using namespace gltest;

namespace {

intptr_t QuietProc(wnd::WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

// A shown window of the window layer for the length of a test.
class TestWindow {
 public:
  TestWindow(int width, int height) {
    wnd::RegisterWindowClass({"GlPresentTest", QuietProc, wnd::ClassCursor::kNone});
    wnd::WindowParams p;
    p.className = "GlPresentTest";
    p.title = "GL present test";
    p.width = width;
    p.height = height;
    window_ = wnd::CreateWindow(p);
    EXPECT_NE(window_, nullptr) << wnd::LastError();
    if (window_) wnd::ShowWindow(window_, wnd::ShowCommand::kShow);
  }
  ~TestWindow() {
    if (window_) wnd::DestroyWindow(window_);
    wnd::UnregisterWindowClass("GlPresentTest");
  }
  wnd::WindowHandle Handle() const { return window_; }
  void Destroy() {
    wnd::DestroyWindow(window_);
    window_ = nullptr;
  }

 private:
  wnd::WindowHandle window_ = nullptr;
};

// An L: a bar down the left and a foot along the bottom, in the top-left of an 8x8 image.
bool InMark(uint32_t x, uint32_t y) {
  return (x >= 1 && x < 3 && y >= 1 && y < 7) || (x >= 1 && x < 6 && y >= 5 && y < 7);
}

GammaRamp Scaled(double f) {
  GammaRamp r;
  for (int i = 0; i < 256; ++i) r.red[i] = r.green[i] = r.blue[i] = uint16_t(i * 257 * f);
  return r;
}

// Frames the drawer allows to repeat: once two came out alike, a third alike is neither drawn
// nor shown; a texture changed without input drops the dry frame and shows the change with
// the next; a frame nobody allowed is always drawn and shown.
TEST(GlPresentTest, AFrameThatRepeatsTheShownFrameIsNeitherDrawnNorShown) {
  TestWindow window(8, 8);
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(8, 8, Format::kX8R8G8B8, 0, window.Handle()));
  Device* d = f.device.get();
  TextureHandle sys, tex;
  ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &sys), kOk);
  ASSERT_EQ(d->CreateTexture(1, 1, 1, 0, Format::kA8R8G8B8, Pool::kDefault, &tex), kOk);
  // One frame: the texel set (and sent) as the page would, a quad of it over the screen.
  auto frame = [&](bool allowed, uint32_t texel) {
    if (allowed) d->AllowRepeatedFrame();
    LockedRect lr;
    ASSERT_EQ(d->LockTexture(sys, 0, nullptr, 0, &lr), kOk);
    std::memcpy(lr.bits, &texel, 4);
    ASSERT_EQ(d->UnlockTexture(sys, 0), kOk);
    ASSERT_EQ(d->UpdateTexture(sys, tex), kOk);
    FlatStates(d);
    UseTexturePoint(d, tex);
    DrawVertices(d, Quad(0, 0, 8, 8));
    ASSERT_EQ(d->Present(), kOk);
  };
  constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
  SetGlFrameCapture(d, true);
  const struct {
    const char* what;
    bool allowed;
    uint32_t texel;
    int shown;  // frames the window got: 0, or 1 showing the texel
  } rows[] = {
      {"the first frame (its work before the allowing is not known)", true, kRed, 1},
      {"the second", true, kRed, 1},
      {"the third, alike the second", true, kRed, 1},
      {"the fourth, alike: left undrawn", true, kRed, 0},
      {"and the next", true, kRed, 0},
      {"a change: the dry frame is dropped", true, kBlue, 0},
      {"the change drawn and shown", true, kBlue, 1},
      {"alike the change", true, kBlue, 1},
      {"left undrawn", true, kBlue, 0},
      {"a frame nobody allowed", false, kBlue, 1},
  };
  uint32_t lastShown = 0;
  for (const auto& row : rows) {
    frame(row.allowed, row.texel);
    const auto shown = TakeGlShownFrames(d);
    ASSERT_EQ(int(shown.size()), row.shown) << row.what;
    if (row.shown == 1) {
      EXPECT_EQ(shown[0].pixels[27] & 0xFFFFFF, row.texel & 0xFFFFFF) << row.what;
    }
    // The back buffer holds the frame shown last: nothing of a frame left undrawn went in.
    if (row.shown == 1) lastShown = row.texel;
    EXPECT_EQ(ReadBack(d)[27] & 0xFFFFFF, lastShown & 0xFFFFFF) << row.what;
  }
  d->SetTexture(0, TextureHandle{});
  EXPECT_EQ(d->ReleaseTexture(tex), kOk);
  EXPECT_EQ(d->ReleaseTexture(sys), kOk);
}

}  // namespace

TEST(GlTargetTest, RenderTextureKeepsItsOrientation) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(8, 8));
  Device* d = f.device.get();
  TextureHandle rt;
  const SurfaceHandle level = MakeRenderTexture(d, 8, 8, &rt);
  SurfaceHandle back;
  ASSERT_EQ(d->GetBackBuffer(0, &back), kOk);
  auto readImage = [&](SurfaceHandle s) {
    const std::vector<uint8_t> bytes = ReadSurface(d, s);
    std::vector<uint32_t> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  };


  // A new target starts black.
  for (uint32_t p : readImage(level)) ASSERT_EQ(p, 0u);

  FlatStates(d);
  UseVertexColor(d);
  ASSERT_EQ(d->SetRenderTarget(level, SurfaceHandle{}), kOk);
  Viewport vp;
  ASSERT_EQ(d->GetViewport(&vp), kOk);  // the whole target
  EXPECT_EQ(vp.width, 8u);
  EXPECT_EQ(vp.height, 8u);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF000000, 1.0f, 0), kOk);
  auto mark = Quad(1, 1, 3, 7, 0xFFFFFFFF);
  const auto foot = Quad(1, 5, 6, 7, 0xFFFFFFFF);
  mark.insert(mark.end(), foot.begin(), foot.end());
  DrawVertices(d, mark);

  // Read straight from the target, then sampled onto the back buffer.
  const auto direct = readImage(level);
  ASSERT_EQ(d->SetRenderTarget(back, SurfaceHandle{}), kOk);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF0000FF, 1.0f, 0), kOk);
  UseTexturePoint(d, rt);
  DrawVertices(d, Quad(0, 0, 8, 8));
  const auto sampled = ReadBack(d);
  // The screenshot path (back buffer copied into an image surface) sees the same.
  const auto screenshot = readImage(back);
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint32_t want = InMark(x, y) ? 0xFFFFFFFF : 0xFF000000;
      EXPECT_EQ(direct[y * 8 + x], want) << "target at " << x << "," << y;
      EXPECT_EQ(sampled[y * 8 + x], want) << "sampled at " << x << "," << y;
      EXPECT_EQ(screenshot[y * 8 + x], want) << "screenshot at " << x << "," << y;
    }
  }
  d->SetTexture(0, TextureHandle{});
  EXPECT_EQ(d->ReleaseTexture(rt), kOk);
}

TEST(GlTargetTest, MultisampledFramesAreResolvedBeforeTheGammaPass) {
  TestWindow window(16, 16);
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16, Format::kX8R8G8B8, 4, window.Handle()));
  Device* d = f.device.get();
  SurfaceDesc desc;
  SurfaceHandle back;
  ASSERT_EQ(d->GetBackBuffer(0, &back), kOk);
  ASSERT_EQ(d->DescribeSurface(back, &desc), kOk);
  EXPECT_EQ(desc.multisample, 4u);
  SetGlFrameCapture(d, true);
  FlatStates(d);
  UseVertexColor(d);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF000000, 1.0f, 0), kOk);
  // A diagonal edge: its pixels are partly covered.
  DrawVertices(d, {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0}, {16, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                   {0, 16, 0.5f, 1, 0xFFFFFFFF, 0, 0}});
  const auto px = ReadBack(d);
  int partial = 0;
  for (uint32_t p : px) partial += (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
  EXPECT_GT(partial, 0) << "no edge pixel was partly covered";
  ASSERT_EQ(d->Present(), kOk);
  const auto shown = TakeGlShownFrames(d);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].pixels, px);  // the identity ramp shows the resolved frame as it is
}

TEST(GlPresentTest, IdentityRampShowsTheFrameExactly) {
  TestWindow window(256, 2);
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(256, 2, Format::kX8R8G8B8, 0, window.Handle()));
  Device* d = f.device.get();
  // Every value of every channel.
  std::vector<uint8_t> bytes(256 * 4);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = 0xFF000000u | i << 16 | (255 - i) << 8 | (i ^ 0x5A);
    std::memcpy(&bytes[i * 4], &c, 4);
  }
  const TextureHandle t = MakeTexture(d, Format::kA8R8G8B8, 256, 1, bytes);
  FlatStates(d);
  UseTexturePoint(d, t);
  DrawVertices(d, Quad(0, 0, 256, 2));
  const auto frame = ReadBack(d);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(frame[i] & 0xFFFFFF, i << 16 | (255 - i) << 8 | (i ^ 0x5A));

  SetGlFrameCapture(d, true);
  ASSERT_EQ(d->SetGammaRamp(IdentityGammaRamp()), kOk);
  ASSERT_EQ(d->Present(), kOk);
  // A darker ramp changes what is shown, never what is read back.
  ASSERT_EQ(d->SetGammaRamp(Scaled(0.5)), kOk);
  ASSERT_EQ(d->Present(), kOk);
  EXPECT_EQ(ReadBack(d), frame);
  const auto shown = TakeGlShownFrames(d);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].width, 256u);
  EXPECT_EQ(shown[0].pixels, frame);
  EXPECT_LT(shown[1].pixels[255] & 0xFF0000, frame[255] & 0xFF0000);
  d->SetTexture(0, TextureHandle{});
  EXPECT_EQ(d->ReleaseTexture(t), kOk);
}

// A blocking fade steps the ramp without drawing: each step shows the held frame again.
// A fade stepped once a frame shows each step with the next frame, without extra frames.
TEST(GlPresentTest, FadeStepsTheShownFrameAndEndsOnTheTarget) {
  TestWindow window(8, 8);
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(8, 8, Format::kX8R8G8B8, 0, window.Handle()));
  Device* d = f.device.get();
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFFC08040, 1.0f, 0), kOk);
  ASSERT_EQ(d->Present(), kOk);
  SetGlFrameCapture(d, true);
  const uint32_t swaps = GlSwapCount(d);

  const GammaRamp from = IdentityGammaRamp(), to = Scaled(0.25);
  auto step = [&](int s, int steps) {
    GammaRamp r;
    const double t = double(s) / steps;
    for (int i = 0; i < 256; ++i) {
      r.red[i] = uint16_t(from.red[i] + (int(to.red[i]) - int(from.red[i])) * t);
      r.green[i] = uint16_t(from.green[i] + (int(to.green[i]) - int(from.green[i])) * t);
      r.blue[i] = uint16_t(from.blue[i] + (int(to.blue[i]) - int(from.blue[i])) * t);
    }
    return s == steps ? to : r;
  };
  constexpr int kSteps = 6;
  for (int s = 0; s <= kSteps; ++s) ASSERT_EQ(d->SetGammaRamp(step(s, kSteps)), kOk);
  const auto shown = TakeGlShownFrames(d);
  // Step 0 is the ramp in use already; step 1, the first change after the present, waits
  // for a frame; every later step is shown at once.
  ASSERT_EQ(shown.size(), size_t(kSteps - 1));
  EXPECT_EQ(GlSwapCount(d), swaps + kSteps - 1);
  uint32_t last = 0xC0;
  for (const auto& frame : shown) {
    const uint32_t red = (frame.pixels[0] >> 16) & 0xFF;
    EXPECT_LT(red, last);  // each step darker than the one before
    last = red;
  }
  // The end is the target ramp applied to the frame: 0xC0, 0x80, 0x40 at a quarter.
  for (uint32_t p : shown.back().pixels) EXPECT_EQ(p, 0xFF302010u);

  // Stepped once a frame, back up: one frame shown per present, each a step brighter.
  for (int s = kSteps - 1; s >= 0; --s) {
    ASSERT_EQ(d->BeginScene(), kOk);
    ASSERT_EQ(d->EndScene(), kOk);
    ASSERT_EQ(d->Present(), kOk);
    ASSERT_EQ(d->SetGammaRamp(step(s, kSteps)), kOk);
  }
  ASSERT_EQ(d->Present(), kOk);
  const auto framed = TakeGlShownFrames(d);
  ASSERT_EQ(framed.size(), size_t(kSteps + 1));
  for (size_t i = 1; i < framed.size(); ++i) {
    EXPECT_GT(framed[i].pixels[0] & 0xFF0000, framed[i - 1].pixels[0] & 0xFF0000);
  }
  EXPECT_EQ(framed.back().pixels[0], 0xFFC08040u);

  // A ramp set inside a scene waits for the present too.
  ASSERT_EQ(d->BeginScene(), kOk);
  ASSERT_EQ(d->SetGammaRamp(to), kOk);
  ASSERT_EQ(d->EndScene(), kOk);
  EXPECT_TRUE(TakeGlShownFrames(d).empty());
  ASSERT_EQ(d->Present(), kOk);
  const auto after = TakeGlShownFrames(d);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].pixels[0], 0xFF302010u);
}

TEST(GlPresentTest, FramesScaleToTheWindowKeepingTheirShape) {
  TestWindow window(16, 16);
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 8, Format::kX8R8G8B8, 0, window.Handle()));
  Device* d = f.device.get();
  SetGlFrameCapture(d, true);
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF40C080, 1.0f, 0), kOk);
  ASSERT_EQ(d->Present(), kOk);
  auto shown = TakeGlShownFrames(d);
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].width, 16u);
  ASSERT_EQ(shown[0].height, 16u);
  for (uint32_t y = 0; y < 16; ++y) {
    const bool frame = y >= 4 && y < 12;  // a 2:1 frame in a square window: bars above and below
    EXPECT_EQ(shown[0].pixels[y * 16 + 8], frame ? 0xFF40C080u : 0xFF000000u) << "row " << y;
  }

  // A window that goes away leaves the device working on its hidden window.
  window.Destroy();
  EXPECT_EQ(d->Present(), kOk);
  EXPECT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF102030, 1.0f, 0), kOk);
  EXPECT_EQ(ReadBack(d)[0], 0xFF102030u);
}

TEST(GlPresentTest, ResetNeedsDeviceMemoryFreedAndMakesANewBackBuffer) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(32, 24));
  Device* d = f.device.get();
  TextureHandle tex;
  TextureHandle kept;
  ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, Format::kA8R8G8B8, Pool::kDefault, &tex), kOk);
  ASSERT_EQ(d->CreateTexture(8, 8, 1, 0, Format::kA8R8G8B8, Pool::kSystemMemory, &kept), kOk);
  d->SetRenderState(RenderState::kCullMode, kCullNone);

  PresentParams p = f.params;
  p.width = 64;
  p.height = 40;
  EXPECT_EQ(d->Reset(&p), kInvalidCall);  // a default-pool texture is still alive
  ASSERT_EQ(d->ReleaseTexture(tex), kOk);
  ASSERT_EQ(d->Reset(&p), kOk);

  SurfaceHandle back, depth;
  SurfaceDesc desc;
  ASSERT_EQ(d->GetBackBuffer(0, &back), kOk);
  ASSERT_EQ(d->DescribeSurface(back, &desc), kOk);
  EXPECT_EQ(desc.width, 64u);
  EXPECT_EQ(desc.height, 40u);
  EXPECT_EQ(d->GetDepthStencil(&depth), kOk);  // the automatic depth surface, made again
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget | kClearDepth, 0xFF808080, 1.0f, 0), kOk);
  uint32_t w = 0, h = 0;
  const auto px = ReadBack(d, &w, &h);
  EXPECT_EQ(w, 64u);
  EXPECT_EQ(h, 40u);
  EXPECT_EQ(px.back(), 0xFF808080u);
  // System memory survives; the states start again.
  EXPECT_EQ(d->TextureLevelCount(kept), 1u);
  EXPECT_EQ(d->ReleaseTexture(kept), kOk);
}

// A lockable back buffer can be read and written through a lock.
TEST(GlPresentTest, LockableBackBufferReadsAndWrites) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.MakeSystem());
  PresentParams p;
  p.width = 4;
  p.height = 4;
  p.format = Format::kX8R8G8B8;
  p.flags = kPresentLockableBackBuffer;
  ASSERT_EQ(f.system->CreateDevice(0, nullptr, 0, &p, &f.device), kOk);
  Device* d = f.device.get();
  ASSERT_EQ(d->Clear(0, nullptr, kClearTarget, 0xFF112233, 1.0f, 0), kOk);
  SurfaceHandle back;
  ASSERT_EQ(d->GetBackBuffer(0, &back), kOk);
  LockedRect lr;
  const Rect corner{2, 3, 4, 4};
  ASSERT_EQ(d->LockSurface(back, &corner, 0, &lr), kOk);
  uint32_t first;
  std::memcpy(&first, lr.bits, 4);
  EXPECT_EQ(first, 0xFF112233u);
  const uint32_t white = 0xFFFFFFFF;
  std::memcpy(lr.bits, &white, 4);
  ASSERT_EQ(d->UnlockSurface(back), kOk);
  const auto px = ReadBack(d);
  EXPECT_EQ(px[3 * 4 + 2], 0xFFFFFFFFu);
  EXPECT_EQ(px[3 * 4 + 3], 0xFF112233u);
}
