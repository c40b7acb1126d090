// The demo pit crew.
#include "tools/lib/demo_pit_crew.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "race/pit_timing.h"
#include "tools/lib/anm_writer.h"
#include "tools/lib/demo_car.h"
#include "tools/lib/mesh_builder.h"

namespace {

using namespace demo_pit_crew;

constexpr int kKeys = 20;  // two seconds at the frame rate
// The cut touches only the name stored inside the animation: "10SEC_LOLLIPOP_UP" has 17 characters
// and is stored as "10SEC_LOLLIPOP_U". The archive entry and the scripts keep the full name.
constexpr size_t kAnimationNameField = 16;

// Separate bits, so a stop can combine them; kLeft | kRight means that all four tyres are changed.
enum Stop { kFuel = 1, kLeft = 2, kRight = 4 };

// What set n does: fuel (every set but the dry ones) and which tyres.
int StopOf(int set) {
  // Set 0 yields 0, sets 1 to 4 fuel alone, set 7 gives kLeft | kFuel = 3, set 11 gives kLeft |
  // kRight = 6 and set 13 gives 7. DemoCrewActors picks its crew from these bits.
  int s = 0;
  if (set >= 5 && set <= 7) s |= kLeft;
  if (set >= 8 && set <= 10) s |= kRight;
  if (set >= 11) s |= kLeft | kRight;
  const bool dry = set == 0 || set == 5 || set == 8 || set == 11;
  if (!dry) s |= kFuel;
  return s;
}

Vec2f Uv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

// An axis-aligned box of six outward faces.
void Box(MeshBuilder& m, int material, const Vec3d& lo, const Vec3d& hi) {
  m.Use(material);
  const Vec2f uv[4] = {Uv(0, 1), Uv(1, 1), Uv(1, 0), Uv(0, 0)};
  // Corners 0 to 3 lie at lo.z and 4 to 7 at hi.z, in the same order round. The normals are fixed,
  // so `lo` must be below `hi` on each axis or the faces would point inwards.
  const Vec3d c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                      {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  // The four side faces list their two lower corners first, which together with v = 1 at the
  // bottom in `uv` keeps a picture upright on them.
  const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
  const Vec3d normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    const Vec3d p[4] = {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]};
    m.FlatQuad(p, uv, normals[f], 0xFFFFFF00u);  // node 0
  }
}

// Replaces the whole node list. AnimationFile writes its keys under the same kNode name with id 0,
// so a change here has to be made there too.
void OneNode(MeshBuilder& m) { m.Mesh().nodes = {{kNode, Mat3f(), Vec3f()}}; }

// A crew member standing on the origin: legs, torso (front and back), arms, helmet; `build`
// scales its width and `height` its height.
std::vector<uint8_t> Figure(double build, double height) {
  MeshBuilder m;
  OneNode(m);
  int mat[5];
  // The order is that of kUniformMaterials: 0 arms, 1 pants, 2 torso back, 3 torso front, 4
  // helmet. DemoCrewMaps relies on the same order for its suffixes.
  for (int i = 0; i < 5; ++i) mat[i] = m.AddMaterial(TexturedMaterial(kUniformMaterials[i], "PCREW.BMP"));
  // `w` is half the body's width. With build 1 and height 1.8 the pants end at 0.864, the torso at
  // 1.44, and the helmet runs from 1.476 to 1.8. Depths, arm thickness and helmet width stay
  // fixed.
  const double w = 0.2 * build, h = height;
  Box(m, mat[1], {-w, 0, -0.12}, {w, 0.48 * h, 0.12});                // pants
  Box(m, mat[3], {-w, 0.48 * h, -0.13}, {w, 0.8 * h, 0.0});           // torso front
  Box(m, mat[2], {-w, 0.48 * h, 0.0}, {w, 0.8 * h, 0.13});            // torso back
  Box(m, mat[0], {-w - 0.1, 0.5 * h, -0.06}, {-w, 0.78 * h, 0.06});   // arms
  Box(m, mat[0], {w, 0.5 * h, -0.06}, {w + 0.1, 0.78 * h, 0.06});
  Box(m, mat[4], {-0.11, 0.82 * h, -0.12}, {0.11, h, 0.12});          // helmet
  return m.Build();
}

// A tyre of the demo car's size as an eight-sided drum about the x axis, rim material.
std::vector<uint8_t> WheelMesh() {
  MeshBuilder m;
  OneNode(m);
  m.Use(m.AddMaterial(TexturedMaterial(kRimMaterial, "PCRIMS.BMP")));
  const double r = demo_car::kWheelRadius, hw = demo_car::kWheelWidth / 2;
  constexpr int kSides = 8;
  for (int k = 0; k < kSides; ++k) {
    // Each side spans 45 degrees, starting at the top (y = r, z = 0). The segments share no
    // vertices, so each one is complete in itself.
    const double a0 = 2 * kPiD * k / kSides, a1 = 2 * kPiD * (k + 1) / kSides;
    const Vec3d p0{0, r * std::cos(a0), r * std::sin(a0)}, p1{0, r * std::cos(a1), r * std::sin(a1)};
    const Vec3d tread[4] = {p0 + Vec3d{-hw, 0, 0}, p1 + Vec3d{-hw, 0, 0}, p1 + Vec3d{hw, 0, 0}, p0 + Vec3d{hw, 0, 0}};
    const Vec2f uv[4] = {Uv(0, 0), Uv(0, 1), Uv(1, 1), Uv(1, 0)};
    // The middle of the edge, seen from the axis, points straight out of this flat side, so it
    // serves as the normal's direction; its length is a little under r.
    const Vec3d mid = (p0 + p1) * 0.5;
    m.FlatQuad(tread, uv, mid, 0xFFFFFF00u);
    // Closes both ends with one triangle per segment from the hub. The sign of `side` both places
    // the cap and turns its normal outwards, as the corner order is the same at both ends.
    for (double side : {-hw, hw}) {
      m.Reserve(3);
      const uint16_t c = m.Vertex({side, 0, 0}, {side, 0, 0}, Uv(0.5, 0.5), 0xFFFFFF00u);
      const uint16_t a = m.Vertex(p0 + Vec3d{side, 0, 0}, {side, 0, 0}, Uv(0.5 + 0.5 * std::cos(a0), 0.5), 0xFFFFFF00u);
      const uint16_t b = m.Vertex(p1 + Vec3d{side, 0, 0}, {side, 0, 0}, Uv(0.5 + 0.5 * std::cos(a1), 0.5), 0xFFFFFF00u);
      m.Triangle(c, a, b, Vec3d{side, 0, 0});
    }
  }
  return m.Build();
}

std::vector<uint8_t> LollipopMesh() {
  MeshBuilder m;
  OneNode(m);
  // Box selects its material by index itself, and the 0 passed below means this one, the first
  // added.
  m.Use(m.AddMaterial(SceneryMaterial("pc_lollipop", "", 0xF0F0F0)));
  // The pole's foot is the origin and the board covers 0.9 to 1.3 above it, so the actor's
  // position is where the hand holds the pole's foot.
  Box(m, 0, {-0.02, 0, -0.02}, {0.02, 0.9, 0.02});
  Box(m, 0, {-0.25, 0.9, -0.01}, {0.25, 1.3, 0.01});
  return m.Build();
}

std::vector<uint8_t> LocatorMesh() {
  MeshBuilder m;
  OneNode(m);
  m.Use(m.AddMaterial(SceneryMaterial("pc_pitloc", "", 0x202020)));
  // A 10 cm square facing up, lifted slightly so that it does not lie in the plane y = 0 itself.
  const Vec3d p[4] = {{-0.05, 0.005, -0.05}, {0.05, 0.005, -0.05}, {0.05, 0.005, 0.05}, {-0.05, 0.005, 0.05}};
  const Vec2f uv[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 1), Uv(0, 1)};
  m.FlatQuad(p, uv, Vec3d{0, 1, 0}, 0xFFFFFF00u);
  return m.Build();
}

// Animation n: the body moves through a smooth hump: up (jacks, lollipops), sideways
// (wheels carried), forwards (fuel) by an amount that differs per animation.
std::vector<uint8_t> AnimationFile(int n, const std::string& name) {
  AnmFileOut out;
  out.name = name.substr(0, kAnimationNameField);
  out.frameRate = kFrameRate;
  AnmNodeOut node;
  node.name = kNode;
  node.id = 0;
  // The order of the tests matters only for names that hold several of the words. Jacks, lollipops
  // and the starter match none and move along y, "UP" and "DOWN" names alike.
  const int axis = name.find("WHEEL") != std::string::npos || name.find("MAN") != std::string::npos ? 0
                   : name.find("FUEL") != std::string::npos                                        ? 2
                                                                                                     : 1;
  // `n` is the place in kAnimations, so reordering that table changes the movements: "FUEL_IN" at
  // 6 moves 0.5, the last entry at 23 moves 1.35.
  const double amount = 0.2 + 0.05 * n;
  for (int k = 0; k < kKeys; ++k) {
    AnmKeyOut key;
    // Half a sine wave: the first and last keys are at rest and the peak falls between keys 9 and
    // 10. The divisor needs kKeys to be at least 2.
    key.position[axis] = static_cast<float>(amount * std::sin(kPiD * k / (kKeys - 1)));
    node.keys.push_back(key);
  }
  out.nodes = {node};
  return WriteAnmFile(out);
}

// Fills the common fields; the lollipop flags and the rotation keep their defaults, and callers
// set them on the returned or just added actor.
DemoCrewActor Actor(const char* name, const char* mesh, const char* parent, double x, double y, double z,
                    const std::string& animation, double delay, int detail = 0) {
  DemoCrewActor a;
  a.name = name;
  a.mesh = mesh;
  a.parent = parent;
  a.position[0] = x;
  a.position[1] = y;
  a.position[2] = z;
  a.animation = animation;
  a.delay = delay;
  a.detail = detail;
  return a;
}

}  // namespace

std::string DemoCrewSetFolder(int set, bool mirrored) {
  return std::string(pit_timing::GetCrewSetName(set)) + (mirrored ? "_H" : "");
}

double DemoCrewTime(int set, bool mirrored) { return pit_timing::GetTargetLength(set, false, !mirrored); }

// Builds the list for the unmirrored set first and flips it at the end. Set 0 has just the two
// lollipop actors, a fuel stop 4, a dry one-sided stop 11 and a full stop with fuel 18. Actors
// that others hang on are added before them.
std::vector<DemoCrewActor> DemoCrewActors(int set, bool mirrored) {
  const int stop = StopOf(set);
  const bool gasOnly = (stop & (kLeft | kRight)) == 0;
  std::vector<DemoCrewActor> a;
  // The lollipop man ahead of the car, his board in his hand.
  a.push_back(Actor("LOLLIPOPMAN", "C.MTS", "LOCATOR1", 1.4, 0, 2.2, gasOnly ? "10SEC_LOLLIPOP_DOWN" : "LOLLIPOP_DOWN", 0));
  // a.back() is the actor just pushed, so these settings must come before the next push_back.
  a.back().lollipopMan = true;
  a.back().rotateDegrees = 180.0;
  a.push_back(Actor("LOLLIPOP", "LOLLIPOP.MTS", "LOLLIPOPMAN", 0.35, 0.6, 0, gasOnly ? "10SEC_LOLLIPOP_UP" : "LOLLIPOP_UP", 0));
  a.back().lollipop = true;
  if ((stop & kFuel) != 0) {
    a.push_back(Actor("FUELMAN", "A.MTS", "LOCATOR3", 1.3, 0, 0.3, "FUEL_IN", 1.0));
    a.push_back(Actor("CATCHCAN", "B.MTS", "LOCATOR4", 1.3, 0, -0.4, "FUEL_OUT", 1.5, 2));
  }
  if ((stop & (kLeft | kRight)) != 0) {
    const bool both = (stop & kLeft) != 0 && (stop & kRight) != 0;
    // Also true when both sides are served: the crew then stands on the left side's places while
    // the animation choices below test `both` separately.
    const bool left = (stop & kLeft) != 0;
    a.push_back(Actor("JACKMAN", "B.MTS", "LOCATOR2", left ? 1.2 : -1.2, 0, 0, both ? "REAR_JACK_UP" : "FRONT_JACK_UP", 0));
    a.push_back(Actor("FRONTCHANGER", "A.MTS", "LOCATOR1", left ? 1.1 : -1.1, 0, 0,
                      left && !both ? "FRONT_LEFT_WHEEL" : "FRONT_RIGHT_WHEEL", 0.5));
    a.push_back(Actor("REARCHANGER", "A.MTS", "LOCATOR3", left ? 1.1 : -1.1, 0, 0,
                      both ? "REAR_RIGHT_WHEEL2" : left ? "REAR_LEFT_WHEEL" : "REAR_RIGHT_WHEEL", 0.5));
    a.push_back(Actor("FRONTCARRIER", "C.MTS", "LOCATOR1", left ? 1.8 : -1.8, 0, 0.6, "10SEC_FMAN_FLEFT", 1.0, 1));
    a.push_back(Actor("REARCARRIER", "C.MTS", "LOCATOR3", left ? 1.8 : -1.8, 0, -0.6, both ? "10SEC_RMAN2" : "10SEC_RMAN", 1.0, 1));
    // The wheels: the old ones with the changers, the new ones with the carriers.
    const char* sides[2] = {"L", "R"};
    for (int s = 0; s < 2; ++s) {
      if ((stop & (s == 0 ? kLeft : kRight)) == 0) continue;
      for (const char* end : {"F", "R"}) {
        const std::string corner = std::string(sides[s]) + end;
        const bool front = end[0] == 'F';
        for (const char* state : {"OFF", "ON"}) {
          // The second letter tells the states apart: 'F' in "OFF", 'N' in "ON".
          const bool off = state[1] == 'F';
          const std::string name = corner + "WHEEL" + state;
          // Name and mesh are left empty here and filled in below from the built string. For the
          // left front, "LFWHEELOFF" hangs on FRONTCHANGER with no delay and "LFWHEELON" on
          // FRONTCARRIER with a delay of 2.
          DemoCrewActor w = Actor("", "", off ? (front ? "FRONTCHANGER" : "REARCHANGER") : (front ? "FRONTCARRIER" : "REARCARRIER"),
                                  0.3, 0.35, 0.3, off ? (front ? "10SEC_SMAN" : "10SEC_SMAN2") : (front ? "10SEC_SMAN3" : "10SEC_SMAN4"),
                                  off ? 0.0 : 2.0, 1);
          w.name = name;
          // Must match the entry names that DemoCrewMeshes builds from the same corner and state.
          w.mesh = name + ".MTS";
          a.push_back(w);
        }
      }
    }
    // The starter at the rear on the long stops.
    if (both) a.push_back(Actor("STARTER", "B.MTS", "LOCATOR4", 0.0, 0, -1.2, "10SEC_STARTERREAR", 0.0, 2));
  }
  if (mirrored) {
    for (DemoCrewActor& x : a) {
      // Only actors placed on a locator are flipped: the jack man goes from 1.2 to -1.2. The
      // lollipop and the wheels have offsets from their carrier and move across with him. The
      // starter's 0 becomes a negative zero, which the script prints as -0.000.
      if (x.parent.rfind("LOCATOR", 0) == 0) x.position[0] = -x.position[0];
    }
  }
  return a;
}

std::string DemoCrewScript(int set, bool mirrored) {
  // Reused for each formatted line, so its text must be appended to `s` before the next snprintf.
  // Longer text would be cut at 255 characters.
  char line[256];
  std::string s = "// Pit crew set " + DemoCrewSetFolder(set, mirrored) + ": the actors of this stop.\n";
  s += std::string("Sound=\"") + kSound + "\"\n";
  std::snprintf(line, sizeof line, "Time=%.2f\n", DemoCrewTime(set, mirrored));
  s += line;
  for (const DemoCrewActor& a : DemoCrewActors(set, mirrored)) {
    s += "\nACTOR " + a.name + "\n";
    if (a.lollipopMan) s += "LMAN\n";
    if (a.lollipop) s += "LOLLIPOP\n";
    s += "DETAIL " + std::to_string(a.detail) + "\n";
    s += "MESH " + a.mesh + "\n";
    s += "PARENT " + a.parent + "\n";
    std::snprintf(line, sizeof line, "POSITION %.3f %.3f %.3f\n", a.position[0], a.position[1], a.position[2]);
    s += line;
    // Among these actors just the lollipop man has a rotation, so the others get no ROTATE line.
    if (a.rotateDegrees != 0.0) {
      std::snprintf(line, sizeof line, "ROTATE %.1f\n", a.rotateDegrees);
      s += line;
    }
    // The animation is written twice, quoted as the file and bare as the name; both are the full
    // name from kAnimations, without ".ANM".
    std::snprintf(line, sizeof line, "MOVE \"%s\" %s %.2f\n", a.animation.c_str(), a.animation.c_str(), a.delay);
    s += line;
  }
  return s;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoCrewMeshes() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out = {
      {"A.MTS", Figure(1.0, 1.8)}, {"B.MTS", Figure(1.25, 1.75)}, {"C.MTS", Figure(0.9, 1.9)},
      {"LOLLIPOP.MTS", LollipopMesh()}, {"PITLOC.MTS", LocatorMesh()}};
  // Eight entries with the same geometry, one for each wheel name the scripts can ask for.
  for (const char* corner : {"LF", "RF", "LR", "RR"}) {
    for (const char* state : {"OFF", "ON"}) out.emplace_back(std::string(corner) + "WHEEL" + state + ".MTS", WheelMesh());
  }
  // The materials' own pictures until the car's are bound.
  ArgbPicture grey(8, 8, 0xFF909090u), rim(8, 8, 0xFF606060u);
  // The two entry names are the texture names given to the materials in Figure and WheelMesh, so
  // they must change together.
  out.emplace_back("PCREW.BMP", WriteBmp(grey, 24));
  out.emplace_back("PCRIMS.BMP", WriteBmp(rim, 24));
  return out;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoCrewAnimations() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> out;
  int n = 0;
  // `n` counts along the table and sets how far each animation moves.
  for (const char* name : kAnimations) out.emplace_back(std::string(name) + ".ANM", AnimationFile(n++, name));
  return out;
}

std::vector<std::pair<std::string, ArgbPicture>> DemoCrewMaps(const std::string& scheme, uint32_t colour) {
  std::vector<std::pair<std::string, ArgbPicture>> out;
  for (int i = 0; i < 5; ++i) {
    // The uniform in the car's colour, the helmet and arms a shade lighter.
    const uint32_t shade = i == 0 || i == 4 ? 0x202020u : 0u;
    uint32_t c = 0;
    for (int b = 0; b < 3; ++b) {
      // Each channel is added and capped by itself, so that no overflow carries into the next one.
      // Colour 0x20F040 with shade 0x202020 gives 0x40, 0xFF (from 0x110) and 0x60, that is
      // 0x40FF60.
      const uint32_t part = std::min<uint32_t>(255u, ((colour >> (8 * b)) & 0xFF) + ((shade >> (8 * b)) & 0xFF));
      c |= part << (8 * b);
    }
    // The loop leaves the top byte of `c` at zero whatever `colour` held there, and the picture is
    // made opaque here.
    out.emplace_back(scheme + kUniformSuffixes[i], ArgbPicture(8, 8, 0xFF000000u | c));
  }
  // This name carries no scheme prefix, so it is the same for every car, as is its grey.
  out.emplace_back("rims.bmp", ArgbPicture(8, 8, 0xFFB0B0B0u));
  return out;
}
