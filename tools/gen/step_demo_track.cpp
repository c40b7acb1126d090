// The demo oval's meshes, generated from its parametric description: racing surface,
// rumble strips, apron, pit road and walls, infield and outfield grass, a grandstand, and
// the far layer (sky dome, hills, far ground). All static geometry is in world
// coordinates; the meshes go into the track's archive.
#include <cmath>
#include <string>
#include <vector>

#include "tools/gen/gen_registry.h"
#include "tools/lib/demo_race_lights.h"
#include "tools/lib/demo_race_lines.h"
#include "tools/lib/demo_trackside.h"
#include "tools/lib/mas_writer.h"
#include "tools/lib/mesh_builder.h"
#include "tools/lib/track_description.h"

namespace {

using track::Band;
using track::Surface;
using track::TrackDescription;
namespace names = track::materials;

constexpr uint32_t kFarLayer = 0x100;  // material class drawn behind everything else
constexpr double kTextureMetres = 6.0;  // one repeat of the ground textures
constexpr Vec3d kUp{0, 1, 0};

Vec2f Uv(double u, double v) { return {static_cast<float>(u), static_cast<float>(v)}; }

// The rows the meshes are built on, closed by a last row at the full length (the same
// positions as the first, with texture coordinates that go on).
std::vector<double> ClosedRows(const TrackDescription& d) {
  std::vector<double> rows = d.Rows(track::kStraightRowStep, track::kTurnRowStep);
  rows.push_back(d.Length());
  return rows;
}

// True when paved pit road (the pit road itself or its lead-in or lead-out) lies beside the
// track at s.
bool HasPavedPit(const TrackDescription& d, double s) { return d.HasPitRoad(s) || d.HasPitLead(s); }

// The offset of the infield's edge at row s for the quad towards the next row: the pit
// road's inside edge where the pit road or its lead runs along the whole quad, else the
// apron's.
double InfieldEdge(const TrackDescription& d, double s, bool pitQuad) {
  const std::vector<Band> bands = d.Bands(s);
  double edge = 0;
  for (const Band& b : bands)
    if (pitQuad || (b.surface != Surface::kPitRoad && b.surface != Surface::kPitWall)) edge = std::max(edge, b.left);
  return edge;
}

// Racing surface, rumble strips, apron and pit road.
std::vector<uint8_t> SurfaceMesh(const TrackDescription& d) {
  MeshBuilder m(mesh_flags::kHatTarget);
  const int racing = m.AddMaterial(SceneryMaterial(names::kRacing, "ASPHALT", 0x606060));
  const int rumble = m.AddMaterial(SceneryMaterial(names::kRumble, "", 0xFFFFFF));
  const int apron = m.AddMaterial(SceneryMaterial(names::kApron, "ASPHALT", 0x808080));
  const int pit = m.AddMaterial(SceneryMaterial(names::kPitRoad, "ASPHALT", 0x707070));
  const std::vector<double> rows = ClosedRows(d);
  const track::Layout& l = d.layout();

  // Racing surface: three vertices a row (outside edge, centre line, inside edge), so that
  // the centre line and the bank can be read back from the mesh.
  m.Use(racing);
  m.Reserve(static_cast<int>(rows.size()) * 3);
  for (double s : rows) {
    const double hw = d.HalfWidth(s);
    for (double t : {-hw, 0.0, hw})
      m.Vertex(d.SurfacePoint(s, t), d.SurfaceNormal(s), Uv((t + hw) / kTextureMetres, s / kTextureMetres));
  }
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    const uint16_t a = static_cast<uint16_t>(3 * k), b = static_cast<uint16_t>(3 * k + 3);
    const Vec3d n = d.SurfaceNormal(rows[k]);
    for (uint16_t j = 0; j < 2; ++j) m.Quad(a + j, b + j, b + j + 1, a + j + 1, n);
  }

  // Flat bands inside the racing surface, one quad of its own per pair of rows.
  // `only`: the quads to build (all when null).
  auto flatBand = [&](int material, double from, double to, bool stripes, bool (*only)(const TrackDescription&, double, double)) {
    m.Use(material);
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
      const double s0 = rows[k], s1 = rows[k + 1];
      if (only != nullptr && !only(d, s0, s1)) continue;
      const Vec3d p[4] = {d.GroundPoint(s0, from), d.GroundPoint(s1, from), d.GroundPoint(s1, to),
                          d.GroundPoint(s0, to)};
      const Vec2f uv[4] = {Uv(0, s0 / kTextureMetres), Uv(0, s1 / kTextureMetres),
                           Uv((to - from) / kTextureMetres, s1 / kTextureMetres),
                           Uv((to - from) / kTextureMetres, s0 / kTextureMetres)};
      // Rumble strips alternate red and white from one row to the next.
      const uint32_t colour = stripes && (k % 2 == 1) ? 0xFFD01010 : 0xFFFFFFFF;
      m.FlatQuad(p, uv, kUp, colour);
    }
  };
  const double hw = l.halfWidth;
  flatBand(rumble, hw, hw + l.rumbleWidth, true, nullptr);
  flatBand(apron, hw + l.rumbleWidth, hw + l.rumbleWidth + l.apronWidth, false, nullptr);
  const double pitFrom = hw + l.rumbleWidth + l.apronWidth + l.pitWallWidth;
  flatBand(pit, pitFrom, pitFrom + l.pitRoadWidth, false,
           [](const TrackDescription& t, double s0, double s1) { return t.HasPitRoad(s0) && t.HasPitRoad(s1); });
  // The lead-in and lead-out: pit road from the apron to the pit road's inside edge, where
  // no pit wall stands.
  flatBand(pit, pitFrom - l.pitWallWidth, pitFrom + l.pitRoadWidth, false,
           [](const TrackDescription& t, double s0, double s1) {
             return HasPavedPit(t, s0) && HasPavedPit(t, s1) && !(t.HasPitRoad(s0) && t.HasPitRoad(s1));
           });
  return m.Build();
}

// A wall along the rows: from a base line up `height`, across `width` towards `outward`
// side and down again. `base(s)` gives the foot of the face that looks along `faceSide(s)`.
template <typename Base, typename Side>
void WallStrip(MeshBuilder& m, const std::vector<double>& rows, double height, double width, Base base,
               Side faceSide, bool (*present)(const TrackDescription&, double), const TrackDescription& d) {
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    const double s0 = rows[k], s1 = rows[k + 1];
    if (present != nullptr && !(present(d, s0) && present(d, s1))) continue;
    const Vec3d f0 = base(s0), f1 = base(s1);
    const Vec3d n0 = faceSide(s0), n1 = faceSide(s1);
    const Vec3d up{0, height, 0};
    const Vec3d b0 = f0 - n0 * width, b1 = f1 - n1 * width;  // the back of the wall
    const double v0 = s0 / kTextureMetres, v1 = s1 / kTextureMetres;
    const double top = height / kTextureMetres * 2;
    const Vec3d face[4] = {f0, f1, f1 + up, f0 + up};
    const Vec2f faceUv[4] = {Uv(v0, 0), Uv(v1, 0), Uv(v1, top), Uv(v0, top)};
    m.FlatQuad(face, faceUv, n0);
    const Vec3d cap[4] = {f0 + up, f1 + up, b1 + up, b0 + up};
    const Vec2f capUv[4] = {Uv(v0, 0), Uv(v1, 0), Uv(v1, 0.1), Uv(v0, 0.1)};
    m.FlatQuad(cap, capUv, kUp);
    const Vec3d back[4] = {b0, b1, b1 + up, b0 + up};
    m.FlatQuad(back, faceUv, -n0);
  }
}

std::vector<uint8_t> WallMesh(const TrackDescription& d) {
  MeshBuilder m(mesh_flags::kCollisionTarget);
  const int wall = m.AddMaterial(SceneryMaterial(names::kWall, "WALL.TGA", 0xE0E0E0));
  const int pitWall = m.AddMaterial(SceneryMaterial(names::kPitWall, "WALL.TGA", 0xC0C0C0));
  const std::vector<double> rows = ClosedRows(d);
  const track::Layout& l = d.layout();

  // The outer wall stands on the racing surface's outside edge and faces the track.
  m.Use(wall);
  WallStrip(
      m, rows, l.wallHeight, l.wallWidth, [&](double s) { return d.SurfacePoint(s, -d.HalfWidth(s)); },
      [&](double s) { return d.Left(s); }, nullptr, d);

  // The pit wall between apron and pit road faces the track (its back the pit road), with
  // end caps where the pit road begins and ends.
  m.Use(pitWall);
  const double wallFront = l.halfWidth + l.rumbleWidth + l.apronWidth;
  WallStrip(
      m, rows, l.pitWallHeight, l.pitWallWidth, [&](double s) { return d.GroundPoint(s, wallFront); },
      [&](double s) { return -d.Left(s); },
      [](const TrackDescription& t, double s) { return t.HasPitRoad(s); }, d);
  for (double s : {l.pitHalfLength, d.Length() - l.pitHalfLength}) {
    const Vec3d a = d.GroundPoint(s, wallFront), b = d.GroundPoint(s, wallFront + l.pitWallWidth);
    const Vec3d up{0, l.pitWallHeight, 0};
    const Vec3d p[4] = {a, b, b + up, a + up};
    const Vec2f uv[4] = {Uv(0, 0), Uv(0.1, 0), Uv(0.1, 0.3), Uv(0, 0.3)};
    const Vec3d out = s < d.Length() / 2 ? d.Heading(s) : -d.Heading(s);
    m.FlatQuad(p, uv, out);
  }
  return m.Build();
}

std::vector<uint8_t> GrassMesh(const TrackDescription& d) {
  MeshBuilder m;
  const int infield = m.AddMaterial(SceneryMaterial(names::kInfield, "GRASS", 0x40A040));
  const int outfield = m.AddMaterial(SceneryMaterial(names::kOutfield, "GRASS", 0x409040));
  const std::vector<double> rows = ClosedRows(d);
  const track::Layout& l = d.layout();
  constexpr double kOutfieldWidth = 40.0;
  constexpr double kGrassMetres = 10.0;
  auto uvOf = [&](const Vec3d& p) { return Uv(p.x / kGrassMetres, p.z / kGrassMetres); };

  // The infield: from the apron (or pit road) to the line between the turn centres.
  m.Use(infield);
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    const double s0 = rows[k], s1 = rows[k + 1];
    const bool pitQuad = HasPavedPit(d, s0) && HasPavedPit(d, s1);
    const Vec3d p[4] = {d.GroundPoint(s0, InfieldEdge(d, s0, pitQuad)), d.GroundPoint(s1, InfieldEdge(d, s1, pitQuad)),
                        d.Spine(s1), d.Spine(s0)};
    const Vec2f uv[4] = {uvOf(p[0]), uvOf(p[1]), uvOf(p[2]), uvOf(p[3])};
    m.Reserve(4);
    uint16_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = m.Vertex(p[i], kUp, uv[i]);
    m.Quad(v[0], v[1], v[2], v[3], kUp);
  }

  // The outfield: from the back of the outer wall down to the ground, 40 m out.
  m.Use(outfield);
  for (size_t k = 0; k + 1 < rows.size(); ++k) {
    const double s0 = rows[k], s1 = rows[k + 1];
    auto foot = [&](double s) { return d.SurfacePoint(s, -d.HalfWidth(s)) - d.Left(s) * l.wallWidth; };
    auto far = [&](double s) {
      Vec3d p = foot(s) - d.Left(s) * kOutfieldWidth;
      p.y = 0;
      return p;
    };
    const Vec3d p[4] = {foot(s0), foot(s1), far(s1), far(s0)};
    const Vec2f uv[4] = {uvOf(p[0]), uvOf(p[1]), uvOf(p[2]), uvOf(p[3])};
    m.Reserve(4);
    uint16_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = m.Vertex(p[i], kUp, uv[i]);
    m.Quad(v[0], v[1], v[2], v[3], kUp);
  }
  return m.Build();
}

// A stepped grandstand beyond the outfield of the front straight, facing the track.
std::vector<uint8_t> StandsMesh(const TrackDescription& d) {
  MeshBuilder m;
  m.Use(m.AddMaterial(SceneryMaterial(names::kStands, "", 0x8088A0)));
  constexpr int kSteps = 10;
  constexpr double kDepth = 2.5, kRise = 1.2, kHalfLength = 100.0, kFirstRow = 1.5;
  // The stand's front is just beyond the outfield of the front straight (z < 0 there).
  const double front = -(d.layout().turnRadius + d.layout().halfWidth + d.layout().wallWidth + 42.0);
  const double back = front - kSteps * kDepth;
  const Vec3d towardTrack{0, 0, 1};
  const Vec2f uv[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 1), Uv(0, 1)};
  for (int k = 0; k < kSteps; ++k) {
    const double z0 = front - k * kDepth, z1 = z0 - kDepth;
    const double below = k == 0 ? 0.0 : kFirstRow + (k - 1) * kRise;
    const double y = kFirstRow + k * kRise;
    const Vec3d riser[4] = {{-kHalfLength, below, z0}, {kHalfLength, below, z0}, {kHalfLength, y, z0}, {-kHalfLength, y, z0}};
    m.FlatQuad(riser, uv, towardTrack);
    const Vec3d tread[4] = {{-kHalfLength, y, z0}, {kHalfLength, y, z0}, {kHalfLength, y, z1}, {-kHalfLength, y, z1}};
    m.FlatQuad(tread, uv, kUp);
    // The ends, one column per step.
    for (double x : {-kHalfLength, kHalfLength}) {
      const Vec3d end[4] = {{x, 0, z0}, {x, 0, z1}, {x, y, z1}, {x, y, z0}};
      m.FlatQuad(end, uv, Vec3d{x, 0, 0});
    }
  }
  const double top = kFirstRow + (kSteps - 1) * kRise;
  const Vec3d rear[4] = {{-kHalfLength, 0, back}, {kHalfLength, 0, back}, {kHalfLength, top, back}, {-kHalfLength, top, back}};
  m.FlatQuad(rear, uv, -towardTrack);
  return m.Build();
}

// The far layer: a sky dome, a ring of hills and the ground out to them, all seen from
// inside; material class 0x100 draws them behind the rest of the scene.
std::vector<uint8_t> SkyMesh() {
  MeshBuilder m;
  const int sky = m.AddMaterial(SceneryMaterial(names::kSky, "SKY.JPG", 0xFFFFFF, kFarLayer));
  const int hills = m.AddMaterial(SceneryMaterial(names::kHills, "", 0x507850, kFarLayer));
  const int ground = m.AddMaterial(SceneryMaterial(names::kFarGround, "GRASS", 0x4A8A4A, kFarLayer));
  constexpr int kSegments = 32, kRings = 8;
  constexpr double kSkyRadius = 1500.0, kHillRadius = 1300.0;
  const Vec3d centre{0, 0, 0};

  m.Use(sky);
  m.Reserve((kRings + 1) * (kSegments + 1));
  for (int r = 0; r <= kRings; ++r) {
    const double elevation = (kPiD / 2) * r / kRings;
    for (int k = 0; k <= kSegments; ++k) {
      const double azimuth = 2 * kPiD * k / kSegments;
      const Vec3d p{kSkyRadius * std::cos(elevation) * std::cos(azimuth), kSkyRadius * std::sin(elevation) - 50.0,
                    kSkyRadius * std::cos(elevation) * std::sin(azimuth)};
      m.Vertex(p, centre - p, Uv(4.0 * k / kSegments, 1.0 - static_cast<double>(r) / kRings));
    }
  }
  for (int r = 0; r < kRings; ++r) {
    for (int k = 0; k < kSegments; ++k) {
      const uint16_t a = static_cast<uint16_t>(r * (kSegments + 1) + k);
      const uint16_t b = static_cast<uint16_t>(a + kSegments + 1);
      const Vec3d mid = {std::cos(2 * kPiD * (k + 0.5) / kSegments), 0.5, std::sin(2 * kPiD * (k + 0.5) / kSegments)};
      m.Quad(a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1), b, -mid);
    }
  }

  // Hills: a ring whose top rises and falls around the horizon.
  m.Use(hills);
  constexpr int kHillSegments = 96;
  m.Reserve(2 * (kHillSegments + 1));
  for (int k = 0; k <= kHillSegments; ++k) {
    const double azimuth = 2 * kPiD * k / kHillSegments;
    const double height = 40.0 + 30.0 * std::sin(3 * azimuth) + 20.0 * std::sin(7 * azimuth + 1.0);
    const Vec3d foot{kHillRadius * std::cos(azimuth), -1.0, kHillRadius * std::sin(azimuth)};
    m.Vertex(foot, -foot, Uv(0, 0));
    m.Vertex(foot + Vec3d{0, height, 0}, -foot, Uv(0, 1));
  }
  for (int k = 0; k < kHillSegments; ++k) {
    const uint16_t a = static_cast<uint16_t>(2 * k);
    const double azimuth = 2 * kPiD * (k + 0.5) / kHillSegments;
    m.Quad(a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3), static_cast<uint16_t>(a + 1),
           Vec3d{-std::cos(azimuth), 0, -std::sin(azimuth)});
  }

  // The ground out to the hills, just below the track's ground.
  m.Use(ground);
  m.Reserve(kSegments + 1);
  const uint16_t middle = m.Vertex({0, -0.5, 0}, kUp, Uv(0, 0));
  for (int k = 0; k < kSegments; ++k) {
    const double azimuth = 2 * kPiD * k / kSegments;
    const Vec3d p{kHillRadius * std::cos(azimuth), -0.5, kHillRadius * std::sin(azimuth)};
    m.Vertex(p, kUp, Uv(p.x / 50.0, p.z / 50.0));
  }
  for (int k = 0; k < kSegments; ++k)
    m.Triangle(middle, static_cast<uint16_t>(1 + k), static_cast<uint16_t>(1 + (k + 1) % kSegments), kUp);
  return m.Build();
}

bool WriteDemoTrack(GenContext& ctx) {
  const TrackDescription d;
  MasWriter archive;
  archive.AddCompressed(track::kSurfaceMesh, SurfaceMesh(d));
  archive.AddCompressed(track::kWallMesh, WallMesh(d));
  archive.AddCompressed(track::kGrassMesh, GrassMesh(d));
  archive.AddCompressed(track::kStandsMesh, StandsMesh(d));
  archive.AddCompressed(track::kSkyMesh, SkyMesh());
  for (const auto& [name, bytes] : DemoTracksideMeshes()) archive.AddCompressed(name, bytes);
  for (const DemoRaceLine& line : DemoRaceLines()) archive.AddCompressed(DemoRaceLineMesh(line), DemoRaceLineMeshBytes(line));
  for (const auto& [name, bytes] : DemoRaceLightFiles()) archive.AddCompressed(name, bytes);
  return GenMakeDirs(ctx.Path("Tracks/Oval")) && archive.WriteFile(ctx.Path(track::kArchive));
}

}  // namespace

VORTREK_GEN_STEP("demo_track", 50, WriteDemoTrack);
