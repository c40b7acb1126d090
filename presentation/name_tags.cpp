// Name tags: the candidates in view, their order and their texts.
#include "presentation/name_tags.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "presentation/display_values.h"

namespace {
// Only slots 0 to 9 can have a tag.
constexpr int kTaggedSlots = 10;
constexpr float kMphPerMetrePerSecond = 2.236936f;
}  // namespace

// The returned list is a member that the next call clears, so callers must not keep the reference.
const std::vector<NameTag>& NameTags::Collect(const std::vector<TagCar>& cars, const TagView& view) {
  tags_.clear();
  const float range = Range(view.trackside);
  const float width = static_cast<float>(view.screenWidth), height = static_cast<float>(view.screenHeight);
  for (const TagCar& car : cars) {
    if (car.slot < 0 || car.slot >= kTaggedSlots || !car.present || !car.projected) continue;
    // The player's own car has a tag only in the trackside view.
    if (car.isPlayer && !view.trackside) continue;
    if (car.distance <= kMinDistance || car.distance > range) continue;
    // Written as a negated test so that a position that is not a number is rejected too.
    if (!(car.screenX > 0.0f && car.screenX < width && car.screenY > view.topMargin && car.screenY < height)) continue;
    tags_.push_back({car.slot, car.distance, car.screenX, car.screenY});
  }
  // Nearest first; a stable sort keeps cars at equal distance in their given order, so their tags
  // do not swap between frames.
  std::stable_sort(tags_.begin(), tags_.end(),
                   [](const NameTag& a, const NameTag& b) { return a.distance < b.distance; });
  return tags_;
}

// Falls evenly from 0.55 at distance 0 to 0.216 at the full range.
float NameTags::FontScale(float distance, float range) { return 0.55f - (distance / range) * 0.334f; }

std::string NameTags::Text(const TagCar& car, const TagView& view) {
  char text[160];
  if (car.number.empty()) {
    std::snprintf(text, sizeof(text), "%s", car.name.c_str());
  } else if (view.race && car.lapsCompleted > 0 && car.place > 0) {
    std::snprintf(text, sizeof(text), "#%s %s (%d%s)", car.number.c_str(), car.name.c_str(), car.place,
                  OrdinalSuffix(car.place));
  } else {
    std::snprintf(text, sizeof(text), "#%s %s", car.number.c_str(), car.name.c_str());
  }
  std::string result = text;
  if (view.networkGame && car.networked && !car.number.empty()) {
    // The round trip is in seconds: 0.045 shows as 45 ms, and the sign is dropped.
    std::snprintf(text, sizeof(text), " [%d ms]", static_cast<int>(std::lround(std::fabs(car.roundTripSeconds * 1000.0f))));
    result += text;
  }
  // Cars at 1 mph or less, about 0.45 m/s, show no speed.
  if (view.trackside && car.speed * kMphPerMetrePerSecond > 1.0f) {
    std::snprintf(text, sizeof(text), " %.1f mph", static_cast<double>(car.speed * kMphPerMetrePerSecond));
    result += text;
  }
  return result;
}
