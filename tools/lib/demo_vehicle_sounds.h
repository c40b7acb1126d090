// The demo car's sounds, made by code: the default sound-set file every car starts from, the
// stock car's own sound-set file, and its recordings (16-bit mono 22050 Hz) in the
// vehicle-sound folder: engine loops in three layers heard outside and inside, and the
// tyre, wind, gearbox, collision, starter, switch, fire and horn sounds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo_vehicle_sounds {
inline constexpr int kRate = 22050;
inline constexpr char kFolder[] = "Audio/Vehicle/";  // VEHICLESOUND below the installation
// SEASONDIR + VEHICLESDIR + the default file name.
inline constexpr char kDefaultSetPath[] = "Season04/Vehicles/korvan_sounds.sfx";
// The stock car's own file, beside its definitions, and the "Sounds" value naming it.
inline constexpr char kCarSetPath[] = "Vehicles/Stock/stock_car_sounds.sfx";
inline constexpr char kCarSoundsKey[] = "stock_car_sounds";
inline constexpr int kLayers = 3;
// The layers' engine speeds (rev/min): minimum, maximum and natural.
struct LayerSpeeds {
  double minimum, maximum, natural;
};
inline constexpr LayerSpeeds kLayerSpeeds[kLayers] = {
    {500.0, 3400.0, 2000.0}, {3000.0, 6200.0, 4500.0}, {5800.0, 9800.0, 7500.0}};
inline constexpr double kPeakDb = -3.0;
inline constexpr double kInsideDb = -3.0;    // the inside set below the outside one
inline constexpr double kInsideCutoff = 2000.0;  // Hz
// A V8 fires four times a revolution.
inline constexpr double kFiringsPerRevolution = 4.0;
}  // namespace demo_vehicle_sounds

// One recording: its file name in the vehicle-sound folder and its samples.
struct DemoVehicleSound {
  std::string file;
  std::vector<int16_t> samples;
};

// Engine layer 0..2 heard outside or inside: a loop of a whole number of half-order periods
// near one second, so its end joins its start.
std::vector<int16_t> DemoEngineLoop(int layer, bool inside);
// The firing frequency (Hz) the loop of a layer is built on (its natural speed's, fitted to
// the loop's whole periods).
double DemoEngineFiringHz(int layer);
std::string DemoEngineFile(int layer, bool inside);
// Every recording of the folder, engine loops first.
std::vector<DemoVehicleSound> DemoVehicleSounds();
// The two sound-set files' text.
std::string DemoDefaultSoundSet();
std::string DemoCarSoundSet();
