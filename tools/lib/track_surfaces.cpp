// The demo track's surface table and its terrain.ini.
#include "tools/lib/track_surfaces.h"

#include <cstdio>

namespace track {

const std::vector<SurfaceRow>& SurfaceTable() {
  static const std::vector<SurfaceRow> rows = [] {
    std::vector<SurfaceRow> t;
    auto paved = [&](Surface s, const char* prefix) {
      SurfaceRow r{s, {prefix}};
      r.dry = 1.0f;
      r.wet = 0.8f;
      t.push_back(r);
    };
    paved(Surface::kRacing, materials::kRacing);
    paved(Surface::kApron, materials::kApron);
    paved(Surface::kPitRoad, materials::kPitRoad);
    SurfaceRow rumble{Surface::kRumble, {materials::kRumble}};
    rumble.dry = 0.95f;
    rumble.wet = 0.75f;
    rumble.bumpAmplitude = 0.06f;
    rumble.bumpWavelength = 3.0f;
    t.push_back(rumble);
    SurfaceRow grass{Surface::kGrass, {kGrassPrefix}};
    grass.dry = 0.6f;
    grass.wet = 0.4f;
    grass.resistance = 0.3f;  // a car on the grass loses speed noticeably
    t.push_back(grass);
    SurfaceRow pitWall{Surface::kPitWall, {materials::kPitWall}};
    pitWall.sparks = true;
    pitWall.collisionFriction = 0.5f;
    t.push_back(pitWall);
    SurfaceRow wall{Surface::kWall, {materials::kWall}};
    wall.sparks = true;
    wall.collisionFriction = 0.6f;
    t.push_back(wall);
    return t;
  }();
  return rows;
}

const SurfaceRow* SurfaceFor(const std::string& materialName) {
  for (const SurfaceRow& r : SurfaceTable())
    for (const std::string& p : r.prefixes)
      if (materialName.compare(0, p.size(), p) == 0) return &r;
  return nullptr;
}

std::string TerrainIniText() {
  auto number = [](const char* key, float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), " %s=%g", key, static_cast<double>(v));
    return std::string(buffer);
  };
  std::string text = "// Terrain materials of the demo installation: grip, resistance, bumps and walls.\n\n";
  for (const SurfaceRow& r : SurfaceTable()) {
    text += "[FEEDBACK]\nMATERIALS=";
    for (size_t i = 0; i < r.prefixes.size(); ++i) text += (i ? "," : "") + r.prefixes[i];
    text += "\n";
    std::string values = number("DRY", r.dry);
    if (r.wet >= 0.0f) values += number("WET", r.wet);
    values += number("RESISTANCE", r.resistance);
    values += number("BUMPAMP", r.bumpAmplitude);
    if (r.bumpWavelength > 0.0f) values += number("BUMPWAVELEN", r.bumpWavelength);
    values += number("COLLFRICT", r.collisionFriction);
    values += " SPARKS=" + std::string(r.sparks ? "1" : "0");
    values += number("SINK", r.sink);
    text += values.substr(1) + "\n\n";
  }
  return text;
}

}  // namespace track
