// Races run by the headless harness with the garage setup library: the folders and default
// setups of a fresh profile, every car's setup file, and no error on the way.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/call_log.h"
#include "shell/trace_log.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "shell/config.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_description.h"

namespace {

using harness::RaceHarness;
using harness::SessionPlan;

// Level-1 trace lines (errors) written while the object lives.
class ErrorCapture {
 public:
  ErrorCapture() : file_(std::tmpfile()) { GetTraceLog().SetErrorStream(file_); }
  ~ErrorCapture() {
    GetTraceLog().SetErrorStream(nullptr);
    if (file_ != nullptr) std::fclose(file_);
  }
  std::string Text() const {
    std::string text;
    if (file_ == nullptr) return text;
    std::fflush(file_);
    std::rewind(file_);
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) text.append(buffer, n);
    return text;
  }

 private:
  FILE* file_;
};

int CountCalls(const char* call, int slot) {
  int n = 0;
  for (const CallLogEntry& e : GetCallLog().Entries())
    if (std::strcmp(e.call, call) == 0 && e.slot == slot) ++n;
  return n;
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

// A fresh per-user folder: the library makes the oval's folder with its two default setups,
// the player's car loads the race setup through the working copy, the other cars get the
// computer's setup, or with "Vehicle Specific AI Setups" their own folder's race and
// qualifying setups; every car is built over the file its slot names.
TEST(HarnessSetups, TheLibraryChoosesEveryCarsSetup) {
  ErrorCapture errors;
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  const std::string save = GetConfig().GetSaveDir();
  DynMan& dyn = GetDynMan();
  struct Case {
    bool own;
    int session;
    const char* aiFile;
  };
  const Case cases[] = {{false, 7, "OvalAI.svm"}, {true, 7, "\\Oval.race.svm"}, {true, 5, "\\Oval.qual.svm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.aiFile);
    GetPlayerFile().game.vehicleSpecificAISetups.Set(c.own);
    h.SetCallLogging(true);
    SessionPlan plan{{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    plan.sessionType = c.session;
    ASSERT_TRUE(h.BeginSession(plan));
    for (const char* copy : {"OvalRace.svm", "OvalQualify.svm"})
      EXPECT_TRUE(os::FileExists((save + "Player\\Settings\\Oval\\" + copy).c_str())) << copy;
    EXPECT_TRUE(EndsWithNoCase(dyn.GetSlotById(0)->GetSetupFile(), "tempGarage.svm"))
        << dyn.GetSlotById(0)->GetSetupFile();
    // OvalRace.svm's springs (the car's default front spring is 6).
    EXPECT_EQ(GetVehicleSetup().Wheel(0, VehicleSetup::kSpring).index, 8);
    EXPECT_EQ(GetVehicleSetup().Wheel(2, VehicleSetup::kSpring).index, 10);
    for (int id = 1; id < 10; ++id) {
      EXPECT_TRUE(EndsWithNoCase(dyn.GetSlotById(id)->GetSetupFile(), c.aiFile)) << dyn.GetSlotById(id)->GetSetupFile();
      if (c.own) {
        EXPECT_TRUE(EndsWithNoCase(dyn.GetSlotById(id)->GetSetupFile(), std::string("Stock") + c.aiFile));
      }
      EXPECT_EQ(CountCalls("VehicleDescription::Load(setup)", id), 1) << id;
    }
    h.RunFrames(5);
    h.SetCallLogging(false);
    h.EndSession();
  }
  h.Finish();
  EXPECT_EQ(errors.Text(), "");
}

}  // namespace
