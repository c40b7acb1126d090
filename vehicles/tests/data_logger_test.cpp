// The data logger with DynMan's player car: when a log opens, the sample step, the header,
// the checksum, the records DynMan's step writes, the timing lines, the settings word, and
// the viewer's start.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os_path.h"
#include "presentation/weather.h"
#include "replay/data_logger.h"
#include "replay/telemetry_log.h"
#include "shell/game.h"
#include "tests/unit_support/temp_data_home.h"
#include "tests/unit_support/test_files.h"
#include "vehicles/tests/dynman_fixture.h"

namespace {

namespace tl = telemetry_log;

class DataLoggerTest : public DynManTest {
 protected:
  void SetUp() override {
    DynManTest::SetUp();
    GetDataLogger() = DataLogger();
    GetDataLogger().SetSeedSource([](uint8_t seed[4]) {
      const uint8_t fixed[4] = {0x11, 0x22, 0x33, 0x44};
      std::memcpy(seed, fixed, 4);
    });
    auto& aids = GetPlayerFile().drivingAids;
    aids.telemetryRate.Set(20);
    aids.telemetryFile.Set("telemetry\\telemetry.spt");
    GetGame().SetSession(1);
  }
  void TearDown() override {
    GetDataLogger() = DataLogger();
    auto& aids = GetPlayerFile().drivingAids;
    aids.telemetryRate.Reset();
    aids.telemetryFile.Reset();
    aids.telemetryInRace.Reset();
    aids.telemetryEXE.Reset();
    GetPlayerFile().scene.sceneFile.Reset();
    GetGame().SetSession(1);
    DynManTest::TearDown();
  }
  // The field, slot 0 the player's.
  void PlayerField(const std::vector<int>& modes) {
    Field(modes);
    dyn().SetPlayerVehicleBySlot(0);
  }
  std::string LogFile() const { return home_.GameFolder() + "telemetry/telemetry.spt"; }
  tl::Log ReadBack() {
    tl::Log log;
    std::string error;
    EXPECT_TRUE(tl::ReadLogFile(LogFile().c_str(), &log, &error)) << error;
    return log;
  }
  static std::vector<uint8_t> FileBytes(const std::string& path) {
    return test_files::ReadBytes(path);
  }

  TempDataHome home_;
};

TEST(DataLoggerRates, TheSampleStepFollowsTheRate) {
  const struct {
    int rate, step;
  } cases[] = {{0, 0}, {-3, 0}, {1, 320}, {3, 104}, {5, 64}, {20, 16}, {40, 8}, {400, 8}};
  for (const auto& c : cases) EXPECT_EQ(DataLogger::SampleStepForRate(c.rate), c.step) << c.rate;
  EXPECT_EQ(DataLogger().GetSampleInterval(), DataLogger::kDefaultSampleInterval);
}

TEST(DataLoggerChecksum, TheSeededSumOfAFixture) {
  const struct {
    uint8_t seed[4];
    std::vector<uint8_t> bytes;
    uint32_t sum;
  } cases[] = {
      {{0x11, 0x22, 0x33, 0x44},
       [] {
         std::vector<uint8_t> b;
         for (int i = 0; i <= 32; ++i) b.push_back(static_cast<uint8_t>(i));
         for (int v : {0xFF, 0x80, 0x00, 0x7F}) b.push_back(static_cast<uint8_t>(v));
         return b;
       }(),
       0x1B5B1u},
      // Long enough for the sum to wrap at 2^32.
      {{0xFF, 0xFE, 0xFD, 0xFC},
       [] {
         std::vector<uint8_t> b(100000);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
         return b;
       }(),
       0x9D219BA3u},
  };
  for (const auto& c : cases) {
    tl::Checksum sum;
    sum.Seed(c.seed);
    sum.Add(c.bytes.data(), c.bytes.size() / 2);  // in two parts, as the records come
    sum.Add(c.bytes.data() + c.bytes.size() / 2, c.bytes.size() - c.bytes.size() / 2);
    EXPECT_EQ(sum.Value(), c.sum);
  }
}

TEST_F(DataLoggerTest, OpenOnlyUnderItsConditions) {
  struct Case {
    const char* what;
    std::vector<int> field;
    const char* file;
    int rate;
    int session;
    bool inRace;
    bool opens;
  };
  const Case cases[] = {
      {"a player car, practice", {0}, "telemetry\\telemetry.spt", 20, 1, false, true},
      {"no player car", {-1, 1}, "telemetry\\telemetry.spt", 20, 1, false, false},
      {"no file name", {0}, "", 20, 1, false, false},
      {"rate 0", {0}, "telemetry\\telemetry.spt", 0, 1, false, false},
      {"a race without Telemetry In Race", {0}, "telemetry\\telemetry.spt", 20, 7, false, false},
      {"a race with Telemetry In Race", {0}, "telemetry\\telemetry.spt", 20, 7, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerField(c.field);
    auto& aids = GetPlayerFile().drivingAids;
    aids.telemetryFile.Set(c.file);
    aids.telemetryRate.Set(c.rate);
    aids.telemetryInRace.Set(c.inRace);
    GetGame().SetSession(c.session);
    DataLogger& logger = GetDataLogger();
    logger.Open();
    EXPECT_EQ(logger.IsOpen(), c.opens);
    if (c.opens) {
      EXPECT_EQ(logger.GetSampleInterval(), 16);
    }
    logger.Close();
  }
  // A log already open is closed (its checksum written) before the next one opens.
  PlayerField({0});
  GetPlayerFile().drivingAids.telemetryFile.Set("first.spt");
  GetDataLogger().Open();
  ASSERT_TRUE(GetDataLogger().IsOpen());
  GetPlayerFile().drivingAids.telemetryFile.Set("second.spt");
  GetDataLogger().Open();
  EXPECT_TRUE(GetDataLogger().IsOpen());
  tl::Log first;
  std::string error;
  ASSERT_TRUE(tl::ReadLogFile((home_.GameFolder() + "first.spt").c_str(), &first, &error)) << error;
  EXPECT_EQ(first.verdict, tl::Verdict::kValid);
  EXPECT_EQ(GetDataLogger().GetPath(), home_.GameFolder() + "second.spt");
}

TEST_F(DataLoggerTest, TheHeaderAndTheChecksumReadBack) {
  PlayerField({0});
  GetPlayerFile().scene.sceneFile.Set("");  // an empty text still counts its zero
  GetPlayerFile().drivingAids.telemetryRate.Set(5);
  DataLogger& logger = GetDataLogger();
  logger.Open();
  ASSERT_TRUE(logger.IsOpen());
  EXPECT_EQ(logger.GetPath(), LogFile());
  float values[tl::kChannelCount];
  for (int i = 0; i < tl::kChannelCount; ++i) values[i] = 0.5f * i + 1.0f;
  logger.WriteSampleValues(values);
  logger.WriteAidStatus();
  logger.WriteSampleValues(values);
  logger.Close();
  const std::vector<uint8_t> closed = FileBytes(LogFile());
  // A second Close changes nothing.
  logger.Close();
  EXPECT_EQ(FileBytes(LogFile()), closed);

  const tl::Log log = ReadBack();
  const VehicleSlot& player = *dyn().GetPlayerSlot();
  EXPECT_EQ(log.seed[0], 0x11);
  EXPECT_EQ(log.seed[3], 0x44);
  EXPECT_EQ(log.verdict, tl::Verdict::kValid);
  EXPECT_EQ(log.storedChecksum, log.computedChecksum);
  EXPECT_FLOAT_EQ(log.samplePeriod, 0.2f);  // a sample every 64 ticks of 1/320 s
  EXPECT_EQ(log.driverName, player.GetDriverName());
  EXPECT_EQ(log.carName, player.GetDescription());
  EXPECT_EQ(log.vehicleFile, player.GetVehicleFile());
  EXPECT_EQ(log.sessionFile, "");
  ASSERT_EQ(log.channels.size(), 57u);
  EXPECT_EQ(log.channels, tl::ChannelNames());
  EXPECT_EQ(log.channels[0], "Elapsed Time (s)");
  EXPECT_EQ(log.channels[17], "Clutch");
  EXPECT_EQ(log.channels[18], "FL Wheelspin (rads/s)");
  EXPECT_EQ(log.channels[44], "RL Corner Weight");
  EXPECT_EQ(log.channels[53], "RR Corner Weight");
  EXPECT_EQ(log.channels[55], "Water Temperature");
  EXPECT_EQ(log.channels[56], "Oil Temperature");
  // Every channel's descriptor byte is 4: the reader refuses any other.
  EXPECT_EQ(log.SessionValue("Session"), "1");
  EXPECT_EQ(log.SessionValue("SamplePeriod"), "0.200000003");
  EXPECT_EQ(log.SessionValue("Build"), std::to_string(GetGame().GetBuildId()));
  EXPECT_FALSE(log.SessionValue("TerrainChecksum").empty());
  EXPECT_FALSE(log.SessionValue("GeometrySignature").empty());
  EXPECT_EQ(log.session.size(), 6u);
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_EQ(log.records[1].tag, tl::kTagSettings);
  ASSERT_EQ(log.samples.size(), 2u);
  for (int i = 0; i < tl::kChannelCount; ++i) EXPECT_EQ(log.samples[1][i], values[i]);

  // Any byte after the seed changed: the sum no longer agrees.
  std::vector<uint8_t> damaged = closed;
  damaged[damaged.size() - 7] ^= 0x01;
  tl::Log bad;
  std::string error;
  EXPECT_TRUE(tl::ReadLog(damaged.data(), damaged.size(), &bad, &error)) << error;
  EXPECT_EQ(bad.verdict, tl::Verdict::kMismatch);
  // A log never closed (its checksum word still 0).
  std::vector<uint8_t> open = closed;
  std::memset(open.data(), 0, 4);
  EXPECT_TRUE(tl::ReadLog(open.data(), open.size(), &bad, &error));
  EXPECT_EQ(bad.verdict, tl::Verdict::kNeverClosed);
  // Cut inside the last record.
  EXPECT_FALSE(tl::ReadLog(closed.data(), closed.size() - 3, &bad, &error));
}

TEST_F(DataLoggerTest, TimingLinesAreMaskedWithTheSampleBeforeThem) {
  PlayerField({0});
  DataLogger& logger = GetDataLogger();
  logger.Open();
  ASSERT_TRUE(logger.IsOpen());
  float values[tl::kChannelCount] = {};
  const struct {
    int line;
    float time;
    uint8_t tag;
  } lines[] = {{0, 12.5f, 3}, {1, 20.25f, 1}, {2, 31.0f, 2}, {7, 40.75f, 255}};
  for (const auto& l : lines) {
    values[0] = l.time - 0.01f;  // the elapsed time of the sample before the crossing
    logger.WriteSampleValues(values);
    logger.WriteTimingLine(l.line, l.time);
  }
  logger.Close();
  const tl::Log log = ReadBack();
  ASSERT_EQ(log.timingLines.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(log.timingLines[i].tag, lines[i].tag) << i;
    EXPECT_EQ(log.timingLines[i].time, lines[i].time) << i;
    // The stored word is not the time's own bits.
    uint32_t bits;
    std::memcpy(&bits, &lines[i].time, 4);
    EXPECT_NE(log.timingLines[i].masked, bits) << i;
  }
}

TEST_F(DataLoggerTest, TheSettingsWordBitByBit) {
  PlayerFile& p = GetPlayerFile();
  auto& a = p.drivingAids;
  for (auto* aid : {&a.steeringHelp, &a.throttleControl, &a.brakeHelp, &a.antilockBrakes, &a.spinRecovery,
                    &a.stabilityControl}) {
    aid->Set(2);
  }
  for (auto* flag : {&a.invulnerability, &a.autopit, &a.autoPaceLap, &a.oppositeLock, &a.noAIControl,
                     &a.pitcrewPush, &a.autoClutch, &a.autoReverse}) {
    flag->Set(true);
  }
  a.steeringHelpFunctionality.Set(3);
  a.halfRate.Set(1);
  const struct {
    int shift;
    uint32_t mask, value;
  } fields[] = {{0, 3, 2},  {2, 3, 2},  {4, 3, 2},  {6, 3, 2},  {8, 3, 2},  {10, 3, 1},
                {12, 3, 1}, {14, 3, 1}, {16, 3, 1}, {18, 3, 2}, {20, 3, 1}, {22, 3, 1},
                {24, 3, 3}, {26, 1, 1}, {27, 1, 1}, {28, 1, 1}, {29, 1, 1}, {30, 3, 0}};
  const uint32_t word = DataLogger::PackSettingsWord(kModeSimplified);
  for (const auto& f : fields) EXPECT_EQ((word >> f.shift) & f.mask, f.value) << "bit " << f.shift;
  // Driven by the player: bit 27 clear.
  EXPECT_EQ((DataLogger::PackSettingsWord(kModeFullModel) >> 27) & 1u, 0u);
  // Invulnerability off: the sixth field follows "Failure Rate" of the current mode.
  a.invulnerability.Set(false);
  p.mechanicalFailures.failureRate[0].Set(2);
  EXPECT_EQ((DataLogger::PackSettingsWord(kModeFullModel) >> 10) & 3u, 0u);
  p.mechanicalFailures.failureRate[0].Set(0);
  EXPECT_EQ((DataLogger::PackSettingsWord(kModeFullModel) >> 10) & 3u, 1u);

  // The settings record carries the word and the weather, temperatures in kelvin.
  PlayerField({0});
  GetWeather().SetAmbientTemperature(21.0f);
  GetWeather().SetTrackTemperature(30.0f);
  DataLogger& logger = GetDataLogger();
  logger.Open();
  logger.WriteAidStatus();
  logger.Close();
  const tl::Log log = ReadBack();
  ASSERT_EQ(log.settings.size(), 1u);
  EXPECT_EQ(log.settings[0].word, DataLogger::PackSettingsWord(dyn().GetPlayerSlot()->GetVehicle().GetControlMode()));
  EXPECT_FLOAT_EQ(log.settings[0].airKelvin, 294.16f);
  EXPECT_FLOAT_EQ(log.settings[0].trackKelvin, 303.16f);
  p.mechanicalFailures.failureRate[0].Reset();
  for (auto* aid : {&a.steeringHelp, &a.throttleControl, &a.brakeHelp, &a.antilockBrakes, &a.spinRecovery,
                    &a.stabilityControl, &a.steeringHelpFunctionality, &a.halfRate}) {
    aid->Reset();
  }
  for (auto* flag : {&a.invulnerability, &a.autopit, &a.autoPaceLap, &a.oppositeLock, &a.noAIControl,
                     &a.pitcrewPush, &a.autoClutch, &a.autoReverse}) {
    flag->Reset();
  }
}

TEST_F(DataLoggerTest, DynMansStepWritesSamplesEveryStepAndTheSettingsOnceASecond) {
  const struct {
    int step;
    int samples;  // over 321 ticks from counter 0: 0 .. 319 and 0 again
  } cases[] = {{8, 41}, {24, 15}, {320, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Session({0});
    DataLogger& logger = GetDataLogger();
    logger.Open();
    ASSERT_TRUE(logger.IsOpen());
    logger.SetSampleInterval(c.step);
    std::vector<int> counters;
    double clock = 0.0;
    for (int t = 0; t < 321; ++t) {
      counters.push_back(dyn().GetSubSecondCounter());
      clock += 1.0 / 320;
      FrameAt(clock);
    }
    logger.Close();
    ASSERT_EQ(counters.front(), 0);
    const tl::Log log = ReadBack();
    EXPECT_EQ(static_cast<int>(log.samples.size()), c.samples);
    // One settings record after the sample at counter 0, each time the counter is 0.
    ASSERT_EQ(log.settings.size(), 2u);
    for (size_t i = 0; i < log.records.size(); ++i) {
      if (log.records[i].tag == tl::kTagSettings) {
        EXPECT_EQ(log.records[i - 1].tag, tl::kTagSample);
      }
    }
    EXPECT_EQ(log.records[1].tag, tl::kTagSettings);
    EXPECT_EQ(log.records.back().tag, tl::kTagSettings);
  }
}

// A program that writes its argument count and arguments, one a line, beside itself.
std::string WriteStub(const std::string& folder) {
  const std::string path = folder + "/viewer stub";
  std::ofstream out(path);
  out << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
         "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n";
  out.close();
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path;
}

// Children of this process: all of them, or only those that ended and were not reaped.
int Children(bool zombiesOnly) {
  int n = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return 0;
  while (dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid() && (!zombiesOnly || state == 'Z')) ++n;
  }
  ::closedir(proc);
  return n;
}

TEST_F(DataLoggerTest, TheViewerGetsTheLogsAbsolutePathAsItsOneArgument) {
  const std::string stub = WriteStub(home_.Folder());
  PlayerField({0});
  GetPlayerFile().drivingAids.telemetryEXE.Set(stub.c_str());
  // A path with blanks and a quote stays one argument.
  GetPlayerFile().drivingAids.telemetryFile.Set("my logs\\it's \"fast\".spt");
  DataLogger& logger = GetDataLogger();
  logger.Open();
  ASSERT_TRUE(logger.IsOpen());
  const std::string expected = home_.GameFolder() + "my logs/it's \"fast\".spt";
  EXPECT_EQ(logger.GetPath(), expected);
  logger.Close();
  ASSERT_TRUE(logger.LaunchViewer());
  const std::string args = home_.Folder() + "/args.txt";
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(args) && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  std::ifstream in(args);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1\n" + expected + "\n");
  // The ended viewer is reaped without the game waiting for it. The viewer may still be
  // running (it has only just written its file), so wait until no child is left at all:
  // one left unreaped stays behind as a zombie.
  while (Children(false) > 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(Children(true), 0);
  EXPECT_EQ(Children(false), 0);
  // A program that does not exist.
  GetPlayerFile().drivingAids.telemetryEXE.Set((home_.Folder() + "/no such viewer").c_str());
  EXPECT_FALSE(logger.LaunchViewer());
}

}  // namespace

namespace {

TEST(DataLoggerViewer, TheDefaultViewerLiesInTheDemoInstallation) {
  // A relative "Telemetry EXE" lies in the installation (the game's current folder), found
  // whatever the case of its folders.
  const std::string before = os::CurrentDirectory();
  ASSERT_TRUE(os::ChangeDirectory(VORTREK_DEMO_DIR));
  const std::string program = DataLogger::ProgramPath(GetPlayerFile().drivingAids.telemetryEXE.Get());
  os::ChangeDirectory(before.c_str());
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program[0], '/');
  EXPECT_EQ(::access(program.c_str(), X_OK), 0) << program;
  std::ifstream in(program);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "#!/bin/sh");
}

}  // namespace
