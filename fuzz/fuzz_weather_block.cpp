// Fuzzes the weather-block reader with arbitrary record-tree text, read both as a weather
// file and as a season entry's "Weather" child, for every session type and a few lengths.
#include <cstdint>
#include <string>

#include "engine/util/record_tree.h"
#include "presentation/weather_forecast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RecordTree tree;
  tree.LoadText(text.c_str(), "weather.txt");
  const RecordNode* roots[2] = {tree.Find("Weather"), tree.FindPath("SeasonRaces\\Oval\\Weather")};
  for (const RecordNode* root : roots) {
    for (int session = 0; session < weather::kSessionTypes; ++session) {
      for (const float factor : {1.0f, 0.25f, 0.0f}) {
        weather::BlockResult result;
        if (weather::ReadWeatherBlock(root, session, factor, 92.0f, &result) != 0) continue;
        weather::ForecastCursor cursor;
        WeatherState state = result.state;
        weather::StepState(&state, result.forecast, &cursor, 1.0f, 600.0f, 10);
      }
    }
  }
  weather::ReadClimate(tree.FindPath("SeasonRaces\\Oval"));
  return 0;
}
