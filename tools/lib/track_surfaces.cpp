// The demo track's surface table and its terrain.ini.
#include "tools/lib/track_surfaces.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tools/lib/image_writer.h"

namespace track {

namespace {

// The paved surfaces' grip through track variables, as production files do.
constexpr char kPavedDry[] = "PAVEDDRY";
// Both names are used by the paved rows and defined by TrackVariables(); sharing the constants
// keeps the two in step.
constexpr char kPavedWet[] = "PAVEDWET";

// The other fields keep their defaults, notably a wet grip of -1 that leaves WET out and a legal
// flag of false.
SurfaceRow Row(Surface surface, const char* prefix) {
  SurfaceRow r;
  r.surface = surface;
  r.prefixes = {prefix};
  return r;
}

// This blend multiplies the ground's colour by the mark's, so a skid darkens what is beneath it
// instead of covering it. The items string goes into the file unchanged.
ReactionRow Skid() {
  return {"SKID", 512, "SKID", "SCALE=(0.3,1.0,1.0) DURATION=30 PARTICLE=PLANE,DEFORMABLE COLOR=0X80303030 SRCBLEND=ZERO DESTBLEND=SRCCOLOR"};
}
// Smoke, dust and spray are blended by the puff texture's alpha (soft round puffs); sparks
// add their light by the spark texture's alpha.
ReactionRow Spray() {
  return {"SPRAY", 128, "PUFF",
          "SCALE=(0.6,0.6,0.6) GROWTH=(1.0,1.0,1.0) GROWTHVEL=(0.05,0.05,0.05) POWER=0.5 RAMPSPEED=20 OFFSETVEL=0.6 "
          "ASDENVELOPE=(0.1,0.3,0.6) PARTICLE=PLANE,BILLBOARDS,ALPHAFADE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA COLOR=0X80C0C8D0"};
}
// The racing groove and the wet line laid along the waypoints: soft strips on the surface.
ReactionRow Groove() {
  // The negative count makes TerrainIniText write MAX=NUMWAYPOINTS, so the number of strips
  // follows the track.
  return {"GROOVE", -1, "STRIP", "PARTICLE=PLANE,DEFORMABLE COLOR=0X40202020 SRCBLEND=ZERO DESTBLEND=SRCCOLOR"};
}
// Unlike the dry groove, this strip is mixed in by its alpha, so it can also lighten a dark
// surface.
ReactionRow WetGroove() {
  return {"WETGROOVE", -1, "STRIP", "PARTICLE=PLANE,DEFORMABLE COLOR=0X40606060 SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA"};
}
ReactionRow TireSmoke() {
  return {"TIRESMOKE", 128, "PUFF",
          "SCALE=(1.0,1.0,1.0) GROWTH=(1.5,1.5,1.5) ASDENVELOPE=(0.3,1.0,1.5) PARTICLE=PLANE,BILLBOARDS,ALPHAFADE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA COLOR=0X80E0E0E0"};
}

}  // namespace

// Built on the first call and kept for the program's life, so the reference stays valid. The
// values must match the dry and wet grip of the paved rows in SurfaceTable(), because the file
// gives those rows only the variable names.
const std::vector<TrackVariableRow>& TrackVariables() {
  static const std::vector<TrackVariableRow> vars = {{kPavedDry, 1.0f}, {kPavedWet, 0.8f}};
  return vars;
}

// Each texture is a base name without extension and must be one of the pictures made by
// EffectsTextures().
const std::vector<ReactionRow>& LooseReactions() {
  static const std::vector<ReactionRow> rows = {
      {"SPARK", 64, "SPARK", "SCALE=(0.05,0.3,0.05) DURATION=0.5 PARTICLE=PLANE,BILLBOARDS SRCBLEND=SRCALPHA DESTBLEND=ONE COLOR=0XFFFFD080"},
      {"WHITESMOKE", 64, "PUFF", "SCALE=(0.8,0.8,0.8) GROWTH=(1.0,1.0,1.0) ASDENVELOPE=(0.2,0.5,1.0) PARTICLE=PLANE,BILLBOARDS,ALPHAFADE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA COLOR=0X80F0F0F0"},
      {"BLACKSMOKE", 64, "PUFF", "SCALE=(0.8,0.8,0.8) GROWTH=(1.2,1.2,1.2) ASDENVELOPE=(0.2,0.5,1.5) PARTICLE=PLANE,BILLBOARDS,ALPHAFADE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA COLOR=0X80202020"},
      {"FLAMES", 32, "FLAME", "SCALE=(0.4,0.6,0.4) DURATION=0.4 PARTICLE=PLANE,BILLBOARDS SRCBLEND=SRCALPHA DESTBLEND=ONE COLOR=0XFFFFA040"},
      {"WALLSKID", 128, "SKID", "SCALE=(0.2,0.5,1.0) DURATION=30 PARTICLE=PLANE,DEFORMABLE COLOR=0X80404040 SRCBLEND=ZERO DESTBLEND=SRCCOLOR"},
      {"RAIN", 512, "STREAK", "SCALE=(0.01,1.0,1.0) PARTICLE=PLANE,DEFORMABLE SRCBLEND=SRCALPHA DESTBLEND=ONE COLOR=0X80B0C0D0"},
  };
  return rows;
}

const std::vector<SurfaceRow>& SurfaceTable() {
  // The lambda runs once, on the first call; pointers handed out by SurfaceFor lead into this
  // vector, which must not change afterwards.
  static const std::vector<SurfaceRow> rows = [] {
    std::vector<SurfaceRow> t;
    // Shared by the three asphalt kinds, which differ only in prefix and in the groove reactions.
    auto paved = [&](Surface s, const char* prefix) {
      SurfaceRow r = Row(s, prefix);
      r.dry = 1.0f;  // the tyre data assume it
      r.wet = 0.8f;
      // With the variables set, the text reads DRY=PAVEDDRY WET=PAVEDWET and the two numbers above
      // serve only readers of the table.
      r.dryVariable = kPavedDry;
      r.wetVariable = kPavedWet;
      r.sound = "DRY";
      r.legal = true;
      r.reactions = {Skid(), TireSmoke(), Spray()};
      // Only the racing surface carries the groove and the wet line.
      if (s == Surface::kRacing) {
        r.reactions.push_back(Groove());
        r.reactions.push_back(WetGroove());
      }
      t.push_back(r);
    };
    paved(Surface::kRacing, materials::kRacing);
    paved(Surface::kApron, materials::kApron);
    paved(Surface::kPitRoad, materials::kPitRoad);
    // No variables here, so the grips are written as numbers: DRY=0.95 WET=0.75.
    SurfaceRow rumble = Row(Surface::kRumble, materials::kRumble);
    rumble.dry = 0.95f;
    rumble.wet = 0.75f;
    rumble.bumpAmplitude = 0.06f;
    rumble.bumpWavelength = 3.0f;
    rumble.sound = "RUMBLE";
    rumble.legal = true;
    rumble.reactions = {Skid(), TireSmoke()};
    t.push_back(rumble);
    // One row serves infield and outfield, as both material names begin with this prefix. It stays
    // without the legal flag, so the sound line ends without LEGAL=TRUE.
    SurfaceRow grass = Row(Surface::kGrass, kGrassPrefix);
    grass.dry = 0.6f;
    grass.wet = 0.4f;
    grass.resistance = 0.3f;  // a car on the grass loses speed noticeably
    grass.bumpAmplitude = 0.02f;
    grass.bumpWavelength = 4.0f;
    grass.sound = "GRASS";
    grass.reactions = {{"DUST", 128, "PUFF",
                        "SCALE=(1.2,1.2,1.2) GROWTH=(1.0,1.0,1.0) ASDENVELOPE=(0.2,0.8,1.5) PARTICLE=PLANE,BILLBOARDS,ALPHAFADE SRCBLEND=SRCALPHA DESTBLEND=INVSRCALPHA COLOR=0X80A08060"}};
    t.push_back(grass);
    // Walls set no grip: DRY is written as 0 and WET is left out, while the collision friction and
    // the three contact flags carry the values that matter.
    auto wall = [&](Surface s, const char* prefix, float friction) {
      SurfaceRow r = Row(s, prefix);
      r.sparks = true;
      r.scraping = true;
      r.wallSkids = true;
      r.collisionFriction = friction;
      r.sound = "SOLIDWALL";
      t.push_back(r);
    };
    // With these two swapped, SOLIDWALLPIT would match the outer wall's shorter prefix first and
    // get friction 0.6 instead of 0.5.
    wall(Surface::kPitWall, materials::kPitWall, 0.5f);
    wall(Surface::kWall, materials::kWall, 0.6f);
    return t;
  }();
  return rows;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> EffectsTextures() {
  constexpr uint32_t kSide = 32;
  // Builds a white picture whose shape lies in the alpha alone, so the colour can come from the
  // reaction's COLOR item. The function passed in gives the alpha for a position from -1 to 1 on
  // both axes.
  auto picture = [](auto alphaAt) {
    ArgbPicture p(kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y)
      for (uint32_t x = 0; x < kSide; ++x) {
        // Taken at pixel centres, so 32 pixels run from -0.96875 to 0.96875 and the picture is
        // symmetric.
        const double u = (x + 0.5) / kSide * 2.0 - 1.0, v = (y + 0.5) / kSide * 2.0 - 1.0;
        // The shapes may run below 0: the puff gives about -0.37 in its corners, which must become
        // fully clear.
        const double a = std::clamp(alphaAt(u, v), 0.0, 1.0);
        // Adding 0.5 rounds to the nearest step, so an alpha of 0.5 becomes 128 in the top byte.
        p.At(x, y) = (static_cast<uint32_t>(a * 255.0 + 0.5) << 24) | 0xFFFFFFu;
      }
    return p;
  };
  // The names must match the TEX names of the reactions. v grows with the row index, so the flame
  // is strongest in the first row and the streak in the last.
  const std::pair<const char*, ArgbPicture> pictures[] = {
      {"PUFF", picture([](double u, double v) { return 1.0 - std::sqrt(u * u + v * v); })},  // a soft puff
      {"SPARK", picture([](double u, double v) { return (1.0 - std::fabs(v)) * (1.0 - 4.0 * std::fabs(u)); })},
      {"SKID", picture([](double u, double) { return 0.8 - 0.3 * std::fabs(u); })},  // a skid quad
      {"FLAME", picture([](double u, double v) { return (1.0 - std::fabs(u) * 1.5) * (0.5 - 0.5 * v); })},
      {"STRIP", picture([](double u, double) { return 1.0 - u * u; })},  // soft at both sides
      {"STREAK", picture([](double u, double v) { return (1.0 - std::fabs(u)) * (0.5 + 0.5 * v); })},
  };
  // Each picture as the BMP the reactions name and, with its alpha (a BMP of this kind holds
  // none the game reads), as the DDS the game's texture loader takes first.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  // Two entries per picture, twelve in all, with the BMP directly before its DDS.
  for (const auto& [name, p] : pictures) {
    out.emplace_back(std::string(name) + ".BMP", WriteBmp(p, 32));
    out.emplace_back(std::string(name) + ".DDS", WriteDds({p}, gpu::Format::kA8R8G8B8));
  }
  return out;
}

const SurfaceRow* SurfaceFor(const std::string& materialName) {
  // Rows are tried in table order and compared case-sensitively. A name shorter than the prefix
  // doesn't match. The pointer belongs to the static table, so the caller must not free it.
  for (const SurfaceRow& r : SurfaceTable())
    for (const std::string& p : r.prefixes)
      if (materialName.compare(0, p.size(), p) == 0) return &r;
  return nullptr;
}

std::string TerrainIniText() {
  // Each item starts with a space so that items can simply be joined; whoever begins a line with
  // one cuts that space off. %g keeps six significant digits, which hides the float's rounding:
  // 0.95f is written as 0.95.
  auto number = [](const char* key, float v) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), " %s=%g", key, static_cast<double>(v));
    return std::string(buffer);
  };
  auto reaction = [](const ReactionRow& r) {
    // A count below 0: one per waypoint of the track.
    const std::string max = r.max < 0 ? "NUMWAYPOINTS" : std::to_string(r.max);
    return "REACTION=" + r.kind + " MAX=" + max + " TEX=" + r.texture + " " + r.items + "\n";
  };
  std::string text = "// Terrain materials of the demo installation: grip, resistance, bumps, walls and reactions.\n\n";
  text += "[TRACKVARS]\n";
  for (const TrackVariableRow& v : TrackVariables()) text += number(v.name.c_str(), v.value).substr(1) + "\n";
  text += "\n";
  for (const SurfaceRow& r : SurfaceTable()) {
    text += "[FEEDBACK]\nMATERIALS=";
    for (size_t i = 0; i < r.prefixes.size(); ++i) text += (i ? "," : "") + r.prefixes[i];
    text += "\n";
    // A variable name wins over the number. Both forms start with a space, which the substr(1)
    // below relies on.
    std::string values = r.dryVariable.empty() ? number("DRY", r.dry) : " DRY=" + r.dryVariable;
    if (r.wet >= 0.0f) values += r.wetVariable.empty() ? number("WET", r.wet) : " WET=" + r.wetVariable;
    values += number("RESISTANCE", r.resistance);
    values += number("BUMPAMP", r.bumpAmplitude);
    // The rows for asphalt and walls leave the wavelength at 0, so they get BUMPAMP=0 and no
    // BUMPWAVELEN.
    if (r.bumpWavelength > 0.0f) values += number("BUMPWAVELEN", r.bumpWavelength);
    values += number("COLLFRICT", r.collisionFriction);
    values += " SPARKS=" + std::string(r.sparks ? "1" : "0");
    values += " SCRAPING=" + std::string(r.scraping ? "1" : "0");
    values += " WALLSKIDS=" + std::string(r.wallSkids ? "1" : "0");
    values += number("SINK", r.sink);
    text += values.substr(1) + "\n";
    text += "SOUND=" + r.sound + (r.legal ? " LEGAL=TRUE" : "") + "\n";
    // The reactions go before the blank line, inside the section of the surface they belong to.
    for (const ReactionRow& x : r.reactions) text += reaction(x);
    text += "\n";
  }
  text += "[LOOSE]\n";
  for (const ReactionRow& x : LooseReactions()) text += reaction(x);
  text += "\n";
  return text;
}

}  // namespace track
