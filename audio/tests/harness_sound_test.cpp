// The game's sound through a race of the demo field under the headless harness: the Sound
// manager opens the recording output at Enter, every car loads its sounds at Init, and the
// mixed output of 30 s of racing cars, the oval's ambient objects and a thunder clap is
// written to a WAV file for a person to listen to.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/ambient_sound.h"
#include "audio/sound.h"
#include "audio/vehicle_sounds.h"
#include "tests/harness/race_harness.h"
#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {

constexpr int kField[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constexpr double kSeconds = 30.0;
constexpr int kClapFrame = 600;  // 10 s in

TEST(HarnessSound, ARaceOfTheDemoFieldSoundsIntoTheRecordingOutput) {
  harness::RaceHarness h;
  ASSERT_TRUE(h.Start());
  Sound& sound = GetSound();
  ASSERT_NE(sound.GetDevice(), nullptr);
  ASSERT_TRUE(h.BeginSession(harness::SessionPlan{std::vector<int>(std::begin(kField), std::end(kField))}));
  DynMan& dyn = GetDynMan();
  int loaded = 0;
  for (int i = 0; i < dyn.GetVehicleCount(); ++i) {
    const VehicleSounds& s = dyn.GetSlot(i)->GetVehicle().GetSounds();
    if (s.IsLoaded() && s.GetSet(false) != nullptr && s.GetSet(false)->layerCount == 3) ++loaded;
  }
  EXPECT_EQ(loaded, 10);
  EXPECT_FALSE(GetAmbientSet().Objects().empty());

  h.KeepAudio(true);
  const long updates = sound.GetWorldUpdateCount();
  h.RunSeconds(kSeconds, [](harness::RaceHarness& run) {
    if (run.GetFrame() == kClapFrame) GetSound().PlayEventSound(5, 1.0f);
    return harness::RaceHarness::kGoOn;
  });
  EXPECT_GT(sound.GetWorldUpdateCount() - updates, 1000);
  EXPECT_EQ(sound.GetLastEventSound(), 5);

  // Sound all through once the engines run: every second after the first is heard.
  const std::vector<int16_t>& audio = h.GetAudio();
  const size_t second = 2 * static_cast<size_t>(h.GetAudioRate());
  ASSERT_GE(audio.size(), static_cast<size_t>(kSeconds - 1) * second);
  for (size_t at = second; at + second <= audio.size(); at += second) {
    double level = 0;
    for (size_t i = at; i < at + second; ++i) level += std::fabs(audio[i]);
    EXPECT_GT(level / static_cast<double>(second), 20.0) << "second " << at / second;
  }
  const std::string written = h.WriteAudio("race_sound.wav");
  ASSERT_FALSE(written.empty());
  const std::string folder = std::string(VORTREK_BINARY_DIR) + "/listen";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(written, folder + "/race_sound.wav", std::filesystem::copy_options::overwrite_existing);
  h.EndSession();
  h.Finish();
  EXPECT_EQ(sound.GetDevice(), nullptr);
}

}  // namespace
