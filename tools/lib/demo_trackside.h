// The demo oval's trackside objects that cars can knock about: four cones ("DSCONE01" ...),
// a sign ("SIGN01") and a post ("POST01"), each a moving instance placed with POS and its
// small mesh in the track's archive; and the collision-only copy of the ground they come to
// rest on ("FLOORCOLL01" ...): the racing surface, rumble strips, apron, pit road and a strip
// of the infield grass beside them, on the drawn track's rows, cut into pieces of about 55 m
// of track so that the search grid files each piece only in the cells it covers. The pieces
// are collision targets (not ground-tree targets), seen from above, and drawn with a blend
// that leaves the picture as it was: an instance marked not drawn would be skipped by the
// probes. Their materials carry the floor flag (material flag 0x10).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/math/math_types.h"

namespace demo_trackside {
inline constexpr int kCones = 4;
inline constexpr char kConePrefix[] = "DSCONE";
inline constexpr char kSignInstance[] = "SIGN01";
inline constexpr char kPostInstance[] = "POST01";
inline constexpr char kConeMesh[] = "DSCONE.MTS";
inline constexpr char kSignMesh[] = "SIGN.MTS";
inline constexpr char kPostMesh[] = "POST.MTS";
inline constexpr int kFloorPieces = 27;
inline constexpr char kFloorPrefix[] = "FLOORCOLL";
// The floor flag of an engine material: contacts on it keep their normal.
inline constexpr uint32_t kFloorMaterialFlag = 0x10;
// Infield grass covered beyond the apron or pit road.
inline constexpr double kFloorGrassWidth = 30.0;
inline constexpr double kConeHeight = 0.7;
inline constexpr double kConeHalfBase = 0.18;
}  // namespace demo_trackside

// Where each object stands (its foot, world coordinates on the ground): cones 0 and 1 on the
// grass beside the pit road's lead-in, 2 and 3 at the apron's inside edge on the back
// straight; the sign and the post on the back straight's infield grass.
Vec3d DemoConePosition(int cone);
Vec3d DemoSignPosition();
Vec3d DemoPostPosition();
std::string DemoConeName(int cone);  // "DSCONE01" ...
// The meshes in the objects' own coordinates, standing on the origin.
std::vector<uint8_t> DemoConeMesh();
std::vector<uint8_t> DemoSignMesh();
std::vector<uint8_t> DemoPostMesh();

// The lap distances piece n of the collision floor covers: [from, to).
void DemoFloorPieceRange(int piece, double* from, double* to);
std::string DemoFloorPieceName(int piece);  // "FLOORCOLL01" ...
std::string DemoFloorPieceMesh(int piece);  // "FLOORCOLL01.MTS" ...
std::vector<uint8_t> DemoFloorPieceMeshBytes(int piece);

// The INSTANCE blocks' names and keys of every object and floor piece, in scene order.
struct DemoTracksideInstance {
  std::string name;
  std::vector<std::string> keys;
};
std::vector<DemoTracksideInstance> DemoTracksideInstances();
// Every mesh of the trackside objects and the floor pieces, for the track's archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DemoTracksideMeshes();
