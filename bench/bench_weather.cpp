// The weather: a Restart at full rain, which builds the lightning list (target at most 50 ms),
// and a frame of Weather::Update between simulation steps (target at most 10 us).
#include <benchmark/benchmark.h>

#include "presentation/weather.h"

namespace {

// A machine that decides the weather, without a scene or race events.
class BenchContext : public WeatherContext {
 public:
  WeatherSettings Settings() override {
    WeatherSettings s;
    s.weather = 5;
    s.ambientTempFahr = 68;
    s.lightningProbability = 1.0f;
    s.thunderProbability = 1.0f;
    return s;
  }
  bool IsSimulating() override { return true; }
  double Clock() override { return clock; }
  float FrameTime() override { return 0.01f; }
  int SessionType() override { return 7; }
  float RaceLengthFactor() override { return 1.0f; }
  int CarCount() override { return 10; }
  bool AnyCarOnDryTires() override { return false; }
  void RequestWetTireCaution(const char*) override {}
  void PostRecord(const uint8_t*) override {}
  void PostLightning(int, uint8_t) override {}
  void PostCloudNames(const char*, const char*) override {}
  Scene* TrackScene() override { return nullptr; }
  const RecordNode* SeasonRace() override { return nullptr; }
  std::string ScenePath() override { return {}; }
  float PerLapTotal() override { return 30.0f; }
  std::string LogDir() override { return {}; }
  std::string DayName() override { return "Sunday"; }
  void SetSprayLevel(float) override {}
  void SetTerrainWet(bool) override {}
  double clock = 0.0;
};

void BM_WeatherRestartInTheRain(benchmark::State& state) {
  BenchContext context;
  Weather weather;
  weather.SetContext(&context);
  for (auto _ : state) {
    weather.Restart();
    benchmark::DoNotOptimize(weather.GetLightningList().size());
  }
}
BENCHMARK(BM_WeatherRestartInTheRain)->Unit(benchmark::kMillisecond);

void BM_WeatherUpdateBetweenSteps(benchmark::State& state) {
  BenchContext context;
  Weather weather;
  weather.SetContext(&context);
  weather.Restart();
  context.clock = 0.01;
  weather.Update();  // the step; the frames after it wait for the next second
  for (auto _ : state) {
    weather.Update();
    benchmark::DoNotOptimize(weather.GetDisplayedConditions());
  }
}
BENCHMARK(BM_WeatherUpdateBetweenSteps);

}  // namespace
