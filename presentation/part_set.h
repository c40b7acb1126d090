// PartSet: a car's custom paint description as the paint shop hands it to the car's
// graphics: the model, the style, the lettering (text and font), the marked decal, the
// lists of layer colours, lettering values and decals, and up to ten sponsor decal names.
// The vehicle graphics build the car's custom skin from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PartSet {
  static constexpr int kMaxSponsors = 10;

  float scale = 1.0f;
  std::string model;
  std::string style;
  std::string wordText;
  std::string decal;
  std::string wordFont;
  std::vector<uint32_t> layerColours;  // ARGB, one per paint layer
  std::vector<int> wordValues;
  std::vector<std::string> decals;
  std::vector<std::string> sponsors;  // at most kMaxSponsors

  // Scale 1.0, everything else empty.
  void Init() { *this = PartSet(); }
  // Frees every list and name; the scale stays.
  void Release();
  // Clears the three lists and the sponsors (the graphics' "clear the held set").
  void ClearLists();
  // Adds a sponsor decal name; false once ten are held.
  bool AddSponsor(const std::string& name);
};
