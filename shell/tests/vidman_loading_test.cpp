// The loading screen: its pictures, its pacing (1/18 s, the final frame at once), the
// guard against re-entry through its own message pump, and its end on every path out of
// a loading session (the last frame, Init's failure, Post, Exit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "shell/loading_screen.h"
#include "engine/gfx/scene/scene.h"
#include "shell/osman.h"
#include "shell/quit_request.h"
#include "shell/tests/vidman_test_fixture.h"
#include "shell/trace_log.h"
#include "tools/lib/mas_writer.h"

namespace {

class RecordingHost : public LoadingScreenHost {
 public:
  int presents = 0, pumps = 0, fades = 0, ends = 0;
  double serviced = 0.0;
  std::function<void()> onPump;
  void PresentLoadingFrame() override { ++presents; }
  void PumpMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  void SetSoundFadeTime(double) override { ++fades; }
  void ServiceSound(double s) override { serviced += s; }
  void LoadingEnded() override { ++ends; }
};

// An archive of animation frames in a scratch folder on the engine's search path.
class LoadingScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineCore::Init(nullptr, 0, 0, EngineCore::kInitNoGraphics);
    screen_.SetClock(clock_);
    screen_.SetBlitter(&blitter_);
    screen_.SetHost(&host_);
  }
  void TearDown() override {
    screen_.Stop();
    EngineCore::Shutdown();
  }
  // VMLOAD.MAS holding the given frame numbers.
  void WriteFrames(const std::vector<int>& numbers) {
    MasWriter w;
    for (int n : numbers) {
      char name[32];
      std::snprintf(name, sizeof(name), "VMLOAD%04d.TGA", n);
      w.AddPlain(name, std::string("frame"));
      std::snprintf(name, sizeof(name), "VMLoad%04d.tga", n);
      blitter_.available.push_back(name);
    }
    ASSERT_TRUE(w.WriteFile(scratch_.File("VMLOAD.MAS")));
    EngineCore::AddSearchPath(scratch_.path.c_str());
  }
  std::vector<std::string> FrameDraws() const {
    std::vector<std::string> out;
    for (const std::string& d : blitter_.draws) {
      if (d.rfind("VMLoad", 0) == 0) out.push_back(d.substr(0, d.find(' ')));
    }
    return out;
  }

  VidManFakeClock clock_;
  RecordingBlitter blitter_;
  RecordingHost host_;
  ScratchFolder scratch_;
  LoadingScreen screen_;
};

TEST_F(LoadingScreenTest, DrawsAtMostEighteenTimesASecondAndTheFinalFrameAtOnce) {
  WriteFrames({0, 1, 2, 4});  // 3 is missing: the animation has three frames
  blitter_.available.push_back("Tracks\\Oval\\Oval_Load.jpg");
  blitter_.available.push_back("Load.jpg");
  screen_.Prepare("Tracks\\Oval\\", "Oval");
  ASSERT_TRUE(screen_.IsRunning());
  EXPECT_EQ(screen_.FrameCount(), 3);
  EXPECT_TRUE(screen_.HasBackground());

  struct Step {
    double advance;
    double value;
    int framesAfter;
  };
  const Step steps[] = {
      {0.0, 0.0, 1},     // the first request draws at once
      {0.03, 0.0, 1},    // 1/30 s later: too early
      {0.03, 0.0, 2},    // 1/16.7 s after the last frame
      {0.05, 0.0, 2},
      {0.01, 0.0, 3},
      {0.0, 120.0, 4},   // the final frame does not wait
      {1.0, 0.0, 4},     // nothing after the end
  };
  for (const Step& s : steps) {
    clock_.Advance(s.advance);
    screen_.Tick(s.value);
    EXPECT_EQ(blitter_.frames, s.framesAfter) << "after " << s.advance << " s, value " << s.value;
  }
  EXPECT_EQ(host_.presents, 4);
  EXPECT_EQ(host_.fades, 1);  // once per loading
  EXPECT_EQ(host_.ends, 1);
  EXPECT_EQ(host_.pumps, 6);  // every request while running pumps
  EXPECT_FALSE(screen_.IsRunning());
  EXPECT_EQ(blitter_.Live(), 0);
  // The scene's own picture over the whole screen, the frames in turn, centred near the
  // bottom of the 800 x 600 layout.
  EXPECT_EQ(blitter_.draws[0], "Tracks\\Oval\\Oval_Load.jpg 0 0 800 600");
  EXPECT_EQ(blitter_.draws[1], "VMLoad0000.tga 368 528 64 32");
  EXPECT_EQ(FrameDraws(), (std::vector<std::string>{"VMLoad0000.tga", "VMLoad0001.tga",
                                                    "VMLoad0002.tga", "VMLoad0000.tga"}));
}

TEST_F(LoadingScreenTest, PicturesFallBackAndMissingOnesDrawNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> pictures;
    const char* background;  // drawn first, or null
  };
  const Case cases[] = {
      {"scene picture", {"Tracks\\Oval\\Oval_Load.jpg", "Load.jpg"}, "Tracks\\Oval\\Oval_Load.jpg"},
      {"fallback", {"Load.jpg"}, "Load.jpg"},
      {"none", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blitter_ = RecordingBlitter{};
    blitter_.available = c.pictures;
    blitter_.screenWidth = 640;
    blitter_.screenHeight = 480;
    screen_.Prepare("Tracks\\Oval\\", "Oval");  // no VMLOAD.MAS anywhere: no frames
    EXPECT_EQ(screen_.FrameCount(), 0);
    screen_.Tick(0.0);
    screen_.Tick(LoadingScreen::kFinalValue);
    EXPECT_EQ(blitter_.frames, 2);  // black frames still go out
    if (c.background != nullptr) {
      ASSERT_EQ(blitter_.draws.size(), 2u);
      EXPECT_EQ(blitter_.draws[0], std::string(c.background) + " 0 0 640 480");
    } else {
      EXPECT_TRUE(blitter_.draws.empty());
    }
    EXPECT_EQ(blitter_.Live(), 0);
  }
}

TEST_F(LoadingScreenTest, RequestsThroughItsOwnPumpDoNothing) {
  WriteFrames({0, 1});
  screen_.Prepare("", "");
  int nested = 0;
  host_.onPump = [&] {
    ++nested;
    clock_.Advance(1.0);  // due again, yet inside the painter
    screen_.Tick(0.0);
    screen_.Tick(LoadingScreen::kFinalValue);
  };
  screen_.Tick(0.0);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(host_.pumps, 1);
  EXPECT_EQ(blitter_.frames, 1);
  EXPECT_EQ(blitter_.maxDepth, 1);
  EXPECT_TRUE(screen_.IsRunning());  // the nested final request was ignored too
}

TEST_F(LoadingScreenTest, StopFreesThePicturesAndEndsTheDrawing) {
  WriteFrames({0, 1, 2});
  blitter_.available.push_back("Load.jpg");
  screen_.Prepare("", "");
  screen_.Tick(0.0);
  EXPECT_EQ(blitter_.Live(), 4);
  screen_.Stop();
  EXPECT_EQ(blitter_.Live(), 0);
  clock_.Advance(1.0);
  screen_.Tick(0.0);
  screen_.Tick(LoadingScreen::kFinalValue);
  EXPECT_EQ(blitter_.frames, 1);
  EXPECT_EQ(host_.ends, 0);
  // A new loading starts from the first frame; an unfinished one is freed first.
  screen_.Prepare("", "");
  screen_.Prepare("", "");
  EXPECT_EQ(blitter_.Live(), 4);
  EXPECT_EQ(screen_.FrameIndex(), 0);
}

TEST_F(LoadingScreenTest, TheDemoInstallationHasTheOvalsPictureAndEightFrames) {
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  blitter_.available = {"*"};
  screen_.Prepare(VORTREK_DEMO_PATH("/Tracks/Oval/"), "Oval");
  EXPECT_EQ(screen_.FrameCount(), 8);
  ASSERT_FALSE(blitter_.loaded.empty());
  EXPECT_EQ(blitter_.loaded[0], VORTREK_DEMO_PATH("/Tracks/Oval/Oval_Load.jpg"));
  EXPECT_EQ(blitter_.loaded.back(), "VMLoad0007.tga");
  // Each frame is a 64 x 64 TGA of 32 bits with alpha, as the engine's archive reads it.
  MasArchive* archive = nullptr;
  ASSERT_EQ(EngineCore::OpenMasFile(&archive, LoadingScreen::kFrameArchive), 0);
  std::vector<uint8_t> tga;
  uint32_t size = 0;
  ASSERT_EQ(archive->ReadEntry("VMLoad0003.tga", &tga, &size), 0);
  ASSERT_EQ(size, 18u + 64 * 64 * 4);
  EXPECT_EQ(tga[2], 2);                        // true colour, not compressed
  EXPECT_EQ(tga[12] | tga[13] << 8, 64);       // width
  EXPECT_EQ(tga[14] | tga[15] << 8, 64);       // height
  EXPECT_EQ(tga[16], 32);
  EXPECT_EQ(tga[17], 0x28);                    // top row first, 8 alpha bits
  EXPECT_EQ(tga[18 + 3], 0);                   // the corner is see-through
  EXPECT_EQ(tga[18 + (32 * 64 + 32) * 4 + 3], 255);  // the hub is not
  EngineCore::CloseMasFile(archive);
}

// --- Through VidMan: the pump and the ends of a loading session --------------------------

class VidManLoadingTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    blitter_.available = {"Load.jpg"};
    ASSERT_EQ(vid().Enter(), 0);
  }
  // One pass of the game's message pump after the pacing interval.
  void PumpLater() {
    clock_.Advance(0.1);
    GetOSMan().PumpMessages();
  }
};

TEST_F(VidManLoadingTest, TheMessagePumpDrawsUntilRestartEndsTheLoading) {
  ASSERT_EQ(vid().Init(), 0);
  EXPECT_TRUE(vid().IsLoadingTimerRunning());
  const int afterInit = blitter_.frames;
  EXPECT_GE(afterInit, 1);
  PumpLater();
  PumpLater();
  EXPECT_EQ(blitter_.frames, afterInit + 2);
  // What Game::Restart does last.
  vid().StopLoadingTimer();
  vid().DrawLoadingScreen(0, LoadingScreen::kFinalValue);
  EXPECT_FALSE(vid().IsLoadingTimerRunning());
  EXPECT_EQ(blitter_.Live(), 0);
  const int atEnd = blitter_.frames;
  PumpLater();
  EXPECT_EQ(blitter_.frames, atEnd);
}

TEST_F(VidManLoadingTest, PostAndExitEndTheLoadingBeforeTheDeviceGoes) {
  for (const bool viaPost : {true, false}) {
    SCOPED_TRACE(viaPost ? "Post" : "Exit");
    if (!vid().IsDeviceReady()) {
      ASSERT_EQ(vid().Enter(), 0);
    }
    ASSERT_EQ(vid().Init(), 0);
    ASSERT_TRUE(vid().IsLoadingTimerRunning());
    blitter_.freed.clear();
    blitter_.freedWithDevice.clear();
    const size_t loaded = blitter_.loaded.size();
    if (viaPost) {
      vid().Post();
    } else {
      vid().Exit();
    }
    EXPECT_EQ(blitter_.freedWithDevice, std::vector<bool>{true});  // the background
    EXPECT_EQ(blitter_.loaded.size(), loaded);
    EXPECT_FALSE(vid().IsLoadingTimerRunning());
    const int frames = blitter_.frames;
    PumpLater();
    EXPECT_EQ(blitter_.frames, frames);
  }
}

TEST_F(VidManLoadingTest, TheScenesProgressReportsDrawLoadingFrames) {
  // Each request finds the pacing interval over, so every report draws.
  ctx_.onPump = [this] { clock_.Advance(0.1); };
  ASSERT_EQ(vid().Init(), 0) << EngineCore::LastErrorText();
  // The first frame, then the loader's reports: the meshes counted, the scene built, done.
  EXPECT_GE(blitter_.frames, 3);
  ASSERT_NE(vid().GetTrackScene(), nullptr);
  EXPECT_EQ(vid().GetTrackScene()->flags & VidMan::kTrackSceneFlag, VidMan::kTrackSceneFlag);
  // The scene is the session's until Post.
  vid().Post();
  EXPECT_EQ(vid().GetTrackScene(), nullptr);
  EXPECT_TRUE(EngineCore::Scenes().empty());
}

// A scene that cannot be loaded, or loads without its main view, ends Init with the trace line; the loading screen stops at
// once (its pictures freed while the device is there) and nothing draws again, through
// Exit and after it. The sanitizer build checks that nothing of the scene is left.
TEST_F(VidManLoadingTest, ASceneThatFailsEndsTheLoadingAndLeavesNothing) {
  ScratchFolder logs;
  const std::string savedLogDir = GetConfig().GetLogDir();
  GetConfig().SetLogDir((logs.path + "/").c_str());
  GetTraceLog().ParseCommandLine("trace=1");
  struct Case {
    const char* name;
    std::string file;  // the profile's scene file
  };
  const Case cases[] = {
      {"missing", scratch_.File("Missing.scn")},
      {"a mesh that is not there", WriteScene("NoMesh.scn", std::string(kMiniScene) +
                                                                "INSTANCE=WALL\n{\n  MESHFILE=NOWHERE.MTS\n}\n")},
      {"an archive that is not there", WriteScene("NoArchive.scn", "MASFILE=NOWHERE.MAS\n" + std::string(kMiniScene))},
      // These load as scenes, but without the main view nothing could be shown.
      {"an empty file", WriteScene("Empty.scn", "")},
      {"a garbage file", WriteScene("Garbage.scn", "\x01\x02 not a scene at all\n@@@\n")},
  };
  const int searchPaths = EngineCore::SearchPathCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseScene(c.file);
    if (!vid().IsDeviceReady()) {
      ASSERT_EQ(vid().Enter(), 0);
    }
    blitter_.freedWithDevice.clear();
    EXPECT_EQ(vid().Init(), 1);
    EXPECT_EQ(vid().GetTrackScene(), nullptr);
    EXPECT_TRUE(EngineCore::Scenes().empty());
    EXPECT_EQ(EngineCore::SearchPathCount(), searchPaths);
    EXPECT_FALSE(vid().IsLoadingTimerRunning());
    EXPECT_EQ(blitter_.Live(), 0);
    EXPECT_EQ(blitter_.freedWithDevice, std::vector<bool>{true});  // the background
    // Game goes on to Exit: no frame is drawn between, during or after it.
    const int frames = blitter_.frames;
    PumpLater();
    vid().Exit();
    PumpLater();
    EXPECT_EQ(blitter_.frames, frames);
  }
  GetTraceLog().Close();
  GetConfig().SetLogDir(savedLogDir.c_str());
  std::ifstream in(logs.File("trace.txt"));
  std::stringstream text;
  text << in.rdbuf();
  for (const Case& c : cases) {
    const std::string line = "TOLK error loading scene file " + c.file + ": ";
    EXPECT_NE(text.str().find(line), std::string::npos) << line << "\n" << text.str();
  }
}

// A quit asked for while the scene loads (a signal arriving during the loader's reports)
// ends Init without the session: the loading screen stops and nothing of the scene stays.
TEST_F(VidManLoadingTest, AQuitDuringTheLoadEndsInit) {
  ctx_.onPump = [] { RequestQuit(); };
  EXPECT_EQ(vid().Init(), 1);
  ClearQuitRequest();
  EXPECT_EQ(vid().GetTrackScene(), nullptr);
  EXPECT_TRUE(EngineCore::Scenes().empty());
  EXPECT_FALSE(vid().IsLoadingTimerRunning());
}

// --- On OpenGL: the pictures reach the screen ---------------------------------------------

class VidManGlLoadingTest : public VidManTest {
 protected:
  void SetUp() override {
    VidManTest::SetUp();
    GraphicsDevice::Global().SetSystemFactory([]() { return gpu::CreateGlSystem(); });
    vid().SetBlitter(nullptr);  // VidMan's own: through the blit quad once Enter made it
    GetConfig().SetVideoMode(1);  // 800 x 600
  }
};

TEST_F(VidManGlLoadingTest, TheBackgroundAndTheTurningWheelAreDrawn) {
  if (vid().Enter() != 0) GTEST_SKIP() << "no OpenGL here: " << EngineCore::LastErrorText();
  ASSERT_EQ(vid().GetWidth(), 800);
  EngineCore::AddSearchPath(VORTREK_DEMO_DIR);
  // The demo oval, by its folder in the installation.
  const std::string folder = std::string(VORTREK_DEMO_DIR) + "/Tracks/Oval/";
  GetPlayerFile().scene.sceneFile.Set((folder + "Oval.scn").c_str());
  ASSERT_EQ(vid().Init(), 0) << EngineCore::LastErrorText();
  ASSERT_EQ(vid().GetLoadingScreen().FrameCount(), 8);
  ASSERT_TRUE(vid().GetLoadingScreen().HasBackground());
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  ASSERT_EQ(gpu::ReadGlBackBuffer(GraphicsDevice::Global().Device(), &pixels, &width, &height), gpu::kOk);
  ASSERT_EQ(width, 800u);
  auto at = [&](int x, int y) { return pixels[size_t(y) * width + size_t(x)]; };
  auto near = [](uint32_t p, int r, int g, int b) {
    return std::abs(int(p >> 16 & 0xFF) - r) < 24 && std::abs(int(p >> 8 & 0xFF) - g) < 24 &&
           std::abs(int(p & 0xFF) - b) < 24;
  };
  // The oval's picture: the sky at the top; the wheel's hub at the centre of the frame,
  // which sits centred 40 pixels above the bottom; beside the wheel the picture shows.
  EXPECT_TRUE(near(at(400, 4), 18, 36, 88)) << std::hex << at(400, 4);
  EXPECT_TRUE(near(at(400, 528), 196, 196, 204)) << std::hex << at(400, 528);
  EXPECT_FALSE(near(at(370, 498), 0, 0, 0)) << std::hex << at(370, 498);
  // Restart's last frame frees the pictures while the device is there.
  vid().StopLoadingTimer();
  vid().DrawLoadingScreen(0, LoadingScreen::kFinalValue);
  EXPECT_EQ(EngineCore::FindOverlayImage("Oval_Load.jpg"), nullptr);
  EXPECT_EQ(EngineCore::FindOverlayImage("VMLoad0000.tga"), nullptr);
}

}  // namespace
