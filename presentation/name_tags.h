// Name tags over the other cars: which cars get one (the nearest few in view), the tag's
// text and the font scale by distance.
#pragma once

#include <string>
#include <vector>

// A car the name tags may label, as the display sees it this frame.
struct TagCar {
  int slot = 0;
  bool present = false;  // the slot is used and its presence flag set
  bool isPlayer = false;
  bool projected = false;  // the point above the car lies in front of the camera
  float screenX = 0.0f, screenY = 0.0f;
  float distance = 0.0f;  // metres from the camera
  std::string number;     // empty: the car shows no number
  std::string name;
  int lapsCompleted = 0;
  int place = 0;
  bool networked = false;  // update mode 2
  float roundTripSeconds = 0.0f;
  float speed = 0.0f;  // m/s
};

// The frame's conditions for the tags.
struct TagView {
  int screenWidth = 800;
  int screenHeight = 600;
  float topMargin = 0.0f;  // letterbox bar and message lines
  bool trackside = false;
  bool race = false;         // session type 7
  bool networkGame = false;
};

struct NameTag {
  int slot = 0;
  float distance = 0.0f;
  float x = 0.0f, y = 0.0f;
};

class NameTags {
 public:
  static constexpr int kMaxTags = 3;
  static constexpr float kRange = 175.0f;
  static constexpr float kTracksideRange = 350.0f;
  static constexpr float kMinDistance = 3.0f;
  static constexpr float kHeightAboveCar = 1.25f;
  static constexpr float kTopThird = 0.334f;

  static float Range(bool trackside) { return trackside ? kTracksideRange : kRange; }
  // The candidates in view, nearest first (stable for equal distances); the list is kept
  // from frame to frame.
  const std::vector<NameTag>& Collect(const std::vector<TagCar>& cars, const TagView& view);
  // The tag font's scale (relative to its size at 800 x 600).
  static float FontScale(float distance, float range);
  static std::string Text(const TagCar& car, const TagView& view);

 private:
  std::vector<NameTag> tags_;
};
