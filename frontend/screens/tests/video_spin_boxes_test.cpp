// The display page's driver and mode boxes over the engine's adapters on the recording back
// end: wrapping, the mode box following the driver, the mode text and the choice written
// into Config.ini for VidMan's next start.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/device/graphics_device.h"
#include "frontend/screens/video_spin_boxes.h"
#include "frontend/toolkit/tests/toolkit_test_support.h"
#include "platform/gpu/gpu.h"
#include "shell/config.h"
#include "shell/game.h"
#include "shell/vidman.h"
#include "tests/harness/headless_front_end.h"
#include "tests/unit_support/temp_data_home.h"
#include "tests/unit_support/test_files.h"

namespace {

using gpu::Format;

gpu::RecordingAdapter Adapter(const char* name, uint8_t id, std::vector<gpu::DisplayMode> modes) {
  gpu::RecordingAdapter a = gpu::DefaultRecordingAdapter();
  std::snprintf(a.identifier.description, sizeof a.identifier.description, "%s", name);
  a.identifier.guid.data4[7] = id;
  a.modes = std::move(modes);
  return a;
}

class VideoSpinBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = &fe_.MakeManager<TestScreenManager>();
    savedConfig_ = std::make_unique<Config>(GetConfig());
    GetConfig().SetConfigPath((home_.Folder() + "/Config.ini").c_str());
    savedDriver_ = GetVidMan().GetDriver();
    savedPhase_ = GetGame().GetPhase();
    // The front end's phase, in which a message can be posted.
    GetGame().SetPhase(kPhaseSetup);
  }
  void TearDown() override {
    GetGame().SetPhase(savedPhase_);
    boxes_.clear();
    EngineCore::Shutdown();
    GraphicsDevice::Global().SetSystemFactory(nullptr);
    GetConfig() = *savedConfig_;
    // VidMan's driver is only a number; no adapter list is left to check it against.
    if (GetVidMan().GetDriver() != savedDriver_) GetVidMan().SelectDriver(savedDriver_);
  }

  // Starts the engine on the recording back end with these adapters.
  void Start(std::vector<gpu::RecordingAdapter> adapters) {
    GraphicsDevice::Global().SetSystemFactory([adapters]() {
      return std::unique_ptr<gpu::System>(gpu::CreateRecordingSystem(adapters).release());
    });
    ASSERT_EQ(EngineCore::Init(nullptr, 0, 0, EngineCore::kInitSpanHalf), 0);
    ASSERT_EQ(EngineCore::BuildAdapterList(0), static_cast<int>(adapters.size()));
  }
  // Two cards of three modes each.
  void StartTwoCards() {
    Start({Adapter("Card A", 1,
                   {{640, 480, 60, Format::kR5G6B5}, {800, 600, 60, Format::kR5G6B5},
                    {1024, 768, 60, Format::kX8R8G8B8}}),
           Adapter("Card B", 2,
                   {{640, 480, 60, Format::kX8R8G8B8}, {800, 600, 60, Format::kX8R8G8B8},
                    {1280, 1024, 60, Format::kX8R8G8B8}})});
  }

  template <class Box>
  Box& Make(const char* typeName) {
    OptionSpinBox* made = CreateVideoSpinBox(typeName);
    EXPECT_NE(made, nullptr) << typeName;
    Box* box = dynamic_cast<Box*>(made);
    EXPECT_NE(box, nullptr) << typeName;
    boxes_.emplace_back(made);
    box->SetManager(manager_);
    box->Bind();
    return *box;
  }

  std::string ConfigText() const {
    return test_files::ReadText(home_.Folder() + "/Config.ini");
  }
  static std::string Guid(int driver) {
    char text[64];
    DisplayDriverIdentifier(driver, text, sizeof text);
    return text;
  }

  HeadlessFrontEnd fe_;
  TempDataHome home_;
  TestScreenManager* manager_ = nullptr;
  std::unique_ptr<Config> savedConfig_;
  int savedDriver_ = 0;
  int savedPhase_ = 0;
  std::vector<std::unique_ptr<OptionSpinBox>> boxes_;
};

TEST(VideoModeText, FormatsAndDepths) {
  struct Case {
    int width, height, format;
    const char* expected;
  } cases[] = {
      {640, 480, 6, "640  x 480  16 bit"},
      {800, 600, 5, "800  x 600  16 bit"},
      {1024, 768, 7, "1024 x 768  32 bit"},
      {1280, 1024, 8, "1280 x 1024 32 bit"},
      {1600, 1200, 3, "1600 x 1200 3 bit"},
  };
  for (const Case& c : cases) {
    char text[64];
    FormatVideoMode(c.width, c.height, c.format, text, sizeof text);
    EXPECT_STREQ(text, c.expected);
  }
}

TEST_F(VideoSpinBoxTest, TheDriverWrapsBothWaysAndTheModeFollowsAtTheNextFrame) {
  StartTwoCards();
  GetConfig().SetVideoDriver(0);
  GetConfig().SetVideoMode(2);
  auto& driver = Make<VideoDriverSpinBox>("APP_SpinBox_Video_Driver");
  auto& mode = Make<VideoModeSpinBox>("APP_SpinBox_Video_Mode");
  EXPECT_EQ(driver.GetText(), std::string("Card A"));
  EXPECT_EQ(mode.GetText(), std::string("1024 x 768  32 bit"));

  driver.ChangeValue(0);  // down from the first: the last
  EXPECT_EQ(driver.GetText(), std::string("Card B"));
  EXPECT_EQ(GetVidMan().GetDriver(), 1);
  EXPECT_EQ(mode.GetText(), std::string("1024 x 768  32 bit"));  // until the next frame
  mode.OnFrame();
  EXPECT_EQ(mode.GetAdapterIndex(), 1);
  EXPECT_EQ(mode.GetModeIndex(), 2);
  EXPECT_EQ(mode.GetText(), std::string("1280 x 1024 32 bit"));

  mode.ChangeValue(1);  // up from the last mode: the first
  EXPECT_EQ(mode.GetText(), std::string("640  x 480  32 bit"));
  mode.ChangeValue(0);
  EXPECT_EQ(mode.GetModeIndex(), 2);

  driver.ChangeValue(1);  // up from the last driver: the first
  EXPECT_EQ(driver.GetText(), std::string("Card A"));
  mode.OnFrame();
  EXPECT_EQ(mode.GetText(), std::string("1024 x 768  32 bit"));
  mode.ChangeValue(1);
  EXPECT_EQ(mode.GetText(), std::string("640  x 480  16 bit"));
}

TEST_F(VideoSpinBoxTest, AChangeWritesTheChoiceAndTheNextStartKeepsIt) {
  StartTwoCards();
  Config& config = GetConfig();
  config.SetVideoDriver(0);
  config.SetVideoMode(0);
  config.SetVideoGuid(Guid(0).c_str());
  auto& driver = Make<VideoDriverSpinBox>("APP_SpinBox_Video_Driver");
  auto& mode = Make<VideoModeSpinBox>("APP_SpinBox_Video_Mode");
  EXPECT_EQ(ConfigText(), "");  // showing the page writes nothing
  EXPECT_LE(manager_->GetTimedMessageTime(), 0.0f);  // and says nothing

  driver.ChangeValue(1);
  // The running display stays: the player is told the choice waits for the next start.
  EXPECT_EQ(manager_->GetTimedMessage(), kDisplayRestartWord);
  EXPECT_EQ(manager_->GetTimedMessageTime(), kDisplayRestartMessageSeconds);
  mode.OnFrame();
  mode.ChangeValue(1);
  const std::string written = ConfigText();
  EXPECT_NE(written.find("VIDEODRIVER=1\n"), std::string::npos) << written;
  EXPECT_NE(written.find("VIDEOMODE=1\n"), std::string::npos) << written;
  EXPECT_NE(written.find("VIDEOGUID=" + Guid(1) + "\n"), std::string::npos) << written;
  EXPECT_NE(Guid(0), Guid(1));

  // The next start reads the file back and finds its driver and mode.
  Config next;
  next.ResetToDefaults();
  ASSERT_TRUE(next.Load((home_.Folder() + "/Config.ini").c_str()));
  EXPECT_EQ(next.GetVideoDriver(), 1);
  EXPECT_EQ(next.GetVideoMode(), 1);
  EXPECT_EQ(std::string(next.GetVideoGuid()), Guid(1));
}

TEST_F(VideoSpinBoxTest, NoAdapterLeavesBothBoxesEmpty) {
  // The engine not started: no adapter is listed.
  ASSERT_EQ(EngineCore::AdapterCount(), 0);
  auto& driver = Make<VideoDriverSpinBox>("APP_SpinBox_Video_Driver");
  auto& mode = Make<VideoModeSpinBox>("APP_SpinBox_Video_Mode");
  driver.ChangeValue(1);
  mode.ChangeValue(0);
  mode.OnFrame();
  EXPECT_EQ(driver.GetText(), std::string(""));
  EXPECT_EQ(driver.GetAdapterIndex(), -1);
  EXPECT_EQ(mode.GetText(), std::string(""));
  EXPECT_EQ(mode.GetModeIndex(), -1);
  EXPECT_EQ(ConfigText(), "");
}

}  // namespace
