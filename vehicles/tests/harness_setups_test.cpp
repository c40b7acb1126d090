// Races run by the headless harness with garage setups: every car is built over the setup
// file its slot names, and reading them writes no error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "shell/call_log.h"
#include "shell/trace_log.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"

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

TEST(HarnessSetups, EveryCarIsBuiltOverItsSlotsSetupFile) {
  ErrorCapture errors;
  RaceHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.BeginSession(SessionPlan{{0, 1, 1, 1, 1, 1, 1, 1, 1, 1}}));
  DynMan& dyn = GetDynMan();
  constexpr char kAiSetup[] = "Vehicles\\Stock\\ai.svm";
  for (int id = 1; id < 10; ++id) dyn.GetSlotById(id)->SetSetupFile(kAiSetup);
  h.SetCallLogging(true);
  h.RestartSession();
  for (int id = 1; id < 10; ++id) {
    EXPECT_STREQ(dyn.GetSlotById(id)->GetSetupFile(), kAiSetup) << id;
    EXPECT_EQ(CountCalls("VehicleDescription::Load(setup)", id), 1) << id;
  }
  h.RunFrames(10);
  h.SetCallLogging(false);
  h.EndSession();
  h.Finish();
  EXPECT_EQ(errors.Text(), "");
}

}  // namespace
