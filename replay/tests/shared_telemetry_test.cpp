// The shared telemetry page: its unset page, the frame made of the player's car, the page's
// life without an object, how a game claims its page whatever it finds under the name, a page
// shrunk from outside, two games and a dedicated server side by side, a killed game's page,
// and an outside program reading a page by the sequence counter while another thread writes
// as fast as it can.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

#include "net/netcomm.h"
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
    for (int n = 1; n <= tp::kMaxPages; ++n) os::SharedMemory::Unlink(tp::NthPageName(name_, n).c_str());
    if (old_) {
      ::setenv(tp::kNameVariable, old_->c_str(), 1);
    } else {
      ::unsetenv(tp::kNameVariable);
    }
  }
  const std::string& Get() const { return name_; }
  std::string Nth(int n) const { return tp::NthPageName(name_, n); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

uint32_t Word(const void* page, int offset) {
  uint32_t w = 0;
  std::memcpy(&w, static_cast<const uint8_t*>(page) + offset, 4);
  return w;
}

// The page's bytes as a reader finds them now (empty when the object is missing or short).
std::vector<uint8_t> PageBytes(const std::string& name) {
  os::SharedMemory reader;
  std::vector<uint8_t> bytes(tp::kPageSize);
  if (!reader.OpenReadOnly(name.c_str()) || !reader.Read(0, bytes.data(), bytes.size())) return {};
  return bytes;
}

// An object made the way the test says, as another program (or another user) would leave it.
// Returns false when the test cannot make it so (another owner needs root).
bool MakeObject(const std::string& name, size_t size, mode_t mode, uid_t owner, uint8_t fill) {
  const std::string object = os::SharedMemoryObjectName(name.c_str());
  const int fd = ::shm_open(object.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  const std::vector<uint8_t> bytes(size, fill);
  ok = ok && (size == 0 || ::pwrite(fd, bytes.data(), size, 0) == static_cast<ssize_t>(size));
  ok = ok && ::fchmod(fd, mode) == 0 && ::fchown(fd, owner, static_cast<gid_t>(-1)) == 0;
  ::close(fd);
  if (!ok) ::shm_unlink(object.c_str());
  return ok;
}

struct stat Stat(const std::string& name) {
  struct stat st = {};
  ::stat(("/dev/shm" + os::SharedMemoryObjectName(name.c_str())).c_str(), &st);
  return st;
}

// The reader's exit status and its whole output (stderr is not kept).
telemetry_test::ProgramResult ReadPage(const std::vector<std::string>& args) {
  std::vector<std::string> all = {TelemetryProgram()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(all);
}

// The reader's "rpm" of its first line.
double ReadRpm(const std::string& out) {
  const size_t at = out.find(" rpm=");
  return at == std::string::npos ? std::nan("") : std::atof(out.c_str() + at + 5);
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
  ASSERT_TRUE(page.HasPage());
  EXPECT_EQ(page.GetObjectName(), name.Get());
  const std::vector<uint8_t> golden = ReadHexGolden("telemetry_unset_page.hex");
  ASSERT_EQ(golden.size(), tp::kPageSize);
  TelemetryCar car;
  car.present = true;
  car.isPlayer = true;
  car.engineSpeed = 500.0f;
  ASSERT_TRUE(page.Publish(SharedTelemetry::BuildFrame(car)));
  const uint32_t before = Word(PageBytes(name.Get()).data(), 0);
  page.Reset();
  const std::vector<uint8_t> bytes = PageBytes(name.Get());
  ASSERT_EQ(bytes.size(), tp::kPageSize);
  for (size_t i = 4; i < tp::kPageSize; ++i) EXPECT_EQ(bytes[i], golden[i]) << "byte " << i;
  const uint32_t after = Word(bytes.data(), 0);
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
  ASSERT_TRUE(page.HasPage());
  page.Fill();  // the game's globals hold no field here
  const std::vector<uint8_t> bytes = PageBytes(name.Get());
  ASSERT_EQ(bytes.size(), tp::kPageSize);
  for (int i = 1; i < tp::kWords; ++i) EXPECT_EQ(Word(bytes.data(), 4 * i), unset.words[i]) << "word " << i;
  page.Destroy();
}

TEST(SharedTelemetryPage, WithoutAPageNothingHappens) {
  // A name longer than any object name may be: the object cannot be made.
  PageName name(std::string(300, 'x'));
  SharedTelemetry page;
  page.Create();
  EXPECT_FALSE(page.HasPage());
  EXPECT_FALSE(page.Publish(tp::UnsetFrame()));
  page.Reset();
  page.Fill();
  page.Destroy();
  EXPECT_FALSE(page.HasPage());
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
  ASSERT_TRUE(page.HasPage());
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> written{0};
  std::thread writer([&] {
    // A frame every 50 us: still many frames between two of the reader's copies, but not a
    // writer so busy that a reader on a loaded machine never finds the page between writes.
    for (uint32_t k = 1; !stop.load(std::memory_order_relaxed); ++k) {
      page.Publish(NumberedFrame(k));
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
  ASSERT_TRUE(page.HasPage());
  // A writer stopped between its two increments.
  const int fd = ::shm_open(name.Get().c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  const uint32_t odd = 5;
  ASSERT_EQ(::pwrite(fd, &odd, 4, 0), 4);
  ::close(fd);
  const telemetry_test::ProgramResult r =
      RunProgram({TelemetryProgram(), "page", name.Get(), "--bound", "0.2", "--count", "1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  os::SharedMemory reader;
  ASSERT_TRUE(reader.OpenReadOnly(name.Get().c_str()));
  const void* view = reader.MapReadOnly(tp::kPageSize);
  ASSERT_NE(view, nullptr);
  tp::Frame frame;
  EXPECT_EQ(tp::ReadFrame(view, &frame, 0.01), tp::ReadResult::kBusy);
  page.Destroy();
}

// How a game claims its page, by what it finds under the page's name: it never adopts an
// object another user could write or forge, never blocks, and each case ends with a page of
// its own (0644, the game's user, 180 bytes, unset, held) under the name the rule gives.
TEST(SharedTelemetryPage, EachObjectFoundUnderTheNameEndsAsDocumented) {
  const uid_t me = ::geteuid();
  constexpr uid_t kNobody = 65534;
  struct Case {
    const char* what;
    // Leaves the object under `name`; false when this machine cannot (another owner needs root).
    std::function<bool(const std::string& name)> make;
    int page;  // the page the game ends with: 1 the name itself, 2 the next
    // What became of the object found (its stat before the game came).
    std::function<void(const std::string& name, const struct stat& before)> found;
  };
  SharedTelemetry other;  // the running game of the "held" case
  const auto untouched = [](const std::string& name, const struct stat& before) {
    const struct stat now = Stat(name);
    EXPECT_EQ(now.st_ino, before.st_ino);
    EXPECT_EQ(now.st_uid, before.st_uid);
    EXPECT_EQ(now.st_mode, before.st_mode);
    EXPECT_EQ(now.st_size, before.st_size);
  };
  const std::vector<Case> cases = {
      {"no object", [](const std::string&) { return true; }, 1, {}},
      {"our own page left by a killed game in the middle of a write",
       [me](const std::string& name) {
         if (!MakeObject(name, tp::kPageSize, 0600, me, 0x5A)) return false;
         const int fd = ::shm_open(name.c_str(), O_RDWR, 0);
         const uint32_t odd = 77;
         const bool ok = fd >= 0 && ::pwrite(fd, &odd, 4, 0) == 4;
         if (fd >= 0) ::close(fd);
         return ok;
       },
       1,
       [](const std::string& name, const struct stat& before) {
         EXPECT_EQ(Stat(name).st_ino, before.st_ino) << "taken over, not made anew";
       }},
      {"our own object cut short", [me](const std::string& name) { return MakeObject(name, 7, 0644, me, 0); }, 1, {}},
      {"our own object others may write",
       [me](const std::string& name) { return MakeObject(name, tp::kPageSize, 0666, me, 0x5A); }, 1,
       [](const std::string& name, const struct stat& before) {
         EXPECT_NE(Stat(name).st_ino, before.st_ino) << "made anew: a writer holding the old one writes nowhere";
       }},
      {"another user's object",
       [](const std::string& name) { return MakeObject(name, tp::kPageSize, 0644, kNobody, 0x5A); }, 2,
       [&](const std::string& name, const struct stat& before) {
         untouched(name, before);
         const std::vector<uint8_t> bytes = PageBytes(name);
         EXPECT_EQ(bytes, std::vector<uint8_t>(tp::kPageSize, 0x5A));
       }},
      {"another user's object anyone may write",
       [](const std::string& name) { return MakeObject(name, tp::kPageSize, 0666, kNobody, 0x5A); }, 2, untouched},
      {"another user's empty object", [](const std::string& name) { return MakeObject(name, 0, 0666, kNobody, 0); },
       2, untouched},
      {"a FIFO of that name",
       [](const std::string& name) {
         return ::mkfifo(("/dev/shm" + os::SharedMemoryObjectName(name.c_str())).c_str(), 0644) == 0;
       },
       2, [](const std::string& name, const struct stat&) { EXPECT_TRUE(S_ISFIFO(Stat(name).st_mode)); }},
      {"a folder of that name",
       [](const std::string& name) {
         return ::mkdir(("/dev/shm" + os::SharedMemoryObjectName(name.c_str())).c_str(), 0755) == 0;
       },
       2,
       [](const std::string& name, const struct stat&) {
         EXPECT_TRUE(S_ISDIR(Stat(name).st_mode));
         ::rmdir(("/dev/shm" + os::SharedMemoryObjectName(name.c_str())).c_str());
       }},
      {"a page a running game holds",
       [&other](const std::string&) {
         other.Create();
         return other.HasPage();
       },
       2,
       [&other](const std::string& name, const struct stat&) {
         EXPECT_EQ(other.GetObjectName(), name);
         EXPECT_TRUE(other.Publish(tp::UnsetFrame()));
         other.Destroy();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PageName name;
    if (!c.make(name.Get())) {
      std::printf("skipped \"%s\": this user cannot make it (another owner needs root)\n", c.what);
      continue;
    }
    const struct stat before = Stat(name.Get());
    SharedTelemetry page;
    page.Create();
    ASSERT_TRUE(page.HasPage());
    const std::string mine = name.Nth(c.page);
    EXPECT_EQ(page.GetObjectName(), mine);
    const struct stat st = Stat(mine);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, me);
    EXPECT_EQ(st.st_size, static_cast<off_t>(tp::kPageSize));
    const std::vector<uint8_t> bytes = PageBytes(mine);
    ASSERT_EQ(bytes.size(), tp::kPageSize);
    EXPECT_EQ(Word(bytes.data(), 0), 2u);  // a new counter, one write made
    const tp::Frame unset = tp::UnsetFrame();
    for (int i = 1; i < tp::kWords; ++i) EXPECT_EQ(Word(bytes.data(), 4 * i), unset.words[i]) << "word " << i;
    os::SharedMemory reader;
    ASSERT_TRUE(reader.OpenReadOnly(mine.c_str()));
    EXPECT_TRUE(reader.IsHeld());
    if (c.found) c.found(name.Get(), before);
    page.Destroy();
    EXPECT_FALSE(os::SharedMemory::Exists(mine.c_str()));
    EXPECT_FALSE(reader.IsHeld());
  }
}

// Whatever another program does to the object (it shrinks or empties it, even while a reader
// has it mapped), the game's next write makes the page whole again; a reader that finds it
// short says so.
TEST(SharedTelemetryPage, APageShrunkFromOutsideNeverStopsTheGame) {
  PageName name;
  SharedTelemetry page;
  page.Create();
  ASSERT_TRUE(page.HasPage());
  os::SharedMemory mapped;  // an outside reader's mapping, left alone while the object is short
  ASSERT_TRUE(mapped.OpenReadOnly(name.Get().c_str()));
  ASSERT_NE(mapped.MapReadOnly(tp::kPageSize), nullptr);
  TelemetryCar car = FakeCar();
  for (const off_t size : {off_t{0}, off_t{100}, off_t{3}}) {
    SCOPED_TRACE(size);
    const int fd = ::shm_open(name.Get().c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
    const telemetry_test::ProgramResult shortPage = ReadPage({"page", name.Get()});
    EXPECT_EQ(shortPage.status, 4) << shortPage.out;
    EXPECT_EQ(shortPage.out, "");
    car.engineSpeed += 100.0f;
    ASSERT_TRUE(page.Publish(SharedTelemetry::BuildFrame(car)));
    EXPECT_EQ(Stat(name.Get()).st_size, static_cast<off_t>(tp::kPageSize));
    tp::Frame frame;
    ASSERT_EQ(tp::ReadFrame(mapped.MapReadOnly(tp::kPageSize), &frame, 1.0), tp::ReadResult::kWhole);
    EXPECT_EQ(frame.GetFloat(tp::kEngineSpeed), car.engineSpeed);
    EXPECT_EQ(frame.GetSequence(), page.GetSequence());
  }
  page.Destroy();
}

// Two games of one user run at once: the first has the page of the name itself, the second the
// name with "-2"; each writes and each reader reads its own, and the first to end removes only
// its own. A dedicated server beside them makes no page at all; a game started later takes the
// first name free again.
TEST(SharedTelemetryPage, TwoGamesAndADedicatedServerEachHaveTheirOwn) {
  PageName name;
  TelemetryCar car = FakeCar();
  SharedTelemetry first, second, server, later;
  first.Create();
  second.Create();
  ASSERT_TRUE(first.HasPage());
  ASSERT_TRUE(second.HasPage());
  EXPECT_EQ(first.GetObjectName(), name.Get());
  EXPECT_EQ(second.GetObjectName(), name.Nth(2));
  car.engineSpeed = 100.0f;
  ASSERT_TRUE(first.Publish(SharedTelemetry::BuildFrame(car)));
  car.engineSpeed = 200.0f;
  ASSERT_TRUE(second.Publish(SharedTelemetry::BuildFrame(car)));

  GetNetComm().SetRoleForTest(true, true, true);
  server.Create();
  GetNetComm().SetRoleForTest(false, false, false);
  EXPECT_FALSE(server.HasPage());
  EXPECT_FALSE(os::SharedMemory::Exists(name.Nth(3).c_str()));

  // The reader prints revolutions per minute: 100 rad/s are 954.9 rpm.
  const telemetry_test::ProgramResult one = ReadPage({"page", name.Get()});
  const telemetry_test::ProgramResult two = ReadPage({"page", name.Nth(2)});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(two.status, 0) << two.out;
  EXPECT_NEAR(ReadRpm(one.out), 954.9, 0.1) << one.out;
  EXPECT_NEAR(ReadRpm(two.out), 1909.9, 0.1) << two.out;
  EXPECT_NE(one.out.find(" maxrpm=8594.4 "), std::string::npos) << one.out;  // 900 rad/s
  const telemetry_test::ProgramResult listed = ReadPage({"pages", name.Get()});
  EXPECT_EQ(listed.status, 0);
  ASSERT_EQ(Lines(listed.out).size(), 2u) << listed.out;
  EXPECT_EQ(Lines(listed.out)[0].rfind(name.Get() + " owner=", 0), 0u) << listed.out;
  EXPECT_NE(Lines(listed.out)[1].find(" size=180 held"), std::string::npos) << listed.out;

  first.Destroy();
  EXPECT_EQ(ReadPage({"page", name.Get()}).status, 1);
  const telemetry_test::ProgramResult still = ReadPage({"page", name.Nth(2)});
  EXPECT_EQ(still.status, 0);
  EXPECT_NEAR(ReadRpm(still.out), 1909.9, 0.1) << still.out;
  later.Create();
  EXPECT_EQ(later.GetObjectName(), name.Get());
  second.Destroy();
  later.Destroy();
}

// A game killed in the middle of a session leaves its page: a reader says its writer is gone,
// a game started meanwhile passes it over only while the killed one runs, and the next game
// takes it over. The killed game is a child process; its waits are bounded.
TEST(SharedTelemetryPage, AKilledGamesPageIsToldAndTakenOver) {
  PageName name;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::alarm(120);
    SharedTelemetry game;
    game.Create();
    TelemetryCar car = FakeCar();
    const char ok = game.HasPage() && game.Publish(SharedTelemetry::BuildFrame(car)) ? 'y' : 'n';
    if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(ok, 'y');

  // Live: the page is held; copies that see no new frame say so.
  EXPECT_EQ(ReadPage({"page", name.Get()}).status, 0);
  const telemetry_test::ProgramResult still = ReadPage({"page", name.Get(), "--count", "3", "--interval", "0.01"});
  EXPECT_EQ(still.status, 5) << still.out;
  SharedTelemetry meanwhile;
  meanwhile.Create();
  EXPECT_EQ(meanwhile.GetObjectName(), name.Nth(2));

  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  const telemetry_test::ProgramResult gone = ReadPage({"page", name.Get()});
  EXPECT_EQ(gone.status, 3) << gone.out;
  EXPECT_NEAR(ReadRpm(gone.out), 700.5 * 9.5492966, 0.1) << "the last frame is still shown";
  const telemetry_test::ProgramResult listed = ReadPage({"pages", name.Get()});
  EXPECT_NE(listed.out.find("not held"), std::string::npos) << listed.out;

  SharedTelemetry next;
  next.Create();
  EXPECT_EQ(next.GetObjectName(), name.Get());
  EXPECT_EQ(ReadPage({"page", name.Get()}).status, 0);
  next.Destroy();
  meanwhile.Destroy();
}

}  // namespace
