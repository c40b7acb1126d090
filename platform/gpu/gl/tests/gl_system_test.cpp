// The OpenGL system: it opens under SDL's offscreen driver and under Xvfb, offers the
// standard modes with the desktop's format, and answers format queries by what the
// context can really render and sample.
#include <SDL.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/gl/gl_system.h"
#include "platform/gpu/gl/tests/gl_test_support.h"
#include "platform/os/os_path.h"

extern char** environ;

// For the sanitizer build's leak checker: SDL's X11 driver leaves a D-Bus connection
// buffer behind when it starts under Xvfb; it is not the program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

using namespace gpu;
using gltest::GlDeviceFixture;

namespace {

bool HasMode(System* s, uint32_t w, uint32_t h) {
  for (uint32_t i = 0; i < s->ModeCount(0); ++i) {
    DisplayMode m;
    if (s->EnumMode(0, i, &m) == kOk && m.width == w && m.height == h) return true;
  }
  return false;
}

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string all = path;
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = all.find(':', start);
    const std::string dir = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

// Run here under the offscreen driver, and again under Xvfb by the test below.
TEST(GlSystemTest, OpensListsStandardModesAndStaysWindowed) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(64, 48));
  if (const char* child = std::getenv("VORTREK_GL_CHILD")) {
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), child);
  }
  System* s = f.system.get();
  EXPECT_EQ(s->AdapterCount(), 1u);
  EXPECT_TRUE(HasMode(s, 640, 480));
  EXPECT_TRUE(HasMode(s, 800, 600));

  // The desktop and every mode share one format, so a windowed mode never differs from
  // the desktop's depth, and a windowed device can be made on the desktop's format.
  DisplayMode desktop;
  ASSERT_EQ(s->GetCurrentMode(0, &desktop), kOk);
  EXPECT_EQ(desktop.format, Format::kX8R8G8B8);
  for (uint32_t i = 0; i < s->ModeCount(0); ++i) {
    DisplayMode m;
    ASSERT_EQ(s->EnumMode(0, i, &m), kOk);
    EXPECT_EQ(m.format, desktop.format);
    EXPECT_LE(m.width, 1600u);
    EXPECT_LE(m.height, 1200u);
    EXPECT_GT(m.refresh, 0u);
  }
  EXPECT_EQ(s->CheckDeviceType(0, desktop.format, Format::kX8R8G8B8, true), kOk);
  EXPECT_EQ(s->CheckDeviceType(0, Format::kR5G6B5, Format::kR5G6B5, true), kNotAvailable);

  // The identifier is stable: the configuration recognises the adapter by it.
  AdapterIdentifier a, b;
  ASSERT_EQ(s->GetAdapterIdentifier(0, &a), kOk);
  ASSERT_EQ(s->GetAdapterIdentifier(0, &b), kOk);
  EXPECT_EQ(std::memcmp(&a.guid, &b.guid, sizeof(a.guid)), 0);
  EXPECT_NE(std::string(a.description).find("OpenGL"), std::string::npos);

  // A device really draws: a clear reads back.
  ASSERT_EQ(f.device->Clear(0, nullptr, kClearTarget, 0xFF336699, 1.0f, 0), kOk);
  const auto px = gltest::ReadBack(f.device.get());
  ASSERT_EQ(px.size(), 64u * 48u);
  EXPECT_EQ(px[0], 0xFF336699u);
  EXPECT_EQ(px.back(), 0xFF336699u);
}

namespace {

// Runs one test of this program again in a child process with the given video driver
// (through `wrapper` when not empty) and returns its exit status.
int RunSelf(const char* wrapper, const char* driver, const char* test) {
  const std::string self = os::ExecutablePath();
  EXPECT_FALSE(self.empty());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0) env.push_back(*e);
  }
  env.push_back(std::string("SDL_VIDEODRIVER=") + driver);
  env.push_back(std::string("VORTREK_GL_CHILD=") + driver);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args;
  if (wrapper[0]) args = {wrapper, "-a"};
  args.push_back(self);
  args.push_back(std::string("--gtest_filter=") + test);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

TEST(GlSystemTest, OpensUnderXvfb) {
  if (std::getenv("VORTREK_GL_CHILD")) GTEST_SKIP() << "already a child run";
  if (!OnPath("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  EXPECT_EQ(RunSelf("xvfb-run", "x11", "GlSystemTest.OpensListsStandardModesAndStaysWindowed"), 0)
      << "the device test failed under Xvfb";
}

// Without OpenGL (SDL's dummy driver) no system is made, and the reason is given.
TEST(GlSystemTest, NoOpenGlNoSystem) {
  const char* child = std::getenv("VORTREK_GL_CHILD");
  if (child && std::strcmp(child, "dummy") == 0) {
    std::string error;
    EXPECT_EQ(CreateGlSystem(&error), nullptr);
    EXPECT_FALSE(error.empty());
    return;
  }
  if (child) GTEST_SKIP() << "already a child run";
  EXPECT_EQ(RunSelf("", "dummy", "GlSystemTest.NoOpenGlNoSystem"), 0);
}

TEST(GlSystemTest, StandardModesStopAtTheDesktop) {
  struct Case {
    uint32_t desktopWidth, desktopHeight;
    uint32_t count;
    uint32_t lastWidth, lastHeight;
  } cases[] = {
      {1024, 768, 3, 1024, 768},   // SDL's offscreen driver
      {1280, 1024, 8, 1280, 1024}, // Xvfb's default screen
      {0, 0, 14, 1600, 1200},      // a driver that knows no desktop: everything
      {640, 480, 2, 800, 600},     // a small desktop still gets the two smallest
      {2560, 1440, 14, 1600, 1200},
  };
  for (const auto& c : cases) {
    const auto modes = gl::GlSystem::StandardModes(c.desktopWidth, c.desktopHeight, 60);
    ASSERT_EQ(modes.size(), c.count) << c.desktopWidth << "x" << c.desktopHeight;
    EXPECT_EQ(modes.front().width, 640u);
    EXPECT_EQ(modes.back().width, c.lastWidth);
    EXPECT_EQ(modes.back().height, c.lastHeight);
  }
}

TEST(GlSystemTest, FormatQueriesFollowTheContext) {
  GlDeviceFixture f;
  ASSERT_TRUE(f.Make(16, 16));
  System* s = f.system.get();
  const Format colour[] = {Format::kA8R8G8B8, Format::kX8R8G8B8, Format::kR5G6B5,
                           Format::kX1R5G5B5, Format::kA1R5G5B5, Format::kA4R4G4B4};
  for (Format c : colour) {
    EXPECT_EQ(s->CheckDeviceFormat(0, Format::kX8R8G8B8, 0, ResourceType::kTexture, c), kOk) << FormatName(c);
    // Offered as a target only because a framebuffer with it completes; then one can be made.
    if (s->CheckDeviceFormat(0, Format::kX8R8G8B8, kUsageRenderTarget, ResourceType::kTexture, c) == kOk) {
      TextureHandle t;
      EXPECT_EQ(f.device->CreateTexture(8, 8, 1, kUsageRenderTarget, c, Pool::kDefault, &t), kOk) << FormatName(c);
      SurfaceHandle level;
      ASSERT_EQ(f.device->GetTextureLevel(t, 0, &level), kOk);
      EXPECT_EQ(f.device->SetRenderTarget(level, SurfaceHandle{}), kOk) << FormatName(c);
      SurfaceHandle back;
      ASSERT_EQ(f.device->GetBackBuffer(0, &back), kOk);
      EXPECT_EQ(f.device->SetRenderTarget(back, SurfaceHandle{}), kOk);
      EXPECT_EQ(f.device->ReleaseTexture(t), kOk);
    }
  }
  EXPECT_EQ(s->CheckDeviceFormat(0, Format::kX8R8G8B8, kUsageDepthStencil, ResourceType::kSurface,
                                 Format::kD24X8), kOk);
  EXPECT_EQ(s->CheckDeviceFormat(0, Format::kX8R8G8B8, 0, ResourceType::kTexture, Format::kP8),
            kNotAvailable);
  EXPECT_EQ(s->CheckDeviceFormat(0, Format::kX8R8G8B8, kUsageRenderTarget, ResourceType::kTexture,
                                 Format::kDxt1), kNotAvailable);
  // Block formats come with the S3TC extension (Mesa has it).
  for (Format b : {Format::kDxt1, Format::kDxt2, Format::kDxt3, Format::kDxt4, Format::kDxt5}) {
    EXPECT_EQ(s->CheckDeviceFormat(0, Format::kX8R8G8B8, 0, ResourceType::kTexture, b), kOk) << FormatName(b);
  }
  EXPECT_EQ(s->CheckMultisample(0, Format::kX8R8G8B8, false, 0), kOk);
  EXPECT_EQ(s->CheckMultisample(0, Format::kX8R8G8B8, false, 1024), kNotAvailable);

  // One device at a time on the one context.
  PresentParams p = f.params;
  std::unique_ptr<Device> second;
  EXPECT_EQ(s->CreateDevice(0, nullptr, 0, &p, &second), kInvalidCall);
  EXPECT_EQ(second, nullptr);
}
