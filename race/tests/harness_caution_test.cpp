// A full-course caution in a whole harness race: a car stopped on track brings the yellow,
// the field lines up behind the pace car, the pits close and open, the field restarts and the
// race runs to its results file. The cars, and the pace car once out, are driven by the
// harness's scripted driver (the AI's caution modes and pit-road driving come later); under
// yellow each keeps its distance to the car ahead of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "race/caution_lineup.h"
#include "race/pace_car.h"
#include "race/race_control.h"
#include "race/steward.h"
#include "race/tests/caution_field.h"
#include "race/tests/client_run.h"
#include "race/tests/race_control_plan.h"
#include "race/tests/results_check.h"
#include "replay/replay.h"
#include "shell/call_log.h"
#include "shell/game.h"
#include "shell/message_log.h"
#include "shell/vidman.h"
#include "tests/harness/race_harness.h"
#include "tools/lib/track_description.h"
#include "vehicles/dynman.h"

namespace {

using harness::HarnessOptions;
using harness::RaceHarness;
using harness::SessionPlan;

constexpr int kCars = race_control_plan::kCars;
constexpr int kScanSpace = 57;
constexpr int kStoppedCar = 5;
constexpr int kLappedCar = 9;
constexpr int kDisabledCar = 7;
constexpr int kRaceLaps = 20;
// The lapped car drives slowly until it is this many laps behind the leader (for at most
// kLappedCarSlowFor seconds): at the yellow it then runs among the field a quarter of a lap
// behind the leader, lines up behind it and is more than a lap down at the restart. Only just
// a lap down (slowed for a fixed time, as before), it could cross the line just after the
// yellow and just ahead of a leader that had crossed before it, line up first and run ahead
// of the leader to the restart, which then counts it on the lead lap.
constexpr float kLappedCarLapsLost = 1.7f;
constexpr float kLappedCarSlowFor = 100.0f;

HarnessOptions Frames() {
  HarnessOptions o;
  o.frameStep = 1.0 / 20.0;
  o.seed = 11;
  return o;
}

using race_control_plan::Slot;
using race_control_plan::Status;

// Every piece the message log shows the text as is live.
bool Shown(const char* text) {
  const MessageLog& log = GetMessageLog();
  const std::vector<std::string> pieces = MessageLog::WrapText(text, log.GetScreenWidth());
  if (pieces.empty()) return false;
  for (const std::string& piece : pieces) {
    if (log.FindLine(piece.c_str()) == nullptr) return false;
  }
  return true;
}

const char* const kWithholding = "Withholding Green Flag Until Track Order Has Settled";
const char* const kMessages[] = {
    "Yellow Flag: Pits Closed", "Quickie Caution", "Full Caution", "Yellow Flag: Pits Open To Lead Lap Vehicles",
    "Yellow Flag: Pits Open To All Vehicles", "Yellow Flag: Prepare to Re-start",
    kWithholding, "Green Flag: May Pass On Outside",
    "Green Flag: Resume Normal Racing"};

struct CautionLog {
  std::map<std::string, int> seen;  // message -> caution phase when first seen
  bool lappedInsideAtRestart = false;
  bool lappedInLineup = false;
  std::vector<int> phases;       // event 22's phases in order
  std::vector<int> lineupOrder;  // cars in the order they joined the line-up under the yellow
  std::map<int, int> joinFrame;      // car -> frame it joined the line-up
  std::map<int, int> crossingFrame;  // car -> frame it began counting caution laps
  bool stoppedSectionYellow = false;
  int paceLapEvents = 0;
  int frame = 0;
  int cautionFrame = -1;       // the frame the yellow came
  int paceDeployFrame = -1;    // the frame the pace car deployed in it
  // The caution phase when the pace car pulled onto its release line, and that line's rate.
  int releasePhase = -1;
  float releaseRate = 0.0f;
  // At the release: the line-up's first car's distance behind the pace car along the track.
  double releaseGap = 0.0;
  bool pacePitRequestedAtRestart = false;
  // For each pits-open change (phases 3 and 4): the cars whose driver was asked then.
  std::vector<std::pair<int, std::vector<int>>> pitQuestions;
};

// Plain build only: a whole caution and restart; the caution tests of race control and of
// the computer drivers run its steps under the sanitizers.
TEST(HarnessCaution, AFullCautionRunsBehindThePaceCarToTheRestart) {
  RaceHarness h(Frames());
  ASSERT_TRUE(h.Start());
  // The scripted drivers hold their pace whatever grip their tyres have left: the tyres keep
  // theirs, so the stopped car brings the race's only caution.
  SessionPlan plan = race_control_plan::TenCarRace(kRaceLaps);
  plan.beforeInit = [base = plan.beforeInit] {
    base();
    GetPlayerFile().game.tireWearMultiplier[0].Set(0);
  };
  ASSERT_TRUE(h.BeginSession(plan));
  Steward& steward = GetSteward();
  Game& game = GetGame();
  PaceCar& pace = GetPaceCar();
  const track::TrackDescription track;
  const float lap = GetAIDatabase().GetLapLength();
  ASSERT_GT(lap, 0.0f);
  // The pace car waits at its garage spot inside its release window.
  const float garage = pace.GetLapDistance();
  EXPECT_GE(garage, GetAIDatabase().paceCarRelease[0] * lap);
  EXPECT_LE(garage, GetAIDatabase().paceCarRelease[1] * lap);

  // What the server sends each frame, for the client's run at the end.
  client_run::SentRecords sent;
  const auto capture = [&](RaceHarness&) {
    sent.Capture();
    return RaceHarness::kGoOn;
  };
  // To the pace lap, then the skip and the green.
  double end = GetVidMan().GetGameTime() + 20.0;
  h.RunWhile([&] { return game.GetSessionPhase() != race::kPhaseFormation && GetVidMan().GetGameTime() < end; }, capture);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseFormation);
  h.RunFrames(1, [&](RaceHarness& g) {
    g.PressKey(kScanSpace);
    return capture(g);
  });
  // The field is the script's from the green: the skip puts every car on its teleport spot.
  h.RunFrames(1, capture);
  ASSERT_EQ(game.GetSessionPhase(), race::kPhaseGreen);
  const float green = steward.GetGreenTime();

  caution_field::CautionField field(track, kCars);
  bool stopped = false, disabled = false, lappedCarDone = false;
  CautionLog log;

  const auto frame = [&](RaceHarness& g) {
    sent.Capture();
    const float now = race::Now() - green;
    const int caution = steward.GetCautionPhase();
    ++log.frame;
    if (caution != 0 && log.cautionFrame < 0) log.cautionFrame = log.frame;
    if (log.cautionFrame >= 0 && log.paceDeployFrame < 0 && pace.IsDeployed()) log.paceDeployFrame = log.frame;
    VehicleSlot& paceSlot = *GetDynMan().GetSlotById(DynMan::kPaceCarSlot);
    if (log.releasePhase < 0 && caution != 0 && pace.IsDeployed() && !pace.IsReleasePending() &&
        paceSlot.lines.lineState == PaceCar::kReleaseLine) {
      log.releasePhase = caution;
      log.releaseRate = paceSlot.lines.changeRate;
      const int first = GetCautionLineup().GetLeadCar(0);
      log.releaseGap = -1.0;
      if (first >= 0) {
        const Vec3f p = paceSlot.GetVehicle().GetPosition(), q = Slot(first).GetVehicle().GetPosition();
        double ps, pt, qs, qt;
        track.Project(Vec3d(p.x, p.y, p.z), &ps, &pt);
        track.Project(Vec3d(q.x, q.y, q.z), &qs, &qt);
        log.releaseGap = std::remainder(ps - qs, track.Length());
      }
    }
    if (caution == Steward::kCautionRestart && pace.IsDeployed()) log.pacePitRequestedAtRestart |= pace.IsPitRequested();
    // The pit decisions asked for in this frame (the call log kept from the pits' closing to
    // their opening to all).
    std::vector<int> asked;
    for (const CallLogEntry& e : GetCallLog().Entries()) {
      if (std::strcmp(e.call, "Driver::CheckPitUnderCaution") == 0) asked.push_back(e.slot);
    }
    GetCallLog().Clear();
    for (const EventRecord& r : GetReplay().GetLastRecordedEvents()) {
      if (r.GetClass() != EventRecord::kClassRace) continue;
      if (r.GetType() == 22) log.phases.push_back(r.GetU8(0));
      if (r.GetType() == 22 && (r.GetU8(0) == Steward::kCautionPitsLeadLap || r.GetU8(0) == Steward::kCautionPitsAll)) {
        log.pitQuestions.emplace_back(r.GetU8(0), asked);
      }
      if (r.GetType() == 40) ++log.paceLapEvents;
      if (r.GetType() == 10 && caution == 1 && !log.stoppedSectionYellow) {
        for (int i = 0; i < r.GetSize(); i += 2) log.stoppedSectionYellow |= (r.GetU16(i) & 63) == 1;
      }
    }
    // Under the yellow, before the restart rebuilds it: who joined the line-up, and when each
    // car crossed the line to count caution laps.
    if (caution >= Steward::kCautionDetected && caution < Steward::kCautionRestart) {
      for (int i = 0; i < GetCautionLineup().GetCount(); ++i) {
        const int car = GetCautionLineup().GetEntry(i) & 63;
        if (!log.joinFrame.count(car)) {
          log.joinFrame[car] = log.frame;
          log.lineupOrder.push_back(car);
        }
      }
      for (int id = 0; id < kCars; ++id) {
        if (!log.crossingFrame.count(id) && Status(id).IsCountingCaution()) log.crossingFrame[id] = log.frame;
      }
    }
    g.SetCallLogging(caution >= Steward::kCautionPitsClosed && caution < Steward::kCautionPitsAll);
    for (const char* m : kMessages) {
      if (!log.seen.count(m) && Shown(m)) log.seen[m] = caution;
    }
    if (caution == 6 && !log.lappedInLineup) {
      log.lappedInLineup = GetCautionLineup().Contains(kLappedCar);
      log.lappedInsideAtRestart = log.lappedInLineup && !GetCautionLineup().IsInOutsideLine(kLappedCar);
    }
    // A car stops on the inside edge of the track on lap 4, out of the lanes.
    if (!stopped && Status(steward.GetVehicleAtPlace(0)).laps >= 3) {
      stopped = true;
      caution_field::StopOnInsideEdge(track, Slot(kStoppedCar).GetVehicle());
    }
    // The stopped car retires once the pits have closed; another car's engine fails during
    // the caution (the disabled-car notice takes it out of the line-up).
    if (caution >= 2 && Status(kStoppedCar).finishState == VehicleStatus::kRunning) {
      Status(kStoppedCar).PostRetirement(true, 1, false);
    }
    if (caution >= 3 && !disabled) {
      disabled = true;
      steward.NoteDisabledCar(kDisabledCar);
      Status(kDisabledCar).PostRetirement(true, 1, false);
    }
    // The field under its script; the lapped car drives slowly until it has lost its laps.
    if (!lappedCarDone) {
      const int leader = steward.GetVehicleAtPlace(0);
      const float behind = float(Status(leader).laps - Status(kLappedCar).laps) +
                           (Status(leader).GetLapDistance() - Status(kLappedCar).GetLapDistance()) / lap;
      lappedCarDone = now >= kLappedCarSlowFor || (leader != kLappedCar && behind >= kLappedCarLapsLost);
    }
    field.Drive(g.GetFrameStep(), [&](int id) {
      if (id == kStoppedCar && stopped) return -1.0;
      return id == kLappedCar && !lappedCarDone ? 0.45 : 1.0;
    });
    return RaceHarness::kGoOn;
  };

  // The yellow: the stopped car brings it out 10 s or more after it stopped moving.
  end = GetVidMan().GetGameTime() + 200.0;
  h.RunWhile([&] { return steward.GetCautionPhase() == 0 && GetVidMan().GetGameTime() < end; }, frame);
  ASSERT_EQ(steward.GetCautionPhase(), 1);
  EXPECT_EQ(steward.GetCautionCar(), kStoppedCar);
  char number[16] = {}, detected[96];
  Slot(kStoppedCar).GetNumberText(number, sizeof number);
  std::snprintf(detected, sizeof detected, "Yellow Flag: Detected (Car #%s), Pits Closed", number);
  EXPECT_TRUE(Shown(detected)) << detected;
  EXPECT_EQ(game.GetSessionPhase(), race::kPhaseYellow);
  h.RunFrames(2, frame);
  EXPECT_TRUE(log.stoppedSectionYellow);
  // The pace car deploys from its garage spot at once, its window holding the spot: in its
  // own step of the frame after the one whose incident scan brought the yellow.
  EXPECT_TRUE(pace.IsDeployed());
  EXPECT_GE(log.paceDeployFrame, log.cautionFrame);
  EXPECT_LE(log.paceDeployFrame, log.cautionFrame + 1);
  EXPECT_NEAR(pace.GetDeployDistance(), garage, 1.0f);

  // Through the caution to the green.
  end = GetVidMan().GetGameTime() + 400.0;
  h.RunWhile([&] { return steward.GetCautionPhase() != 0 && GetVidMan().GetGameTime() < end; }, frame);
  ASSERT_EQ(steward.GetCautionPhase(), 0);
  h.RunFrames(2, frame);
  const size_t greenAgainFrame = sent.GetFrameCount();
  const std::vector<int> phasesToTheGreen = log.phases;
  // The caution's kind is announced by the caution driver, on the server's screen only.
  std::map<std::string, int> seenOnEveryMachine = log.seen;
  seenOnEveryMachine.erase("Quickie Caution");
  seenOnEveryMachine.erase("Full Caution");
  // Every running car joined the line-up under the yellow in the order the cars crossed the
  // line (cars crossing in one frame join in either order); the stopped car never did (it
  // retired standing), and the disabled car left it.
  std::vector<int> joined = log.lineupOrder;
  std::sort(joined.begin(), joined.end());
  std::vector<int> expectedJoined;
  for (int id = 0; id < kCars; ++id) {
    if (id != kStoppedCar) expectedJoined.push_back(id);
  }
  EXPECT_EQ(joined, expectedJoined);
  for (size_t i = 0; i < log.lineupOrder.size(); ++i) {
    const int car = log.lineupOrder[i];
    SCOPED_TRACE(car);
    ASSERT_TRUE(log.crossingFrame.count(car)) << "joined without counting caution laps";
    EXPECT_EQ(log.joinFrame[car], log.crossingFrame[car]);
    if (i > 0) {
      EXPECT_GE(log.crossingFrame[car], log.crossingFrame[log.lineupOrder[i - 1]]);
    }
  }
  EXPECT_FALSE(GetCautionLineup().Contains(kDisabledCar));
  EXPECT_FALSE(GetCautionLineup().Contains(kStoppedCar));
  // More than 10 laps left at the restart: the lapped car lines up inside.
  EXPECT_TRUE(log.lappedInLineup);
  EXPECT_TRUE(log.lappedInsideAtRestart);
  // Each step's message in its phase.
  const int full = log.seen.count("Full Caution") ? 1 : 0;
  EXPECT_EQ(log.seen.count("Quickie Caution") + full, 1u);
  const std::map<std::string, int> expected = {
      {"Yellow Flag: Pits Closed", 2},
      {"Yellow Flag: Pits Open To All Vehicles", 4},
      {"Yellow Flag: Prepare to Re-start", 6},
      {kWithholding, 7},
      {"Green Flag: May Pass On Outside", 7},
      {"Green Flag: Resume Normal Racing", 0},
  };
  for (const auto& [text, phase] : expected) {
    ASSERT_TRUE(log.seen.count(text)) << text;
    EXPECT_EQ(log.seen[text], phase) << text;
  }
  EXPECT_EQ(log.seen.count("Yellow Flag: Pits Open To Lead Lap Vehicles"), static_cast<size_t>(full));
  // Each time the pits opened every car's driver was asked, once, whether to stop (the pace
  // car is not one of the field's cars).
  std::vector<int> everyCar(kCars);
  for (int id = 0; id < kCars; ++id) everyCar[static_cast<size_t>(id)] = id;
  ASSERT_EQ(log.pitQuestions.size(), static_cast<size_t>(1 + full));
  for (auto& [phase, asked] : log.pitQuestions) {
    SCOPED_TRACE(phase);
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, everyCar);
  }
  // The pace car pulled onto its release line under the yellow with the field's first car
  // behind it (within 30 m, or a lap's time after it deployed: a car that crossed the line
  // just before the yellow can run between them until it lines up), and was asked in when
  // the restart was prepared.
  EXPECT_GT(log.releaseGap, 0.0);
  EXPECT_GE(log.releasePhase, Steward::kCautionDetected);
  EXPECT_LT(log.releasePhase, Steward::kCautionRestart);
  EXPECT_FLOAT_EQ(log.releaseRate, PaceCar::kReleaseRate);
  EXPECT_TRUE(log.pacePitRequestedAtRestart);
  // The pace car went in and its laps lowered every counter (one event per lap, one more for
  // a deployment after the pits closed).
  EXPECT_FALSE(pace.IsDeployed());
  EXPECT_GE(log.paceLapEvents, steward.GetCautionLength() - 1);
  // One event 22 per change, in the phases' order.
  const std::vector<int> quickie = {1, 2, 4, 6, 7, 0}, fullOrder = {1, 2, 3, 4, 6, 7, 0};
  EXPECT_EQ(log.phases, full ? fullOrder : quickie);

  // The race runs to its end; the lapped car finishes laps down.
  end = GetVidMan().GetGameTime() + 600.0;
  h.RunWhile([&] { return !steward.AllCarsFinished() && GetVidMan().GetGameTime() < end; }, frame);
  ASSERT_TRUE(steward.AllCarsFinished()) << [&] {
    std::string cars;
    for (int id = 0; id < kCars; ++id) {
      cars += "car " + std::to_string(id) + ": laps " + std::to_string(Status(id).laps) + ", state " +
              std::to_string(Status(id).finishState) + ", speed " + std::to_string(Length(Slot(id).GetVehicle().GetVelocity())) + "\n";
    }
    return cars + "caution phase " + std::to_string(steward.GetCautionPhase());
  }();
  EXPECT_EQ(log.phases.back(), 0) << "no second caution";
  const int winner = steward.GetVehicleAtPlace(0);
  EXPECT_EQ(Status(winner).laps, kRaceLaps);
  EXPECT_EQ(Status(kLappedCar).laps, kRaceLaps - 1);
  EXPECT_EQ(Status(kLappedCar).finishState, VehicleStatus::kFinished);
  // The results file verifies and gives the lapped car one lap fewer than the winner.
  const std::string results = steward.WriteResultsFile();
  ASSERT_FALSE(results.empty());
  const std::string text = results_check::ReadFile(results);
  results_check::ExpectCheckBlockMatches(text);
  std::map<int, int> totalLaps;
  for (const std::string& block : results_check::SlotBlocks(text)) {
    int id = -1, laps = -1;
    const size_t slotAt = block.find("SlotID="), lapsAt = block.find("Total Laps=");
    if (slotAt == std::string::npos || lapsAt == std::string::npos) continue;
    std::sscanf(block.c_str() + slotAt, "SlotID=%d", &id);
    std::sscanf(block.c_str() + lapsAt, "Total Laps=%d", &laps);
    totalLaps[id] = laps;
  }
  EXPECT_EQ(totalLaps[winner], kRaceLaps);
  EXPECT_EQ(totalLaps[kLappedCar], kRaceLaps - 1);
  h.EndSession();

  // A client fed the server's records up to the green after the caution shows the same
  // caution phases and the same messages in the same phases.
  ASSERT_TRUE(h.BeginSession(client_run::ClientPlan(plan)));
  EXPECT_EQ(GetGame().GetRole(), kRoleClient);
  std::vector<int> clientPhases;
  std::map<std::string, int> clientSeen;
  bool clientDetected = false, clientYellow = false;
  for (size_t k = 0; k < greenAgainFrame + 2; ++k) {
    h.RunFrames(1, [&](RaceHarness&) {
      const int caution = steward.GetCautionPhase();
      if (clientPhases.empty() ? caution != 0 : caution != clientPhases.back()) clientPhases.push_back(caution);
      for (const char* m : kMessages) {
        if (!clientSeen.count(m) && Shown(m)) clientSeen[m] = caution;
      }
      clientDetected = clientDetected || Shown(detected);
      clientYellow = clientYellow || game.GetSessionPhase() == race::kPhaseYellow;
      sent.Hand(k);
      return RaceHarness::kGoOn;
    });
  }
  EXPECT_EQ(clientPhases, phasesToTheGreen);
  EXPECT_EQ(clientSeen, seenOnEveryMachine);
  EXPECT_TRUE(clientDetected) << detected;
  EXPECT_TRUE(clientYellow);
  EXPECT_EQ(steward.GetCautionPhase(), 0);
  h.EndSession();
  client_run::LeaveClientRole();
  h.Finish();
}

}  // namespace
