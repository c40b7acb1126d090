// The demo cars' graphics templates and the collision hull they share.
#include "tools/lib/demo_car_graphics.h"

#include <cmath>
#include <cstdio>

#include "tools/lib/demo_car.h"
#include "engine/gfx/material/material_format.h"
#include "tools/lib/anm_writer.h"
#include "tools/lib/demo_display_icons.h"
#include "tools/lib/demo_drivers.h"
#include "tools/lib/image_writer.h"
#include "tools/lib/mesh_builder.h"

namespace demo_car_graphics {

namespace {

// One mesh line per detail level: the demo has one mesh of each part, so every level names
// the same one.
std::string DetailLines(const std::string& indent, const std::string& mesh) {
  std::string s;
  for (const char* level : {"LOW", "MED", "HIGH", "MAX"}) s += indent + "<" + level + ">MESHFILE=<TEAMDIR>" + mesh + "\n";
  return s;
}

// A closed box of one material around `centre` with half sizes `half`; the vertex colour's
// low byte names the node an animation moves the vertex by.
void Box(MeshBuilder& m, const Vec3d& centre, const Vec3d& half, uint32_t colour = 0xFFFFFFFFu) {
  auto corner = [&](int k) {
    return Vec3d{centre.x + ((k & 1) ? half.x : -half.x), centre.y + ((k & 2) ? half.y : -half.y),
                 centre.z + ((k & 4) ? half.z : -half.z)};
  };
  const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
  const Vec3d normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0)};
  for (int f = 0; f < 6; ++f) {
    const Vec3d p[4] = {corner(faces[f][0]), corner(faces[f][1]), corner(faces[f][2]), corner(faces[f][3])};
    m.FlatQuad(p, uv, normals[f], colour);
  }
}

std::vector<uint8_t> BoxMesh(const MaterialDesc& material, const std::vector<std::pair<Vec3d, Vec3d>>& boxes,
                             float lodIn = -1.0f) {
  MeshBuilder m;
  m.Use(m.AddMaterial(material));
  for (const auto& b : boxes) Box(m, b.first, b.second);
  if (lodIn >= 0.0f) m.Mesh().lodIn = lodIn;
  return m.Build();
}

MaterialDesc Plain(const char* name, uint32_t rgb) { return SceneryMaterial(name, "", rgb); }
// A material the car's paint scheme dresses: each car (each instance of it) holds its own
// copy, so that one car's paint does not show on the others.
MaterialDesc PaintMaterial(const char* name, uint32_t rgb) {
  return SceneryMaterial(name, "", rgb, material_flags::kPerInstance);
}

// The material of a flip book: its frames in order, stepped by the car's code.
MaterialDesc FlipBookMaterial(const FlipBook& book) {
  MaterialDesc m = SceneryMaterial(book.material, book.texture, 0xFFFFFF);
  m.stages[0].frameCount = book.frames;
  for (int i = 0; i < book.frames; ++i) m.stages[0].sequence.push_back(static_cast<uint32_t>(i));
  return m;
}

const FlipBook& Book(const char* material) {
  for (const FlipBook& b : FlipBooks()) {
    if (std::string(b.material) == material) return b;
  }
  return FlipBooks().front();
}

// Frame `frame` of a flip book: the tread blurs with each frame, a light is dark then lit,
// the backfire flares and dies away.
ArgbPicture FlipBookFrame(const FlipBook& book, int frame) {
  ArgbPicture p(8, 8);
  const std::string name = book.material;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      uint32_t c;
      if (name == "TREAD") {
        const int grooves = (y % 4 < 2) ? 0x30 : 0x10;
        const int blur = 0x20 - (0x20 - 0x18) * frame / 2;
        c = static_cast<uint32_t>(frame == 0 ? grooves : blur) * 0x010101u;
      } else if (name == "BACKFIRE") {
        // Frame 0 shows no flare; frames 1 to 32 flare up and die away.
        const double heat = frame == 0 ? 0.0 : std::sin(kPiD * (frame - 0.5) / (book.frames - 1));
        c = static_cast<uint32_t>(255 * heat) << 16 | static_cast<uint32_t>(160 * heat * heat) << 8;
      } else {
        const uint32_t lit = name == "BRAKELIGHT" ? 0xFF2010u : 0xFFB000u;
        c = frame == 0 ? 0x401008u : lit;
      }
      p.At(x, y) = 0xFF000000u | c;
    }
  }
  return p;
}

constexpr int kSegments = 20;

// A disc facing along x at `x` (hub coordinates), of radius r.
void Disc(MeshBuilder& m, double x, double r) {
  m.Reserve(kSegments + 1);
  const Vec3d normal{x >= 0 ? 1.0 : -1.0, 0, 0};
  const uint16_t hub = m.Vertex({x, 0, 0}, normal, Vec2f(0.5f, 0.5f));
  for (int k = 0; k < kSegments; ++k) {
    const double a = 2 * kPiD * k / kSegments;
    m.Vertex({x, r * std::cos(a), r * std::sin(a)}, normal,
             Vec2f(static_cast<float>(0.5 + 0.5 * std::cos(a)), static_cast<float>(0.5 + 0.5 * std::sin(a))));
  }
  for (int k = 0; k < kSegments; ++k)
    m.Triangle(hub, static_cast<uint16_t>(hub + 1 + k), static_cast<uint16_t>(hub + 1 + (k + 1) % kSegments), normal);
}

// The tire: its tread and inner wall, centred on the hub, the hub stored as its placement.
std::vector<uint8_t> TireMesh(const demo_car::Wheel& wheel) {
  using namespace demo_car;
  MeshBuilder m;
  const int tread = m.AddMaterial(FlipBookMaterial(Book("TREAD")));
  const int wall = m.AddMaterial(SceneryMaterial(kTyreMaterial, "", 0x181818));
  m.Use(tread);
  const double half = kWheelWidth / 2, inner = wheel.hub.x > 0 ? -half : half;
  auto ring = [&](double x, int k) {
    const double a = 2 * kPiD * k / kSegments;
    return Vec3d{x, kWheelRadius * std::cos(a), kWheelRadius * std::sin(a)};
  };
  for (int k = 0; k < kSegments; ++k) {
    const Vec3d p[4] = {ring(-half, k), ring(-half, k + 1), ring(half, k + 1), ring(half, k)};
    const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0)};
    const double a = 2 * kPiD * (k + 0.5) / kSegments;
    m.FlatQuad(p, uv, Vec3d{0, std::cos(a), std::sin(a)});
  }
  m.Use(wall);
  Disc(m, inner, kWheelRadius);
  m.Mesh().position = {static_cast<float>(wheel.hub.x), static_cast<float>(wheel.hub.y), static_cast<float>(wheel.hub.z)};
  return m.Build();
}

// The spindle: the rim on the outer face and the brake disc just inside it, on the hub.
std::vector<uint8_t> SpindleMesh(const demo_car::Wheel& wheel) {
  using namespace demo_car;
  MeshBuilder m;
  const int rim = m.AddMaterial(SceneryMaterial(kRimMaterial, "", 0xB0B0B8, material_flags::kPerInstance));
  const int glow = m.AddMaterial(SceneryMaterial(kDiscGlowMaterial, "", 0x603020));
  const double outer = wheel.hub.x > 0 ? kWheelWidth / 2 : -kWheelWidth / 2;
  m.Use(rim);
  Disc(m, outer * 1.01, kWheelRadius * 0.72);
  m.Use(glow);
  Disc(m, outer * 0.6, kWheelRadius * 0.5);
  m.Mesh().position = {static_cast<float>(wheel.hub.x), static_cast<float>(wheel.hub.y), static_cast<float>(wheel.hub.z)};
  return m.Build();
}

// The steering wheel's centre, about which the wheel and the arms turn.
Vec3d SteeringWheelCentre() {
  const Vec3d eye{demo_car::kEyePoint.x, demo_car::kEyePoint.y, demo_car::kEyePoint.z};
  return {eye.x, eye.y - 0.30, eye.z - 0.45};
}

// An arm from the shoulder to the steering wheel's rim, every vertex on node 0 (pivoting at
// the wheel's centre).
constexpr uint32_t kArmNodeColour = 0xFFFFFF00u;
std::vector<uint8_t> ArmMesh(double side) {
  const Vec3d eye{demo_car::kEyePoint.x, demo_car::kEyePoint.y, demo_car::kEyePoint.z};
  const Vec3d pivot = SteeringWheelCentre();
  MeshBuilder m;
  m.Use(m.AddMaterial(PaintMaterial(kArmMaterial, 0x2040A0)));
  m.Mesh().nodes = {{"ARM", Mat3f(), Vec3f(static_cast<float>(pivot.x), static_cast<float>(pivot.y),
                                           static_cast<float>(pivot.z))}};
  Box(m, {eye.x + side * 0.17, eye.y - 0.40, eye.z - 0.25}, {0.05, 0.05, 0.22}, kArmNodeColour);
  return m.Build();
}

// The arm's node turned about the steering column (+z) by the steering wheel's angle at
// each key: time 0 full left, 1 s straight, 2 s full right.
std::vector<uint8_t> ArmSteerAnimation(const char* name) {
  const Vec3d pivot = SteeringWheelCentre();
  AnmFileOut out;
  out.name = name;
  out.frameRate = kArmAnimationRate;
  AnmNodeOut arm;
  arm.name = "ARM";
  arm.id = 0;
  for (int k = 0; k < kArmAnimationKeys; ++k) {
    const double steer = k / static_cast<double>(kArmAnimationRate) - 1.0;
    const double angle = steer * kSteeringWheelTurn;
    AnmKeyOut key;
    key.position[0] = static_cast<float>(pivot.x);
    key.position[1] = static_cast<float>(pivot.y);
    key.position[2] = static_cast<float>(pivot.z);
    key.orientation[0] = static_cast<float>(std::cos(angle / 2));  // w
    key.orientation[3] = static_cast<float>(std::sin(angle / 2));  // z
    arm.keys.push_back(key);
  }
  out.nodes = {arm};
  return WriteAnmFile(out);
}

}  // namespace

const std::vector<Part>& Parts() {
  static const std::vector<Part> parts = {
      {"SUSPENSION", "STOCKSUSP.MTS", Keep::kAlways, 0.0f},
      {"HELMET", "STOCKHELMET.MTS", Keep::kAlways, -1.0f},
      {"LEFT_ARM", "STOCKARML.MTS", Keep::kAlways, -1.0f, nullptr, kLeftArmAnimationFile},
      {"RIGHT_ARM", "STOCKARMR.MTS", Keep::kAlways, -1.0f, nullptr, kRightArmAnimationFile},
      {"WHEEL", "STOCKSTEER.MTS", Keep::kAlways, -1.0f},
      {"DEBRIS0", "STOCKDEBRISL.MTS", Keep::kSession, -1.0f},
      {"DEBRIS1", "STOCKDEBRISR.MTS", Keep::kSession, -1.0f},
      {"INTACT", "STOCKINTACT.MTS", Keep::kSession, -1.0f},
      {"PARTOFF", "STOCKPARTOFF.MTS", Keep::kSession, -1.0f},
      {"BRAKELIGHT", "STOCKBRAKELT.MTS", Keep::kSession, -1.0f},
      {"RAINLIGHT", "STOCKRAINLT.MTS", Keep::kSession, -1.0f},
      {"BACKFIRE", "STOCKBACKFIRE.MTS", Keep::kSession, -1.0f},
      {kCockpitInstance, "STOCKDASH.MTS", Keep::kPlayerCar, -1.0f, "STOCKMIRROR.MTS"},
  };
  return parts;
}

const std::vector<FlipBook>& FlipBooks() {
  static const std::vector<FlipBook> books = {
      {"TREAD", "TREAD.BMP", 3},
      {"BRAKELIGHT", "BRAKELT.BMP", 2},
      {"RAINLIGHT", "RAINLT.BMP", 2},
      {"BACKFIRE", "BACKFIRE.BMP", 33},
  };
  return books;
}

namespace {

// "LF" of "STOCKWHEELLF.MTS".
std::string Corner(const demo_car::Wheel& wheel) {
  const std::string mesh = wheel.mesh;
  return mesh.substr(mesh.size() - 6, 2);
}
std::string TireMeshName(const demo_car::Wheel& wheel) { return "STOCKTIRE" + Corner(wheel) + ".MTS"; }
std::string SpindleMeshName(const demo_car::Wheel& wheel) { return "STOCKSPINDLE" + Corner(wheel) + ".MTS"; }

// An instance block below the root whose every line carries `token`. A closing brace takes
// the token after it: "}//" is no block end for the scene reader, while "//}" would be.
// `children`: the text of the blocks below this one, written as they stand before its end.
std::string Block(const std::string& name, const std::string& body, const std::string& token,
                  const std::string& indent = "  ", const std::string& children = "") {
  std::string s = indent + token + "INSTANCE=" + name + "\n" + indent + token + "{\n" + indent + "  " + token +
                  "MOVEABLE=TRUE\n";
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    s += indent + "  " + token + body.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return s + children + indent + "}" + token + "\n";
}

// The instruments below the cockpit's instance: the timing LCD and the dashboard's lights,
// which the cockpit instruments find by name; hidden and shown with the cockpit.
constexpr const char* kDashboardChildren[] = {"LCD",    "LED165", "LED170", "LED175", "LED182", "LEDSL",
                                              "LEDPSY", "LEDPSR", "LEDLF",  "LEDFR",  "LEDFY",  "LEDFB"};

}  // namespace

std::string TemplateText(const char* archive) {
  using namespace demo_car;
  std::string s;
  s += "// A demo car's graphics: one root instance per slot. Lines that start with a detail\n";
  s += "// token are kept at that detail level only, <DASHHIGH> lines for the player's car and\n";
  s += "// <DASHLOW> lines for the others, <SPIN> lines in the car viewer only. A closing\n";
  s += "// brace carries its block's token after it.\n";
  s += "SEARCHPATH=<TEAMDIR>\n";
  s += std::string("MASFILE=<TEAMDIR>") + archive + "\n\n";
  s += "INSTANCE=SLOT<ID>\n{\n";
  s += "  MOVEABLE=TRUE\n";
  s += "  // The collision hull comes first; it is never drawn.\n";
  s += std::string("  MESHFILE=<VEHDIR>") + kHullMesh + "\n";
  s += "  COLLTARGET=TRUE\n";
  std::string body = DetailLines("", kBodyMesh);
  body += std::string("<SPIN>MESHFILE=<TEAMDIR>") + kBodyMesh + "\n";
  body += "// Other cars fade out at a distance; the player's car never does.\n";
  body += "<DASHLOW>LODOUT=(600.0)\n";
  body += "<DASHHIGH>LODOUT=(5000.0)\n";
  s += Block(kBodyInstance, body, "");
  const std::vector<Wheel> wheels = Wheels();
  for (size_t i = 0; i < wheels.size(); ++i) {
    const std::string tire = TireMeshName(wheels[i]);
    s += Block(kWheelInstances[i], "<NOTSPIN>MESHFILE=<TEAMDIR>" + tire + "\n<SPIN>MESHFILE=<TEAMDIR>" + tire + "\n", "");
    s += Block(kSpindleInstances[i], "MESHFILE=<TEAMDIR>" + SpindleMeshName(wheels[i]) + "\n", "");
  }
  for (const Part& part : Parts()) {
    std::string lines = std::string("MESHFILE=<TEAMDIR>") + part.mesh + "\n";
    if (part.lastMesh != nullptr) lines += std::string("MESHFILE=<TEAMDIR>") + part.lastMesh + "\n";
    if (part.animation != nullptr) lines += std::string("ANIMFILE=<TEAMDIR>") + part.animation + "\n";
    if (part.lodIn >= 0.0f) lines += "LODIN=(" + std::to_string(part.lodIn).substr(0, 3) + ")\n";
    const char* token = part.keep == Keep::kSession ? "<NOTSPIN>" : part.keep == Keep::kPlayerCar ? "<DASHHIGH>" : "";
    std::string children;
    if (std::string(part.instance) == kCockpitInstance) {
      for (const char* child : kDashboardChildren) {
        children += Block(child, std::string("MESHFILE=<TEAMDIR>STOCK") + child + ".MTS\n", token, "    ");
      }
    }
    s += Block(part.instance, lines, token, "  ", children);
  }
  s += "}\n";
  return s;
}

namespace {

// A quad facing the driver (outward +z) centred on `c` with half sizes `w` and `h`; the
// picture's left edge on the driver's left (+x), its top up.
void DriverQuad(MeshBuilder& m, const Vec3d& c, double w, double h) {
  const Vec3d p[4] = {c + Vec3d{w, h, 0}, c + Vec3d{w, -h, 0}, c + Vec3d{-w, -h, 0}, c + Vec3d{-w, h, 0}};
  const Vec2f uv[4] = {Vec2f(0, 0), Vec2f(0, 1), Vec2f(1, 1), Vec2f(1, 0)};
  m.FlatQuad(p, uv, Vec3d{0, 0, 1});
}

// A material the cockpit instruments draw into: its texture is made a render texture.
MaterialDesc InstrumentMaterial(const char* name, const char* texture) {
  MaterialDesc m = SceneryMaterial(name, texture, 0xFFFFFF);
  m.stages[0].flags |= stage_flags::kTargetRequested;
  return m;
}

// The dashboard: the panel below the windscreen and a binnacle above it in front of the
// driver holding the five gauges and the read-out, which the cockpit instruments draw
// into; the timing LCD on the panel beside the steering wheel (its two faces the frames of
// one stage); the shift lights and the warning lights in a row along the binnacle's top,
// each lit in its colour (emissive) and shown or hidden by the instruments.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DashboardFiles(const Vec3d& eye, double side) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const double face = eye.z - 0.625;  // 5 mm in front of the panel's and binnacle's faces
  const double clusterY = eye.y - 0.12;
  {
    MeshBuilder m;
    m.Use(m.AddMaterial(Plain("STOCKDASH", 0x282828)));
    Box(m, {0, eye.y - 0.25, eye.z - 0.75}, {side - 0.25, 0.08, 0.12});
    Box(m, {eye.x, clusterY, eye.z - 0.65}, {0.30, 0.07, 0.02});
    struct Gauge {
      const char* material;
      const char* texture;
      double dx, half;
    };
    static constexpr Gauge kGauges[] = {
        {"OILTEMP_COCKPIT", "OILTEMP_COCKPIT.TGA", 0.20, 0.03}, {"WATERTEMP_COCKPIT", "WATERTEMP_COCKPIT.TGA", 0.12, 0.03},
        {"TACH_COCKPIT", "TACH_COCKPIT.TGA", 0.0, 0.06},        {"OILPRESS_COCKPIT", "OILPRESS_COCKPIT.TGA", -0.12, 0.03},
        {"FUEL_COCKPIT", "FUEL_COCKPIT.TGA", -0.20, 0.03},      {"READOUT", "READOUT.BMP", -0.26, 0.03}};
    for (const Gauge& g : kGauges) {
      m.Use(m.AddMaterial(InstrumentMaterial(g.material, g.texture)));
      DriverQuad(m, {eye.x + g.dx, clusterY, face}, g.half, g.half);
    }
    files.emplace_back("STOCKDASH.MTS", m.Build());
  }
  {
    MaterialDesc lcd = InstrumentMaterial("LCD", "LCD.BMP");
    lcd.stages[0].frameCount = 2;
    lcd.stages[0].sequence = {0, 1};
    MeshBuilder m;
    m.Use(m.AddMaterial(lcd));
    // On the panel to the right of the steering wheel (which hides the panel within
    // 0.25 m of the driver's axis at this depth) and inside the cockpit view's right edge
    // (0.42 m from that axis): 0.13 m wide, the face's proportions.
    constexpr double kLcdHalfWidth = 0.065;
    const double lcdHalfHeight = kLcdHalfWidth * kCockpitLcdHeight / kCockpitLcdWidth;
    DriverQuad(m, {eye.x - 0.325, eye.y - 0.21, face}, kLcdHalfWidth, lcdHalfHeight);
    files.emplace_back("STOCKLCD.MTS", m.Build());
  }
  struct Light {
    const char* name;
    uint32_t rgb;
  };
  static constexpr Light kLights[] = {{"LED165", 0x20FF40}, {"LED170", 0x20FF40}, {"LED175", 0xFFE020},
                                      {"LED182", 0xFF2020}, {"LEDSL", 0x40A0FF},  {"LEDPSY", 0xFFE020},
                                      {"LEDPSR", 0xFF2020}, {"LEDLF", 0xFFA020},  {"LEDFR", 0xFF2020},
                                      {"LEDFY", 0xFFE020},  {"LEDFB", 0x2060FF}};
  double dx = 0.22;
  for (const Light& light : kLights) {
    MaterialDesc lit = Plain(light.name, light.rgb);
    for (int c = 0; c < 3; ++c) lit.colours[3][c] = static_cast<float>((light.rgb >> (16 - 8 * c)) & 0xFF) / 255.0f;
    MeshBuilder m;
    m.Use(m.AddMaterial(lit));
    DriverQuad(m, {eye.x + dx, clusterY + 0.08, face}, 0.008, 0.008);
    dx -= 0.04;
    files.emplace_back(std::string("STOCK") + light.name + ".MTS", m.Build());
  }
  for (const DisplayIconPicture& picture : PaintCockpitPictures()) files.emplace_back(picture.file, EncodeDisplayIcon(picture));
  return files;
}

}  // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> PartFiles() {
  using namespace demo_car;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> meshes;
  for (const Wheel& w : Wheels()) {
    meshes.emplace_back(TireMeshName(w), TireMesh(w));
    meshes.emplace_back(SpindleMeshName(w), SpindleMesh(w));
  }
  const double x = kTrack / 2, z = kWheelbase / 2, r = kWheelRadius;
  const double nose = -kLength / 2, side = kWidth / 2;
  const Vec3d eye{kEyePoint.x, kEyePoint.y, kEyePoint.z};
  // The axles' bars between the hubs, drawn from any distance.
  meshes.emplace_back("STOCKSUSP.MTS",
                      BoxMesh(Plain("STOCKSUSP", 0x404040), {{{0, r, -z}, {x, 0.03, 0.03}}, {{0, r, z}, {x, 0.03, 0.03}}}, 0.0f));
  // The helmet, with the driver's shoulders below it, and the arms to the steering wheel.
  {
    MeshBuilder m;
    m.Use(m.AddMaterial(PaintMaterial(kHelmetMaterial, 0xE0E0E0)));
    Box(m, eye, {0.13, 0.14, 0.15});
    m.Use(m.AddMaterial(PaintMaterial(kDriverMaterial, 0x2040A0)));
    Box(m, {eye.x, eye.y - 0.35, eye.z + 0.05}, {0.22, 0.18, 0.12});
    meshes.emplace_back("STOCKHELMET.MTS", m.Build());
  }
  const Vec3d steer = SteeringWheelCentre();
  for (const double side : {1.0, -1.0}) {
    const bool left = side > 0;
    meshes.emplace_back(left ? "STOCKARML.MTS" : "STOCKARMR.MTS", ArmMesh(side));
    meshes.emplace_back(left ? kLeftArmAnimationFile : kRightArmAnimationFile,
                        ArmSteerAnimation(left ? kLeftArmAnimation : kRightArmAnimation));
  }
  meshes.emplace_back("STOCKSTEER.MTS", BoxMesh(Plain("STOCKSTEER", 0x202020), {{steer, {0.18, 0.18, 0.02}}}));
  // The bumper corners that come off, and the bumper whole or with a corner gone.
  meshes.emplace_back("STOCKDEBRISL.MTS",
                      BoxMesh(Plain("STOCKTRIM", 0x303030), {{{side - 0.15, 0.40, nose + 0.10}, {0.15, 0.10, 0.10}}}));
  meshes.emplace_back("STOCKDEBRISR.MTS",
                      BoxMesh(Plain("STOCKTRIM", 0x303030), {{{-side + 0.15, 0.40, nose + 0.10}, {0.15, 0.10, 0.10}}}));
  meshes.emplace_back("STOCKINTACT.MTS",
                      BoxMesh(Plain("STOCKTRIM", 0x303030), {{{0, 0.30, nose + 0.05}, {side - 0.30, 0.05, 0.05}}}));
  meshes.emplace_back("STOCKPARTOFF.MTS",
                      BoxMesh(Plain("STOCKTRIM", 0x303030), {{{-0.30, 0.30, nose + 0.05}, {side - 0.60, 0.05, 0.05}}}));
  // The lights and the exhaust at the tail.
  const double tail = kLength / 2;
  meshes.emplace_back("STOCKBRAKELT.MTS", BoxMesh(FlipBookMaterial(Book("BRAKELIGHT")),
                                                  {{{side - 0.25, 0.70, tail}, {0.18, 0.05, 0.02}},
                                                   {{-side + 0.25, 0.70, tail}, {0.18, 0.05, 0.02}}}));
  meshes.emplace_back("STOCKRAINLT.MTS",
                      BoxMesh(FlipBookMaterial(Book("RAINLIGHT")), {{{0, 0.90, tail + 0.01}, {0.06, 0.04, 0.02}}}));
  meshes.emplace_back("STOCKBACKFIRE.MTS", BoxMesh(FlipBookMaterial(Book("BACKFIRE")),
                                                   {{{-side + 0.20, 0.30, tail + 0.08}, {0.08, 0.08, 0.08}}}));
  // The mirror at the mirror point, facing the driver, and the picture its render texture
  // is sized by.
  {
    MaterialDesc mirror = SceneryMaterial(kMirrorMaterial, kMirrorTexture, 0xFFFFFF);
    mirror.stages[0].flags |= stage_flags::kTargetRequested;
    MeshBuilder m;
    m.Use(m.AddMaterial(mirror));
    const Vec3d c{demo_drivers::kMirrorPos[0], demo_drivers::kMirrorPos[1], demo_drivers::kMirrorPos[2]};
    // Vertices 0 and 3 are opposite corners: the camera takes the mirror's rectangle on the
    // screen from them.
    const Vec3d normal{0, 0, 1};
    const uint16_t v0 = m.Vertex(c + Vec3d{0.25, 0.05, 0}, normal, Vec2f(0, 0));
    const uint16_t v1 = m.Vertex(c + Vec3d{-0.25, 0.05, 0}, normal, Vec2f(1, 0));
    const uint16_t v2 = m.Vertex(c + Vec3d{0.25, -0.05, 0}, normal, Vec2f(0, 1));
    const uint16_t v3 = m.Vertex(c + Vec3d{-0.25, -0.05, 0}, normal, Vec2f(1, 1));
    m.Quad(v0, v2, v3, v1, normal);
    meshes.emplace_back("STOCKMIRROR.MTS", m.Build());
    meshes.emplace_back(kMirrorTexture, WriteBmp(ArgbPicture(128, 32, 0xFF404850u), 24));
  }
  for (const FlipBook& book : FlipBooks()) {
    const std::string base = std::string(book.texture).substr(0, std::string(book.texture).rfind('.'));
    for (int f = 0; f < book.frames; ++f) {
      char name[64];
      std::snprintf(name, sizeof(name), "%s%02d.BMP", base.c_str(), f);
      meshes.emplace_back(name, WriteBmp(FlipBookFrame(book, f), 24));
    }
  }
  // The dashboard in front of the driver, seen from the cockpit only, and its instruments.
  for (auto& file : DashboardFiles(eye, side)) meshes.push_back(std::move(file));
  return meshes;
}

std::vector<uint8_t> HullMesh() {
  using namespace demo_car;
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial(kHullMaterial, "", 0x808080)));
  const double bottom = kBodyBottom, top = kRoofHeight;
  Box(m, {0, (bottom + top) / 2, 0}, {kWidth / 2, (top - bottom) / 2, kLength / 2});
  // Never drawn at any distance: it is there to be hit.
  m.Mesh().lodIn = 0.0f;
  m.Mesh().lodOut = 0.0f;
  return m.Build();
}

}  // namespace demo_car_graphics
