// Fuzzes the field selection and the simulated sessions' lap model: the input's text up to
// a line "--" is the game database; each following line (at most 12) is the classes of one
// vehicle definition written to a scratch folder and read as the vehicle list. The field is
// filled in practice, a quick race in qualifying order and a grand prix, and the lap model
// is built at three strengths.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/util/record_tree.h"
#include "fuzz/scratch_file.h"
#include "platform/os/os_path.h"
#include "player/plrfile.h"
#include "race/field_selector.h"
#include "race/session_simulator.h"
#include "shell/game_database.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle_list.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kMaxVehicles = 12;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

std::string Folder() {
  static const std::string folder = fuzzing::ScratchFolder("field");
  return folder;
}

// One definition per line of classes; quotes and line ends are left out of the classes.
void WriteVehicles(const std::string& lines) {
  // Removed in this process: a shell started for each input took most of the input's time.
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
  os::FlushPathCache();
  size_t start = 0;
  for (int n = 0; n < kMaxVehicles && start < lines.size(); ++n) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    std::string classes;
    for (char c : lines.substr(start, end - start))
      if (c != '"' && c != '\r' && c != '\0') classes += c;
    start = end + 1;
    const std::string folder = Folder() + "/C" + std::to_string(n);
    os::MakeDirectories(folder.c_str());
    FILE* f = os::OpenFile((folder + "/C" + std::to_string(n) + ".veh").c_str(), "wb");
    if (f == nullptr) continue;
    std::fprintf(f, "Number=\"%d\"\nDriver=\"Driver, %d\"\nDescription=\"Car %d\"\nClasses=\"%s\"\n", n + 1, n,
                 n, classes.c_str());
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const size_t cut = text.find("\n--\n");
  RecordTree& db = GetGameDatabase();
  db.Clear();
  db.LoadText(text.substr(0, cut).c_str(), "fuzz.gdb");
  WriteVehicles(cut == std::string::npos ? std::string() : text.substr(cut + 4));
  VehicleList& list = GetVehicleList();
  list = VehicleList();
  list.LoadFrom(Folder().c_str());

  PlayerFile& profile = GetPlayerFile();
  profile.driver.vehicleFile.Set("C0.veh");
  DynMan& dyn = GetDynMan();
  struct Mode {
    int mode;
    int grid;
  };
  for (const Mode m : {Mode{1, 0}, Mode{2, FieldSelector::kGridFromQualifying}, Mode{3, 0}}) {
    profile.game.settingsType.Set(m.mode);
    profile.raceGridSetting = m.grid;
    dyn.ResetSlots();
    FieldSelector selector;
    selector.FillField("");
    selector.AssignPlaces();
    selector.ApplyRacePaintSchemes();
    for (int i = 0; i < DynMan::kListSize; ++i) {
      const VehicleSlot& slot = *dyn.GetSlotById(i);
      if (slot.GetVehicle().GetControlMode() == kModeUnused) continue;
      // -1: no definition (the player's vehicle missing from the list is traced and its slot
      // left without one); anything else must name a definition of the list.
      Check(slot.GetDefinitionIndex() >= -1 && slot.GetDefinitionIndex() < list.GetCount());
      const int scheme = GetSlotPaintScheme(i);
      Check(scheme >= -1 && scheme <= 255);
    }
  }
  for (int place = -2; place <= 12; ++place) Check(GetQualifiedVehicle(place) >= 0);

  for (int strength : {70, 100, 120}) {
    SessionSimulator sim;
    sim.BuildLapModel(7, nullptr, strength);
    Check(std::isfinite(sim.GetReference()) && sim.GetReference() >= 1.0f);
    Check(std::isfinite(sim.GetSpread()) && sim.GetSpread() >= 0.0f);
  }
  profile.raceGridSetting = 0;
  dyn.ResetSlots();
  db.Clear();
  return 0;
}
