// The race grids of the monitors: the field in grid or race order with best laps and lap
// speeds, the ready lamps of a network game, and the simulation of a session ended early.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ai/ai_db.h"
#include "frontend/screens/app_lists.h"
#include "frontend/screens/row_lamps.h"
#include "frontend/toolkit/screen_manager.h"
#include "frontend/toolkit/surface.h"
#include "net/netcomm.h"
#include "race/race_control.h"
#include "race/session_results.h"
#include "race/session_simulator.h"
#include "race/steward.h"
#include "race/vehicle_status.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kGridNumberSize = 8;
// How often the grid follows the race once the green flag has been given (seconds).
constexpr float kGridUpdatePeriod = 1.0f;
// How long the simulation's message stays up.
constexpr float kGridSimulatingMessageTime = 1.0f;

void SplitGridMinutes(double seconds, int* minutes, double* rest) { SplitMinutes(seconds, minutes, rest); }

bool InGridField(const std::vector<VehicleSlot*>& cars, const VehicleSlot* slot) {
  return std::find(cars.begin(), cars.end(), slot) != cars.end();
}

// The field's in-use cars: in grid order (start place), or in the running order. A car the running order does not name follows by its place, so no car of
// the field is ever left out of the list.
std::vector<VehicleSlot*> GridOrderedCars(bool raceOrder) {
  DynMan& dyn = GetDynMan();
  std::vector<VehicleSlot*> cars;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (VehicleSlot* slot = dyn.GetSlot(i)) cars.push_back(slot);
  }
  auto byPlace = [](int (VehicleStatus::*place)() const) {
    return [place](const VehicleSlot* a, const VehicleSlot* b) {
      const int pa = (a->GetStatus().*place)(), pb = (b->GetStatus().*place)();
      // A car without a place (0) goes after every placed one.
      if ((pa > 0) != (pb > 0)) return pa > 0;
      return pa < pb;
    };
  };
  const Steward& steward = GetSteward();
  if (!raceOrder) {
    std::stable_sort(cars.begin(), cars.end(), byPlace(&VehicleStatus::GetStartPlace));
    return cars;
  }
  std::vector<VehicleSlot*> ordered;
  for (int place = 0; place < Steward::kPlaces; ++place) {
    VehicleSlot* slot = dyn.GetSlotById(steward.GetRunningOrderEntry(place));
    if (slot != nullptr && InGridField(cars, slot) && !InGridField(ordered, slot)) ordered.push_back(slot);
  }
  std::vector<VehicleSlot*> rest;
  for (VehicleSlot* slot : cars) {
    if (!InGridField(ordered, slot)) rest.push_back(slot);
  }
  std::stable_sort(rest.begin(), rest.end(), byPlace(&VehicleStatus::GetPlace));
  ordered.insert(ordered.end(), rest.begin(), rest.end());
  return ordered;
}

}  // namespace

// --- Texts ---------------------------------------------------------------------------------------

std::string RaceGridList::BestLapText(float seconds) {
  if (!(seconds > 0.0f)) return "-:--.---";
  int minutes = 0;
  double rest = 0.0;
  SplitGridMinutes(seconds, &minutes, &rest);
  char text[32];
  std::snprintf(text, sizeof text, "%i:%06.3f", minutes, rest);
  return text;
}

std::string RaceGridList::LapSpeedText(double miles, float seconds) {
  if (!(seconds > 0.0f) || !(miles > 0.0)) return "--.---";
  const double speed = miles / (double(seconds) / 3600.0);
  if (!std::isfinite(speed)) return "--.---";
  char text[32];
  std::snprintf(text, sizeof text, "%03.3f", speed);
  return text;
}

double RaceGridList::LengthToMiles(const char* text) {
  if (text == nullptr) return 0.0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (end == text || !(value > 0.0) || !std::isfinite(value)) return 0.0;
  while (*end == ' ' || *end == '\t') ++end;
  if (strncasecmp(end, "km", 2) == 0 || strncasecmp(end, "kilomet", 7) == 0) return value * kMilesPerKilometre;
  if (strncasecmp(end, "mi", 2) == 0) return value;
  if (*end == 'm' || *end == 'M') return value * kMilesPerMetre;
  return value;
}

double RaceGridList::TrackMiles() {
  char length[64] = {};
  if (GameDatabase::GetSeasonRaceValue(length, sizeof length, "Length") == 0) {
    const double miles = LengthToMiles(length);
    if (miles > 0.0) return miles;
  }
  const double metres = GetAIDatabase().GetLapLength();
  return metres > 0.0 ? metres * kMilesPerMetre : 0.0;
}

std::string RaceGridList::TimeRowText(int number, float seconds, float gap) {
  char text[96];
  // A car without a number shows none, rather than a bare "#" or "#0".
  int n = number >= 0 ? std::snprintf(text, sizeof text, "#%d\t", number) : std::snprintf(text, sizeof text, "\t");
  if (seconds > 0.0f) {
    int minutes = 0;
    double rest = 0.0;
    SplitGridMinutes(seconds, &minutes, &rest);
    n += std::snprintf(text + n, sizeof text - n, "%d:%06.3f", minutes, rest);
  } else {
    n += std::snprintf(text + n, sizeof text - n, "--:--.---");
  }
  n += std::snprintf(text + n, sizeof text - n, "\t");
  if (gap >= 0.0f && seconds > 0.0f) {
    int minutes = 0;
    double rest = 0.0;
    SplitGridMinutes(gap, &minutes, &rest);
    std::snprintf(text + n, sizeof text - n, "%s%d:%06.3f", "+", minutes, rest);
  }
  return text;
}

const char* RaceGridList::LampForState(int state) {
  switch (state) {
    case 1: return kLampGrey;
    case 2: return kLampGreen;
    default: return kLampRed;
  }
}

// --- Filling -------------------------------------------------------------------------------------

void RaceGridList::Bind() {
  Generic_SelectBox::Bind();
  resultOrder_ = false;
  Fill();
}

void RaceGridList::Fill() {
  // The selected car stays selected when it is still in the field.
  const char* selected = GetSelectedData();
  const std::string keep = selected != nullptr ? selected : "";
  ClearRows();
  lamps_.clear();
  if (!readyColumn_) {
    FillResults();
  } else {
    FillGrid();
  }
  Layout();
  if (!keep.empty()) {
    for (int n = 0; n < RowCount(); ++n) {
      if (GetRow(n)->GetRowData() == keep) {
        SelectRow(n + 1, false);
        break;
      }
    }
  }
}

void RaceGridList::FillGrid() {
  const bool lamps = GetNetComm().IsNetworkGame();
  // Grid order until the green flag; the running order once it is given, and for a session
  // that is over (every car finished, or completed by the simulation).
  const bool raceOrder = GetSteward().IsGreenGiven() || resultOrder_ || GetSteward().AllCarsFinished();
  const double miles = TrackMiles();
  const std::vector<VehicleSlot*> cars = GridOrderedCars(raceOrder);
  const float leaderLap = cars.empty() ? -1.0f : cars.front()->GetStatus().bestLap;
  for (const VehicleSlot* car : cars) {
    const float best = car->GetStatus().bestLap;
    std::string text;
    char number[kGridNumberSize] = {};
    car->GetNumberText(number, sizeof number);
    if (!raceOrder) {
      // A car without a number text (a player's car no definition names) shows none.
      if (number[0] != '\0') text = std::string("#") + number;
      AppendTab(&text);
      text += car->GetDriverName();
      AppendTab(&text);
      text += BestLapText(best);
      AppendTab(&text);
      text += LapSpeedText(miles, best);
    } else {
      // Behind the leader by the best lap; the leader (and a car without a lap) has no gap.
      const bool hasGap = car != cars.front() && best > 0.0f && leaderLap > 0.0f;
      text = TimeRowText(number[0] != '\0' ? car->GetCarNumber() : -1, best,
                         hasGap ? std::max(0.0f, best - leaderLap) : -1.0f);
      const size_t tab = text.find('\t');
      text.insert(tab + 1, std::string(car->GetDriverName()) + "\t");
    }
    const std::string data = std::to_string(car->GetSlotId());
    AddRow(text.c_str(), nullptr, nullptr, data.c_str(), false);
    lamps_.push_back(lamps ? LampForState(GetNetComm().GetSlotPlayerState(car->GetSlotId())) : "");
  }
}

std::string RaceGridList::ResultRowText(const VehicleSlot& car, const std::string& gap) {
  const VehicleStatus& status = car.GetStatus();
  std::string text = "#" + std::to_string(car.GetCarNumber());
  AppendTab(&text);
  text += car.GetDriverName();
  AppendTab(&text);
  text += std::to_string(status.laps);
  AppendTab(&text);
  text += BestLapText(status.bestLap);
  AppendTab(&text);
  text += gap;
  return text;
}

void RaceGridList::FillResults() {
  // The headings first: a row of no car.
  AddRow(kResultHeadings, nullptr, nullptr, "", false);
  lamps_.push_back("");
  DynMan& dyn = GetDynMan();
  std::vector<ResultLine> field;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    if (const VehicleSlot* slot = dyn.GetSlot(i)) field.push_back(ResultLineOf(slot->GetStatus(), slot->GetSlotId()));
  }
  const bool race = GetGame().GetSession() == race::kRace;
  for (const ClassifiedLine& line : ClassifySession(field, race)) {
    const VehicleSlot* car = dyn.GetSlotById(line.id);
    if (car == nullptr) continue;
    const std::string text = ResultRowText(*car, line.gap);
    const std::string data = std::to_string(line.id);
    AddRow(text.c_str(), nullptr, nullptr, data.c_str(), false);
    lamps_.push_back("");
  }
}

std::string RaceGridList::LampOf(int row) const {
  return row >= 0 && row < static_cast<int>(lamps_.size()) ? lamps_[static_cast<size_t>(row)] : "";
}

void RaceGridList::RebuildNow(int) { Fill(); }

void RaceGridList::Rebuild() {
  rebuildMarked_ = false;
  DynMan& dyn = GetDynMan();
  const NetComm& net = GetNetComm();
  // Only the machine that runs the session completes it; a client shows what it is sent.
  const bool authoritative = !net.IsNetworkGame() || net.IsHost();
  // Only the post-race grid (the one without a ready column) completes a session: the skip
  // buttons mark it. The monitors' grids are marked when a session is started, before its
  // green flag, and simulating then would finish the race the player is about to drive.
  const bool completesSession = !readyColumn_;
  const bool race = GetGame().GetSession() == race::kRace;
  // A race left before its green flag was never run: there is nothing to complete, and the
  // list shows the field on its grid.
  const bool started = !race || GetSteward().IsGreenGiven();
  if (completesSession && started && authoritative && dyn.GetVehicleCount() > 0 && !GetSteward().AllCarsFinished()) {
    if (ScreenManager* manager = Manager()) {
      manager->SetTimedMessage(race ? kSimulatingResults : kSimulatingQualifying, kGridSimulatingMessageTime);
    }
    SessionSimulator simulator;
    if (race) {
      simulator.SimulateRace();
    } else {
      simulator.SimulateQualifying();
    }
    // The running order becomes the session's result (a race by the places the simulation
    // gave, qualifying by race control's own order of best laps), so the list and whatever
    // else reads the order see it, green flag or not.
    std::vector<VehicleSlot*> cars;
    for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
      if (VehicleSlot* slot = dyn.GetSlot(i)) cars.push_back(slot);
    }
    if (race) {
      std::stable_sort(cars.begin(), cars.end(), [](const VehicleSlot* a, const VehicleSlot* b) {
        const int pa = a->GetStatus().GetPlace(), pb = b->GetStatus().GetPlace();
        if ((pa > 0) != (pb > 0)) return pa > 0;
        return pa < pb;
      });
    } else {
      std::stable_sort(cars.begin(), cars.end(),
                       [](const VehicleSlot* a, const VehicleSlot* b) { return Steward::RunsAhead(*a, *b, false); });
    }
    Steward& steward = GetSteward();
    for (int place = 0; place < Steward::kPlaces; ++place) {
      steward.SetRunningOrderEntry(place, place < static_cast<int>(cars.size()) ? cars[static_cast<size_t>(place)]->GetSlotId() : -1);
    }
    resultOrder_ = true;
  }
  Fill();
}

// --- Drawing -------------------------------------------------------------------------------------

void RaceGridList::Draw(int* top, int* bottom, int* left, int* right) {
  if (rebuildMarked_) Rebuild();
  // The update step: once the race runs, the order is taken again every second; a network
  // session's monitor follows its players coming, going and getting ready the same way.
  if (GetSteward().IsGreenGiven() || (readyColumn_ && GetNetComm().IsNetworkGame())) {
    sinceUpdate_ += FrameTime();
    if (sinceUpdate_ >= kGridUpdatePeriod) {
      sinceUpdate_ = 0.0f;
      Fill();
    }
  }
  Generic_SelectBox::Draw(top, bottom, left, right);
}

int RaceGridList::DrawRows(int box[4]) {
  const int result = Generic_SelectBox::DrawRows(box);
  if (result != 0) return result;
  static const char* const kLamps[] = {kLampGrey, kLampGreen, kLampRed};
  DrawRowLamps(*this, [this](int row) { return LampOf(row); }, kLamps, lampFrames_, 3);
  return result;
}
