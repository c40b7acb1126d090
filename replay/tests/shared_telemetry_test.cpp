// The shared telemetry page: its unset page, the frame made of the player's car, the page's
// life without a view and after a killed game, and an outside program reading it by the
// sequence counter while another thread writes as fast as it can.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/os_shared_memory.h"
#include "race/race_control.h"
#include "replay/shared_telemetry.h"
#include "replay/telemetry_page.h"
#include "replay/tests/run_program.h"

namespace {

namespace tp = telemetry_page;
using telemetry_test::Lines;
using telemetry_test::RunProgram;
using telemetry_test::TelemetryProgram;

// A page name of this test alone, set in VORTREK_TELEMETRY_PAGE for the test's length.
class PageName {
 public:
  PageName() {
    static int serial = 0;
    name_ = "/vortrek-unit-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
    if (const char* old = std::getenv(tp::kNameVariable)) old_ = old;
    ::setenv(tp::kNameVariable, name_.c_str(), 1);
  }
  explicit PageName(const std::string& name) : PageName() { ::setenv(tp::kNameVariable, name.c_str(), 1); }
  ~PageName() {
    os::SharedMemory::Unlink(name_.c_str());
    if (old_) {
      ::setenv(tp::kNameVariable, old_->c_str(), 1);
    } else {
      ::unsetenv(tp::kNameVariable);
    }
  }
  const std::string& Get() const { return name_; }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

uint32_t Word(const void* page, int offset) {
  uint32_t w = 0;
  std::memcpy(&w, static_cast<const uint8_t*>(page) + offset, 4);
  return w;
}

std::vector<uint8_t> ReadHexGolden(const char* file) {
  std::ifstream in(std::string(VORTREK_SOURCE_DIR) + "/replay/tests/golden/" + file);
  std::vector<uint8_t> bytes;
  unsigned value = 0;
  while (in >> std::hex >> value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

TEST(SharedTelemetryPage, ResetWritesTheUnsetPageInOneWrite) {
  PageName name;
  SharedTelemetry page;
  page.Create();
  ASSERT_TRUE(page.HasView());
  EXPECT_EQ(page.GetObjectName(), name.Get());
  const std::vector<uint8_t> golden = ReadHexGolden("telemetry_unset_page.hex");
  ASSERT_EQ(golden.size(), tp::kPageSize);
  TelemetryCar car;
  car.present = true;
  car.isPlayer = true;
  car.engineSpeed = 500.0f;
  tp::Publish(const_cast<void*>(page.GetView()), SharedTelemetry::BuildFrame(car));
  const uint32_t before = Word(page.GetView(), 0);
  page.Reset();
  const uint8_t* bytes = static_cast<const uint8_t*>(page.GetView());
  for (size_t i = 4; i < tp::kPageSize; ++i) EXPECT_EQ(bytes[i], golden[i]) << "byte " << i;
  const uint32_t after = Word(page.GetView(), 0);
  EXPECT_EQ(after % 2, 0u);
  EXPECT_GT(after, before);
  page.Destroy();
}

// A car of the player's slot: every value distinct, the lap clock's four conditions met.
TelemetryCar FakeCar() {
  TelemetryCar c;
  c.present = true;
  c.isPlayer = true;
  c.engineSpeed = 700.5f;
  c.maxEngineSpeed = 900.0f;
  c.fuel = 55.25f;
  c.tankCapacity = 83.0f;
  c.position[0] = 10.0f, c.position[1] = 2.5f, c.position[2] = -300.0f;
  c.velocity[0] = 3.0f, c.velocity[1] = 0.0f, c.velocity[2] = -4.0f;
  c.sessionLaps = 25;
  c.lapsCompleted = 3;
  c.bestLap = 31.5f;
  c.lastLap = 32.25f;
  c.timingState = 2;
  c.sinceLapStart = 12.75f;
  c.sessionPhase = 5;
  c.place = 4;
  c.carCount = 10;
  c.gear = 3;
  c.status = 5;
  c.fuelPressure = 45.0;
  c.oilPressure = 410.0;
  c.waterKelvin = 363.16;
  c.oilKelvin = 383.16;
  for (int w = 0; w < 4; ++w) {
    for (int k = 0; k < 3; ++k) c.tyreKelvin[w][k] = 350.16 + 10 * w + k;
  }
  return c;
}

TEST(SharedTelemetryPage, FillPublishesThePlayersCar) {
  struct Case {
    const char* what;
    std::function<void(TelemetryCar&)> change;
    std::function<void(const tp::Frame&)> check;
  };
  const auto near = [](float expected) {
    return [expected](float v) { return std::fabs(v - expected) < 1e-3f; };
  };
  const std::vector<Case> cases = {
      {"the car as it stands", [](TelemetryCar&) {},
       [&](const tp::Frame& f) {
         EXPECT_EQ(f.GetFloat(tp::kEngineSpeed), 700.5f);
         EXPECT_EQ(f.GetFloat(tp::kMaxEngineSpeed), 900.0f);
         EXPECT_EQ(f.GetFloat(tp::kFuelPressure), 45.0f);
         EXPECT_EQ(f.GetFloat(tp::kFuel), 55.25f);
         EXPECT_EQ(f.GetFloat(tp::kTankCapacity), 83.0f);
         EXPECT_TRUE(near(90.0f)(f.GetFloat(tp::kWaterTemperature)));
         EXPECT_TRUE(near(110.0f)(f.GetFloat(tp::kOilTemperature)));
         EXPECT_EQ(f.GetFloat(tp::kOilPressure), 410.0f);
         EXPECT_EQ(f.GetFloat(tp::kSpeed), 5.0f);  // the velocity's length
         EXPECT_EQ(f.GetInt(tp::kSessionLaps), 25);
         EXPECT_EQ(f.GetInt(tp::kLapsCompleted), 3);
         EXPECT_EQ(f.GetFloat(tp::kBestLap), 31.5f);
         EXPECT_EQ(f.GetFloat(tp::kLastLap), 32.25f);
         EXPECT_EQ(f.GetFloat(tp::kCurrentLap), 12.75f);
         EXPECT_EQ(f.GetInt(tp::kPlace), 4);
         EXPECT_EQ(f.GetInt(tp::kCarCount), 10);
         EXPECT_EQ(f.GetFloat(tp::kGear), 3.0f);
         // Wheel by wheel, left, centre, right.
         for (int w = 0; w < 4; ++w) {
           for (int k = 0; k < 3; ++k) {
             EXPECT_TRUE(near(77.0f + 10 * w + k)(f.GetFloat(tp::kTyreTemperatures + 4 * (3 * w + k))))
                 << "wheel " << w << " part " << k;
           }
         }
         EXPECT_EQ(f.GetInt(tp::kStatus), 5);
         const float pos[3] = {10.0f, 2.5f, -300.0f}, vel[3] = {3.0f, 0.0f, -4.0f};
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(f.GetFloat(tp::kPosition + 4 * i), pos[i]);
           EXPECT_EQ(f.GetFloat(tp::kPositionAgain + 4 * i), pos[i]);
           EXPECT_EQ(f.GetFloat(tp::kVelocity + 4 * i), vel[i]);
         }
         for (int offset = 0; offset < tp::kEngineSpeed; offset += 4) EXPECT_EQ(f.GetBits(offset), 0u);
       }},
      {"before the first lap",
       [](TelemetryCar& c) {
         c.lapsCompleted = 0;
         c.lastLap = 40.0f;  // whatever the status holds, no lap is done
       },
       [](const tp::Frame& f) {
         EXPECT_EQ(f.GetInt(tp::kLapsCompleted), 0);
         EXPECT_EQ(f.GetFloat(tp::kLastLap), -1.0f);
       }},
      {"a fuel pressure of exactly -1", [](TelemetryCar& c) { c.fuelPressure = -1.0; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetBits(tp::kFuelPressure), tp::kNotMinusOneBits); }},
      {"a water temperature of exactly -1 C", [](TelemetryCar& c) { c.waterKelvin = 272.16; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetBits(tp::kWaterTemperature), tp::kNotMinusOneBits); }},
      {"an oil temperature of exactly -1 C", [](TelemetryCar& c) { c.oilKelvin = 272.16; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetBits(tp::kOilTemperature), tp::kNotMinusOneBits); }},
      {"an oil pressure of exactly -1", [](TelemetryCar& c) { c.oilPressure = -1.0; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetBits(tp::kOilPressure), tp::kNotMinusOneBits); }},
      {"not the player's car",
       [](TelemetryCar& c) {
         c.isPlayer = false;
         c.velocity[0] = 6.0f, c.velocity[2] = -8.0f;
         c.position[0] = 11.0f;
       },
       [](const tp::Frame& f) {
         for (int offset : {tp::kFuelPressure, tp::kWaterTemperature, tp::kOilTemperature, tp::kOilPressure}) {
           EXPECT_EQ(f.GetFloat(offset), -1.0f) << offset;
         }
         for (int i = 0; i < 12; ++i) EXPECT_EQ(f.GetFloat(tp::kTyreTemperatures + 4 * i), -1.0f);
         EXPECT_EQ(f.GetInt(tp::kStatus), -1);
         EXPECT_EQ(f.GetFloat(tp::kSpeed), 10.0f);
         EXPECT_EQ(f.GetFloat(tp::kPosition), 11.0f);
         EXPECT_EQ(f.GetFloat(tp::kPositionAgain), 11.0f);
         EXPECT_EQ(f.GetFloat(tp::kEngineSpeed), 700.5f);
       }},
      {"a session without a lap limit", [](TelemetryCar& c) { c.sessionLaps = race::kNoLapLimit; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetInt(tp::kSessionLaps), -1); }},
      {"reverse gear", [](TelemetryCar& c) { c.gear = -1; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kGear), -1.0f); }},
      {"the lap clock: lap state not 2", [](TelemetryCar& c) { c.timingState = 1; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), -1.0f); }},
      {"the lap clock: a lap beginning later", [](TelemetryCar& c) { c.sinceLapStart = -0.5f; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), -1.0f); }},
      {"the lap clock: a lap begun this instant", [](TelemetryCar& c) { c.sinceLapStart = 0.0f; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), 0.0f); }},
      {"the lap clock: finished", [](TelemetryCar& c) { c.finished = true; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), -1.0f); }},
      {"the lap clock: in the pit lane", [](TelemetryCar& c) { c.inPitLane = true; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), -1.0f); }},
      {"the lap clock: before the countdown", [](TelemetryCar& c) { c.sessionPhase = 3; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), -1.0f); }},
      {"the lap clock: from the countdown on", [](TelemetryCar& c) { c.sessionPhase = 4; },
       [](const tp::Frame& f) { EXPECT_EQ(f.GetFloat(tp::kCurrentLap), 12.75f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelemetryCar car = FakeCar();
    c.change(car);
    c.check(SharedTelemetry::BuildFrame(car));
  }
  // No car in the player slot: the unset page.
  const tp::Frame unset = tp::UnsetFrame();
  PageName name;
  SharedTelemetry page;
  page.Create();
  ASSERT_TRUE(page.HasView());
  page.Fill();  // the game's globals hold no field here
  for (int i = 1; i < tp::kWords; ++i) EXPECT_EQ(Word(page.GetView(), 4 * i), unset.words[i]) << "word " << i;
  page.Destroy();
}

TEST(SharedTelemetryPage, WithoutAViewNothingHappens) {
  // A name longer than any object name may be: the object cannot be made.
  PageName name(std::string(300, 'x'));
  SharedTelemetry page;
  page.Create();
  EXPECT_FALSE(page.HasView());
  EXPECT_EQ(page.GetView(), nullptr);
  page.Reset();
  page.Fill();
  page.Destroy();
  EXPECT_FALSE(page.HasView());
}

TEST(SharedTelemetryPage, APageLeftByAKilledGameIsReusedAndDestroyRemovesIt) {
  PageName name;
  {
    // The killed game's page: stopped in the middle of a write, with a frame's values.
    os::SharedMemory left;
    ASSERT_TRUE(left.Create(name.Get().c_str(), tp::kPageSize, 0600));
    std::memset(left.GetView(), 0x5A, tp::kPageSize);
    tp::SetSequence(left.GetView(), 77);
  }
  ASSERT_TRUE(os::SharedMemory::Exists(name.Get().c_str()));
  SharedTelemetry page;
  page.Create();
  ASSERT_TRUE(page.HasView());
  EXPECT_EQ(Word(page.GetView(), 0), 2u);  // a new counter, one write made
  const tp::Frame unset = tp::UnsetFrame();
  for (int i = 1; i < tp::kWords; ++i) EXPECT_EQ(Word(page.GetView(), 4 * i), unset.words[i]) << "word " << i;
  page.Destroy();
  EXPECT_FALSE(os::SharedMemory::Exists(name.Get().c_str()));
  // A reader now finds no page.
  EXPECT_EQ(RunProgram({TelemetryProgram(), "page", name.Get()}).status, 1);
}

// Frame k: word i (1..44) holds k * 45 + i.
tp::Frame NumberedFrame(uint32_t k) {
  tp::Frame f;
  for (int i = 1; i < tp::kWords; ++i) f.words[i] = k * 45u + static_cast<uint32_t>(i);
  return f;
}

TEST(SharedTelemetryPage, AnOutsideReaderTakesWholeFramesWhileTheWriterRuns) {
  PageName name;
  SharedTelemetry page;
  page.Create();
  ASSERT_TRUE(page.HasView());
  void* view = const_cast<void*>(page.GetView());
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> written{0};
  std::thread writer([&] {
    // A frame every 50 us: still many frames between two of the reader's copies, but not a
    // writer so busy that a reader on a loaded machine never finds the page between writes.
    for (uint32_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
      tp::Publish(view, NumberedFrame(k));
      written.store(k, std::memory_order_relaxed);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  const telemetry_test::ProgramResult r =
      RunProgram({TelemetryProgram(), "page", name.Get(), "--raw", "--time", "2", "--interval", "0.001"});
  stop = true;
  writer.join();
  EXPECT_EQ(r.status, 0) << r.out;
  std::set<uint32_t> frames;
  uint64_t copies = 0, again = 0;
  bool summaryRead = false;
  for (const std::string& line : Lines(r.out)) {
    if (std::sscanf(line.c_str(), "copies %lu read again %lu", &copies, &again) == 2) {
      summaryRead = true;
      continue;
    }
    std::istringstream in(line);
    std::vector<uint32_t> words;
    std::string hex;
    while (in >> hex) words.push_back(static_cast<uint32_t>(std::stoul(hex, nullptr, 16)));
    ASSERT_EQ(words.size(), static_cast<size_t>(tp::kWords)) << line;
    EXPECT_EQ(words[0] % 2, 0u);
    const uint32_t k = (words[1] - 1u) / 45u;
    for (int i = 1; i < tp::kWords; ++i) ASSERT_EQ(words[i], k * 45u + static_cast<uint32_t>(i)) << "a torn copy: " << line;
    // Frame k was the k-th write after the reset: the counter tells the same.
    EXPECT_EQ(words[0], 2u * (k + 1u));
    frames.insert(k);
  }
  EXPECT_TRUE(summaryRead);
  EXPECT_GT(copies, 100u);
  EXPECT_EQ(copies, Lines(r.out).size() - 1);
  // The reader followed the writer: many different frames (how many depends on how the two
  // threads were scheduled).
  EXPECT_GT(frames.size(), 10u);
  std::printf("copies %lu, read again %lu, frames written %u\n", static_cast<unsigned long>(copies),
              static_cast<unsigned long>(again), written.load());
  page.Destroy();
}

TEST(SharedTelemetryPage, AReaderGivesUpOnAPageLeftInAWrite) {
  PageName name;
  SharedTelemetry page;
  page.Create();
  ASSERT_TRUE(page.HasView());
  // A writer stopped between its two increments.
  tp::SetSequence(const_cast<void*>(page.GetView()), 5);
  const telemetry_test::ProgramResult r =
      RunProgram({TelemetryProgram(), "page", name.Get(), "--bound", "0.2", "--count", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  tp::Frame frame;
  EXPECT_EQ(tp::ReadFrame(page.GetView(), &frame, 0.01), tp::ReadResult::kBusy);
  page.Destroy();
}

}  // namespace
