// The car body the demo oval's scene places on its front straight to cast a shadow: its
// archive in the track's folder, mesh and material names, shared by the generator and the
// tests.
#pragma once

namespace shadow_car {

inline constexpr char kArchive[] = "Tracks/Oval/OVALCAR.MAS";
inline constexpr char kArchiveName[] = "OVALCAR.MAS";
inline constexpr char kMesh[] = "OVALCAR.MTS";
inline constexpr char kMaterial[] = "OVALCAR";
inline constexpr char kInstance[] = "SHADOWCAR";

}  // namespace shadow_car
