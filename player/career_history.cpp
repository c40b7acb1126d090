// CareerHistory: seasons, track records and the player's totals, the results of each race
// the player drove, and "Championship.bch".
#include "player/career_history.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/util/ascii.h"
#include "engine/util/data_file.h"
#include "engine/util/lasting_file.h"
#include "engine/util/line_parser.h"
#include "player/plrfile.h"
#include "player/season_race_control.h"
#include "race/vehicle_status.h"
#include "replay/replay.h"
#include "shell/game.h"
#include "shell/game_database.h"
#include "shell/trace_log.h"
#include "vehicles/dynman.h"
#include "vehicles/scene_list.h"
#include "vehicles/vehicle_slot.h"

namespace {
// Keeps a player's racing history in memory and turns it to and from a line-based text file. Read
// takes prepared lines from HistoryReader and hands each season or track block to its own reader;
// a header that ends one block is put back to open the next. Write produces the totals, the
// current season and the track records in the form those readers accept. After a session
// RecordRaceResult adds the laps and, while raceCounts_ is set, folds the race into the totals and
// averages. The last element of seasons_ is the current season throughout.
constexpr int kGrandPrixMode = 3;
constexpr int kChampionshipMode = 4;
constexpr int kDrivingSchoolMode = 6;
constexpr int kCareerMode = 8;
constexpr int kCurrent = 0;  // the "CURNT " keys
constexpr int kRaceSession = 7;
constexpr int kStringSize = 256;

bool IsSeasonMode(int mode) { return mode == kGrandPrixMode || mode == kChampionshipMode || mode == kCareerMode; }

// ((n - 1) x mean + value) / n.
float RunningMean(float mean, double value, int n) {
  // Callers count the new value into n first, so n = 1 gives the old mean no weight and returns
  // the value itself. With mean 4, value 1 and n = 3 the result is (2 x 4 + 1) / 3 = 3.
  return static_cast<float>(((n - 1) * static_cast<double>(mean) + value) / n);
}

// GetOrCreateTrackStat and Write both build the record key here; if their spellings differed, one
// track would get two records.
std::string SceneTrackFile(const SceneEntry& scene) { return std::string(scene.path) + ".SCN"; }

// --- Reading ------------------------------------------------------------------------------
// Lines of the file through the line parser, one line of look-ahead so that a block ending
// at another block's header hands that header back.
class HistoryReader {
 public:
  // The file is held by reference and must outlive the reader.
  explicit HistoryReader(DataFile& file) : file_(file) {}

  // The next prepared line; false at the end of the file.
  bool Next() {
    // A line put back still lies in the parser with its class_, so it is served again without
    // being read or prepared a second time.
    if (pending_) {
      pending_ = false;
      return true;
    }
    if (file_.ReadLine(parser_.RawLine(), CareerHistory::kLineSize) == nullptr) return false;
    class_ = parser_.Prepare();
    return true;
  }
  // Works for the line last read only, and must come before the next call of Next, which would
  // overwrite the parser's buffer.
  void PutBack() { pending_ = true; }

  // A blank line or one with nothing to scan ends a block.
  bool EndsBlock() const { return class_ == LineParser::kEmpty || class_ == LineParser::kNoWord; }
  bool Skipped() const { return class_ == LineParser::kCloseBrace || class_ == LineParser::kCommentOnly; }
  bool IsHeader() const { return Line()[0] == '['; }
  bool Contains(const char* text) const { return std::strstr(Line(), text) != nullptr; }
  // Points into the parser's buffer, so this pointer and those returned by Value hold only until
  // the next line is read.
  const char* Line() const { return parser_.RawLine(); }

  // The next data line of the current block; false when the block ends: at a blank line,
  // at the end of the file, or at a header, which is handed back for the block it starts
  // (with `anyHeader` every "[" line, else the two top-level headers only).
  bool NextInBlock(bool anyHeader) {
    while (Next()) {
      // The blank line is used up, not handed back. Inside a season the blank after an entrant
      // therefore ends just the entrant, and a second one ends the season.
      if (EndsBlock()) return false;
      if (Skipped()) continue;
      // Without anyHeader, "[PLAYER]" and "[OPPONENTnn]" must come through as data lines, because
      // ReadSeason opens those nested blocks itself.
      if (anyHeader ? IsHeader() : (Contains("[CAREERSEASON]") || Contains("[PLAYERTRACKSTAT]"))) {
        PutBack();
        return false;
      }
      return true;
    }
    return false;
  }
  LineParser& Parser() { return parser_; }

  // The text after "KEY=" (the line is upper case outside quotes); null for another key.
  const char* Value(const char* key) const {
    const size_t n = std::strlen(key);
    // Requiring '=' straight after the key keeps apart keys that begin alike: "TOTALRACES" does
    // not match "TOTALRACESWITHAI=5", where 'W' follows.
    return std::strncmp(Line(), key, n) == 0 && Line()[n] == '=' ? Line() + n + 1 : nullptr;
  }
  bool Int(const char* key, int* out) const {
    const char* v = Value(key);
    // Another key leaves *out untouched, so callers can chain these calls with || and change only
    // the field that matches. A value without digits reads as 0.
    if (v == nullptr) return false;
    *out = static_cast<int>(std::strtol(v, nullptr, 10));
    return true;
  }
  bool Float(const char* key, float* out) const {
    const char* v = Value(key);
    if (v == nullptr) return false;
    // An average that is not a number would stay so through every running mean.
    const float f = std::strtof(v, nullptr);
    *out = std::isfinite(f) ? f : 0.0f;
    return true;
  }
  // The rest of the line after "KEY=", without its double quotes.
  bool Text(const char* key, std::string* out) const {
    const char* v = Value(key);
    if (v == nullptr) return false;
    std::string text = v;
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    *out = text;
    return true;
  }
  // "KEYnn=value" with the race number nn right after the word: false for another key;
  // *race is -1 when no number follows.
  bool Indexed(const char* key, int* race, int* value) const {
    const size_t n = std::strlen(key);
    // "FINISHRESULT07=3" gives race 7 and value 3. "FINISHRESULT=3" still returns true, as the key
    // is the right one, but with race -1 and *value unchanged.
    if (std::strncmp(Line(), key, n) != 0) return false;
    const char* p = Line() + n;
    *race = -1;
    if (*p < '0' || *p > '9') return true;
    char* end = nullptr;
    // Base 10 is given so that "08" is not taken as octal. A number above kRaces is capped at
    // kRaces, which the callers' range test then rejects; narrowing a huge number to int directly
    // could yield a valid race index.
    const long r = std::strtol(p, &end, 10);
    if (*end != '=') return true;
    *race = r <= Season::kRaces ? static_cast<int>(r) : Season::kRaces;
    *value = static_cast<int>(std::strtol(end + 1, nullptr, 10));
    return true;
  }

 private:
  DataFile& file_;
  LineParser parser_;
  int class_ = LineParser::kEmpty;
  bool pending_ = false;
};

bool ReadTotal(const HistoryReader& in, CareerHistory& h) {
  // The chain stops at the first key that matches, so one line sets at most one total, and the
  // result tells whether the line was a total at all.
  return in.Int("ABORTEDSEASONS", &h.abortedSeasons) || in.Int("TOTALLAPS", &h.totalLaps) ||
         in.Int("TOTALRACES", &h.totalRaces) || in.Int("TOTALRACESWITHAI", &h.totalRacesWithAI) ||
         in.Int("TOTALPOINTSSCORED", &h.totalPointsScored) ||
         in.Int("TOTALCHAMPIONSHIPS", &h.totalChampionships) || in.Int("TOTALWINS", &h.totalWins) ||
         in.Int("TOTALPOLES", &h.totalPoles) || in.Int("TOTALLAPRECORDS", &h.totalLapRecords) ||
         in.Float("AVGSTARTPOSITION", &h.avgStartPosition) ||
         in.Float("AVGFINISHPOSITION", &h.avgFinishPosition) ||
         in.Float("AVGRACEDISTANCE", &h.avgRaceDistance) ||
         in.Float("AVGOPPONENTSTRENGTH", &h.avgOpponentStrength);
}

void ReadEntrant(HistoryReader& in, SeasonEntrant& e) {
  char text[kStringSize];
  // Any header ends an entrant, so an "[OPPONENTnn]" that follows without a blank line goes back
  // to ReadSeason instead of being swallowed here.
  while (in.NextInBlock(true)) {
    LineParser& p = in.Parser();
    int race = -1, value = 0, active = 0;
    if (p.GetQuoted("NAME", text, sizeof text)) {
      e.name = text;
    } else if (p.GetQuoted("VEHFILE", text, sizeof text)) {
      e.vehFile = text;
    } else if (p.GetQuoted("MODFILE", text, sizeof text)) {
      e.modFile = text;
    } else if (p.GetQuoted("RCDFILE", text, sizeof text)) {
      e.rcdFile = text;
    } else if (in.Indexed("FINISHRESULT", &race, &value)) {
      // Race -1 (no number) and kRaces (too large) are dropped here, before they can index the
      // array.
      if (race >= 0 && race < Season::kRaces) e.finishResult[race] = value;
    } else if (in.Indexed("FINISHPOSITION", &race, &value)) {
      if (race >= 0 && race < Season::kRaces) e.finishPosition[race] = value;
    } else if (in.Indexed("FINISHPOINTS", &race, &value)) {
      if (race >= 0 && race < Season::kRaces) e.finishPoints[race] = value;
    } else if (in.Int("ACTIVE", &active)) {
      e.active = active != 0;
    } else {
      (void)(in.Int("SEASONPOINTS", &e.seasonPoints) || in.Int("POINTSPOSITION", &e.pointsPosition) ||
             in.Int("POLESTAKEN", &e.polesTaken) || in.Int("LAPSLEAD", &e.lapsLead) ||
             in.Int("LAPSCOMPLETED", &e.lapsCompleted) ||
             in.Int("ORIGINALGRIDPOSITION", &e.originalGridPosition) ||
             in.Int("CURRENTGRIDPOSITION", &e.currentGridPosition) || in.Int("CONTROLTYPE", &e.controlType));
    }
  }
}

// The opponent slot of "[OPPONENTnn]"; -1 when the number is missing or outside 0..8.
int OpponentNumber(const char* line) {
  // The line must contain "[OPPONENT", since the search result is used without a null test;
  // ReadSeason checks that with Contains first.
  const char* p = std::strstr(line, "[OPPONENT") + std::strlen("[OPPONENT");
  if (*p < '0' || *p > '9') return -1;
  char* end = nullptr;
  const long n = std::strtol(p, &end, 10);
  // "[OPPONENT03]" gives 3. "[OPPONENT09]" gives -1 because the slots end at 8, and so does
  // "[OPPONENT3" for want of the closing bracket.
  return *end == ']' && n < Season::kOpponents ? static_cast<int>(n) : -1;
}

// A season block; the number of lines it read.
int ReadSeason(HistoryReader& in, Season& season) {
  int lines = 0;
  while (in.NextInBlock(false)) {
    // Counts the season's own lines; a nested entrant adds just its header, as ReadEntrant
    // consumes the rest.
    ++lines;
    int value = 0;
    std::string text;
    if (in.Contains("[OPPONENT")) {
      // A number outside the nine slots is read to its block's end and dropped.
      const int n = OpponentNumber(in.Line());
      // Reading into a throwaway entrant keeps the reader in step: left unread, the block's blank
      // line would end the season early.
      SeasonEntrant dropped;
      ReadEntrant(in, n >= 0 ? *season.GetOpponent(n) : dropped);
    } else if (in.Contains("[PLAYER]")) {
      ReadEntrant(in, *season.GetPlayerEntrant());
    } else if (in.Int("SEASONSTATUS", &value)) {
      season.SetStatus(value);
    } else if (in.Int("RACESESSION", &value)) {
      season.SetRaceSession(value);
    } else if (in.Int("RACEOVER", &value)) {
      season.SetRaceOver(value != 0);
    } else if (in.Int("CURRENTRACE", &value)) {
      season.SetCurrentRace(value);
    } else if (in.Text("EVENT", &text)) {
      season.AppendEvent(text.c_str());
    }
  }
  // Zero means a header with nothing under it, which makes Read discard the season.
  return lines;
}

void ReadTrackStat(HistoryReader& in, CareerHistory& h) {
  // The record is gathered completely before it is added, because its key, the track file, may
  // come on any line of the block. Totals that turn up inside the block go straight to h.
  TrackStat stat;
  while (in.NextInBlock(false)) {
    (void)(in.Int("TOTALNUMLAPS", &stat.totalNumLaps) || in.Float("BESTLAPTIME", &stat.bestLapTime) ||
           in.Text("TRACKNAME", &stat.trackName) || in.Text("TRACKFILE", &stat.trackFile) || ReadTotal(in, h));
  }
  // A second record for the same track file is refused, so the first one in the file wins.
  h.AddTrackStat(stat);
}

// --- Writing ------------------------------------------------------------------------------
bool WriteEntrant(DataFile& f, const char* header, const SeasonEntrant& e) {
  bool ok = f.Printf("%s\n", header);
  // Printf stands before "&& ok" so that later lines are still attempted after a failure, while ok
  // remembers that one occurred. The other writers follow the same pattern.
  ok = f.Printf("Name=\"%s\"\n", e.name.c_str()) && ok;
  ok = f.Printf("VehFile=\"%s\"\n", e.vehFile.c_str()) && ok;
  ok = f.Printf("ModFile=\"%s\"\n", e.modFile.c_str()) && ok;
  ok = f.Printf("RCDFile=\"%s\"\n", e.rcdFile.c_str()) && ok;
  for (int r = 0; r < Season::kRaces; ++r) {
    // A negative finish position marks a race without a result; its three lines are left out, and
    // on reading the entrant keeps its initial values for that race.
    if (e.finishPosition[r] < 0) continue;
    // The format pads the race to two digits, so race 3 becomes "FinishResult03", the form Indexed
    // takes apart.
    ok = f.Printf("FinishResult%2.2d=%d\n", r, e.finishResult[r]) && ok;
    ok = f.Printf("FinishPosition%2.2d=%d\n", r, e.finishPosition[r]) && ok;
    ok = f.Printf("FinishPoints%2.2d=%d\n", r, e.finishPoints[r]) && ok;
  }
  ok = f.Printf("SeasonPoints=%d\nPointsPosition=%d\nPolesTaken=%d\nLapsLead=%d\nLapsCompleted=%d\n",
                e.seasonPoints, e.pointsPosition, e.polesTaken, e.lapsLead, e.lapsCompleted) &&
       ok;
  // The empty line at the end closes the entrant's block for ReadEntrant.
  ok = f.Printf("OriginalGridPosition=%d\nCurrentGridPosition=%d\nControlType=%d\nActive=%d\n\n",
                e.originalGridPosition, e.currentGridPosition, e.controlType, e.active ? 1 : 0) &&
       ok;
  return ok;
}

bool WriteSeason(DataFile& f, const Season& s) {
  bool ok = f.Printf("[CAREERSEASON]\nSeasonStatus=%d\nRaceSession=%d\nRaceOver=%d\nCurrentRace=%d\n", s.GetStatus(),
                     s.GetRaceSession(), s.IsRaceOver() ? 1 : 0, s.GetCurrentRace());
  for (int i = 0; i < s.GetEventCount(); ++i) ok = f.Printf("Event=%s\n", s.GetEventName(i)) && ok;
  ok = WriteEntrant(f, "[PLAYER]", *s.GetPlayerEntrant()) && ok;
  for (int n = 0; n < Season::kOpponents; ++n) {
    const SeasonEntrant& opponent = *s.GetOpponent(n);
    // Inactive slots are skipped but the others keep their numbers: with slots 0 and 2 active the
    // headers are "[OPPONENT00]" and "[OPPONENT02]", so each returns to its own slot.
    if (!opponent.active) continue;
    char header[32];
    std::snprintf(header, sizeof header, "%s%2.2d]", "[OPPONENT", n);
    ok = WriteEntrant(f, header, opponent) && ok;
  }
  // This second blank line, after the one that closes the last entrant, ends the season block.
  return f.WriteString("\n") && ok;
}
}  // namespace

// --- Seasons --------------------------------------------------------------------------------
Season* CareerHistory::GetCurrentSeason() { return seasons_.empty() ? nullptr : seasons_.back().get(); }
const Season* CareerHistory::GetCurrentSeason() const { return seasons_.empty() ? nullptr : seasons_.back().get(); }

int CareerHistory::GetCurrentSeasonStatus() const {
  const Season* season = GetCurrentSeason();
  return season != nullptr ? season->GetStatus() : Season::kStatusNone;
}

Season& CareerHistory::AppendSeason() {
  // Each season is a separate heap object, so the returned reference survives growth of the vector
  // and ends only when that season is removed.
  seasons_.push_back(std::make_unique<Season>());
  return *seasons_.back();
}

bool CareerHistory::StartNewSeason() {
  // Only a running season is removed; one with another status stays in the list before the new
  // one.
  if (GetCurrentSeasonStatus() == Season::kStatusRunning) seasons_.pop_back();
  Season& season = AppendSeason();
  // The new season runs the calendar: every "RaceOrder" race that has a "SeasonRaces" entry,
  // a venue listed twice run twice. Without events it would have no race to start.
  const RecordTree& database = GetGameDatabase();
  const RecordNode* order = database.Find("RaceOrder");
  const RecordNode* entries = database.Find("SeasonRaces");
  // If either table is absent the loop does not run and the season gets no events. Names in
  // "RaceOrder" without an entry are passed over, so event numbers can be lower than their
  // positions in that table.
  for (int r = 0; order != nullptr && entries != nullptr && r < order->CountChildren(); ++r) {
    const char* name = order->ChildAt(r)->GetName();
    if (entries->FindChild(name) != nullptr) season.AppendEvent(name);
  }
  season.Restart();
  return false;
}

bool CareerHistory::DeleteCurrentSeason() {
  if (seasons_.empty()) return false;
  // The season before it, if there is one, becomes the current season.
  seasons_.pop_back();
  return true;
}

bool CareerHistory::PrepareCurrentRace() {
  Season* season = GetCurrentSeason();
  return season != nullptr && season->PrepareCurrentRace();
}

void CareerHistory::ComputeCurrentStandings() {
  if (Season* season = GetCurrentSeason()) season->ComputeStandings();
}

int CareerHistory::GetCurrentRaceIndex() const {
  const Season* season = GetCurrentSeason();
  // -1 stands for no season, so callers must test it before using the result as an index.
  return season != nullptr ? season->GetCurrentRace() : -1;
}

const Season::RaceInfo* CareerHistory::GetRaceInfo(int n) {
  Season* season = GetCurrentSeason();
  return season != nullptr ? &season->GetRaceInfo(n) : nullptr;
}

const Season::RaceInfo* CareerHistory::GetCurrentRaceInfo() {
  Season* season = GetCurrentSeason();
  return season != nullptr ? &season->GetRaceInfo(season->GetCurrentRace()) : nullptr;
}

// --- Track statistics -------------------------------------------------------------------------
TrackStat* CareerHistory::FindTrackStat(const char* trackFile) {
  if (trackFile == nullptr) return nullptr;
  // A linear search whose result points into the vector: the next record appended may move the
  // elements and leave the pointer dangling.
  for (TrackStat& stat : trackStats_) {
    if (AsciiEqualNoCase(stat.trackFile.c_str(), trackFile)) return &stat;
  }
  return nullptr;
}

TrackStat* CareerHistory::GetOrCreateTrackStat(const char* trackFile) {
  if (trackFile == nullptr) return nullptr;
  if (TrackStat* stat = FindTrackStat(trackFile)) return stat;
  TrackStat stat;
  stat.trackFile = trackFile;
  SceneList& scenes = GetSceneList();
  // The scene list may know the track under another spelling. Its name and path then replace the
  // given ones, so that the record carries the same key Write would create.
  if (scenes.SelectByFile(trackFile)) {
    stat.trackName = scenes.GetCurrent()->name;
    stat.trackFile = SceneTrackFile(*scenes.GetCurrent());
    // The search is repeated because the key may just have changed: the given spelling had no
    // record, but the scene list's own may have one.
    if (TrackStat* known = FindTrackStat(stat.trackFile.c_str())) return known;
  }
  // Both searches found nothing, so AddTrackStat can refuse only because kMaxTrackStats is
  // reached.
  if (!AddTrackStat(stat)) return nullptr;
  return &trackStats_.back();
}

bool CareerHistory::AddTrackStat(const TrackStat& stat) {
  // The limit is tested before the search, so a full table refuses at once.
  if (static_cast<int>(trackStats_.size()) >= kMaxTrackStats) return false;
  if (FindTrackStat(stat.trackFile.c_str()) != nullptr) return false;
  trackStats_.push_back(stat);
  return true;
}

// --- Results ----------------------------------------------------------------------------------
int CareerHistory::RecordLapStats() {
  VehicleSlot* car = GetDynMan().GetPlayerSlot();
  if (car == nullptr) return 0;
  const VehicleStatus& status = car->GetStatus();
  int laps = status.laps;
  // No lap was begun or finished, so no track record is created either.
  if (laps < 1) return 0;
  float best = status.bestLap;
  // Without a timed lap the first lap (from the start) is not counted.
  if (best < 0.0f) {
    laps -= 1;
    best = 0.0f;
  }
  // With a full table there is no record to update, yet the laps still count in totalLaps below.
  if (TrackStat* stat = GetOrCreateTrackStat(GetPlayerFile().scene.sceneFile.Get())) {
    stat->totalNumLaps += laps;
    // A stored time of 0 or below means none, so any timed lap replaces it. With 92.5 stored, 91.8
    // is taken and 93.1 is not.
    if (best > 0.0f && (stat->bestLapTime <= 0.0f || stat->bestLapTime >= best)) stat->bestLapTime = best;
  }
  totalLaps += laps;
  return laps;
}

void CareerHistory::RecordRaceResult() {
  DynMan& dyn = GetDynMan();
  PlayerFile& profile = GetPlayerFile();
  const int mode = profile.game.settingsType.Get();
  // These cases leave raceCounts_ as it is, unlike the other game modes below, which clear it.
  if (!dyn.HasPlayerVehicle() || GetReplay().IsPlayingBack() || mode == kDrivingSchoolMode) return;
  // The history is the championship's: only a season's sessions (a championship's or a
  // career's) count in it; a quick race, a grand prix weekend or practice leave it as it is.
  if (mode != kChampionshipMode && mode != kCareerMode) {
    raceCounts_ = false;
    return;
  }
  // Laps are recorded ahead of the flag test, so sessions that do not count as a race still add to
  // the track record and the total.
  RecordLapStats();
  if (!raceCounts_) return;
  VehicleSlot* car = dyn.GetPlayerSlot();
  if (GetGame().GetSession() == kRaceSession && car != nullptr) {
    const VehicleStatus& status = car->GetStatus();
    // Incremented before the averages, as RunningMean expects n to include this race.
    const int n = ++totalRaces;
    const int start = status.GetStartPlace();
    // With an average of 5 over two races, a start from place 2 gives (2 x 5 + 2) / 3 = 4. Only a
    // lower bound applies here.
    avgStartPosition = std::max(RunningMean(avgStartPosition, start, n), kMinStartPosition);

    int strength = -1;
    if (mode == kCareerMode) {
      strength = profile.game.aiDriverStrengthCareer.Get();
    } else if (mode == kChampionshipMode) {
      strength = profile.game.aiDriverStrengthChampionship.Get();
    } else if (profile.game.opponents[kCurrent].Get() >= 1) {
      strength = profile.game.aiDriverStrength.Get();
    }
    // The strength has its own race count, so a race with a negative strength changes neither that
    // count nor the average.
    if (strength >= 0) {
      const int count = ++totalRacesWithAI;
      avgOpponentStrength =
          std::clamp(RunningMean(avgOpponentStrength, strength, count), kMinOpponentStrength, kMaxOpponentStrength);
    }
    // The setting is scaled by 100 before averaging, so 0.5 enters as 50; the bounds 3 to 100
    // apply to the scaled figure.
    const double distance = profile.game.raceLength[kCurrent].Get() * 100.0;
    avgRaceDistance = std::clamp(RunningMean(avgRaceDistance, distance, n), kMinRaceDistance, kMaxRaceDistance);
    if (IsSeasonMode(mode) && start == 1) ++totalPoles;

    const int place = status.GetPlace();
    // The bounded value is what gets stored and enters the next mean. A first race finished 14th
    // is stored as 10, and a second finished 2nd then gives (10 + 2) / 2 = 6.
    avgFinishPosition = std::clamp(RunningMean(avgFinishPosition, place, n), kMinFinishPosition, kMaxFinishPosition);
    if (place == 1) ++totalWins;
    if (IsSeasonMode(mode)) {
      const SeasonRaceControl& control = GetSeasonRaceControl();
      // The lap lead figures are kept by slot number, so the player's car is first looked up among
      // the slots by its pointer.
      int slot = 0;
      while (slot < DynMan::kListSize && dyn.GetSlotById(slot) != car) ++slot;
      totalPointsScored += Season::RacePoints(place, control.GetLapsLed(slot) >= 1, control.HasMostLapsLed(slot));
    }
  }
  // Reached after sessions other than a race too, so the flag has to be set again before the next
  // race that should count.
  raceCounts_ = false;
}

// --- The file -----------------------------------------------------------------------------------
void CareerHistory::Clear() {
  seasons_.clear();
  trackStats_.clear();
  abortedSeasons = totalLaps = totalRaces = totalRacesWithAI = totalPointsScored = 0;
  totalChampionships = totalWins = totalPoles = totalLapRecords = 0;
  avgStartPosition = avgFinishPosition = avgRaceDistance = avgOpponentStrength = 0.0f;
}

bool CareerHistory::Read(DataFile& file) {
  HistoryReader in(file);
  bool anyLine = false, anyKnown = false;
  while (in.Next()) {
    // Blank lines between blocks mean nothing at this level, so totals are accepted wherever they
    // stand outside a block.
    if (in.EndsBlock() || in.Skipped()) continue;
    anyLine = true;
    if (in.Contains("[CAREERSEASON]")) {
      anyKnown = true;
      auto season = std::make_unique<Season>();
      if (ReadSeason(in, *season) == 0) continue;
      // The oldest is dropped from the front, so the season read last stays at the back, where
      // GetCurrentSeason looks.
      if (GetSeasonCount() >= kMaxSeasonsRead) seasons_.erase(seasons_.begin());
      seasons_.push_back(std::move(season));
    } else if (in.Contains("[PLAYERTRACKSTAT]")) {
      anyKnown = true;
      ReadTrackStat(in, *this);
    } else if (in.Contains("[CAREER]")) {
      anyKnown = true;
    } else {
      // ReadTotal must stand first: with the operands swapped, || would skip it once anything had
      // been recognized, and the remaining totals would be lost.
      anyKnown = ReadTotal(in, *this) || anyKnown;
    }
  }
  // Blank and comment lines do not set anyLine, so a file made up of them passes as an empty
  // history.
  return anyKnown || !anyLine;
}

bool CareerHistory::Load(const char* path) {
  Clear();
  DataFile file;
  if (path == nullptr || !file.OpenRead(path, true)) return false;
  return Read(file);
}

bool CareerHistory::Write(DataFile& f) {
  bool ok = f.Printf(
      "[CAREER]\nAbortedSeasons=%d\nTotalLaps=%d\nTotalRaces=%d\nTotalRacesWithAI=%d\nTotalPointsScored=%d\n"
      "TotalChampionships=%d\nTotalWins=%d\nTotalPoles=%d\nTotalLapRecords=%d\n",
      abortedSeasons, totalLaps, totalRaces, totalRacesWithAI, totalPointsScored, totalChampionships, totalWins,
      totalPoles, totalLapRecords);
  ok = f.Printf("AvgStartPosition=%f\nAvgFinishPosition=%f\nAvgRaceDistance=%f\nAvgOpponentStrength=%f\n",
                static_cast<double>(avgStartPosition), static_cast<double>(avgFinishPosition),
                static_cast<double>(avgRaceDistance), static_cast<double>(avgOpponentStrength)) &&
       ok;
  // Earlier seasons in the list are not written, so after a save and a load only the current one
  // is left.
  if (const Season* season = GetCurrentSeason()) ok = WriteSeason(f, *season) && ok;
  // Every track of the scene list has a record in the file.
  const SceneList& scenes = GetSceneList();
  for (int i = 0; i < scenes.GetCount(); ++i) {
    const SceneEntry* scene = scenes.GetEntry(i);
    const std::string file = SceneTrackFile(*scene);
    // A track that already has a record keeps it, since AddTrackStat refuses duplicates; the
    // others get one with 0 laps and no time. Writing therefore also extends trackStats_ in
    // memory.
    AddTrackStat({scene->name, file, 0, 0.0f});
  }
  for (const TrackStat& stat : trackStats_) {
    // No blank line follows each record; the next "[PLAYERTRACKSTAT]" header ends it, and the
    // newline after the loop ends the last.
    ok = f.Printf("[PLAYERTRACKSTAT]\nTrackName=%s\nTrackFile=%s\nTotalNumLaps=%d\nBestLapTime=%f\n",
                  stat.trackName.c_str(), stat.trackFile.c_str(), stat.totalNumLaps,
                  static_cast<double>(stat.bestLapTime)) &&
         ok;
  }
  return f.WriteString("\n") && ok;
}

bool CareerHistory::Save(const char* path) {
  if (path == nullptr) return false;
  const bool ok = WriteLastingFile(path, [this](DataFile& file) { return Write(file); });
  if (!ok) TRACE(1, "The championship history %s could not be saved; the old file is kept", path);
  return ok;
}
