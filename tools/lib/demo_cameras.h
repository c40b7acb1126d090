// The demo oval's cameras: the onboard and swingman cameras of the stock car and eight
// trackside cameras around the lap, derived from the track description and the car's
// sizes. The generator writes them into the track's camera file and the tests compare
// what the game reads back with this table.
#pragma once

#include <string>
#include <vector>

#include "tools/lib/camera_writer.h"
#include "tools/lib/track_description.h"

namespace demo_cameras {

// Beside the scene file "Tracks/Oval/Oval.scn", under the name the game looks for first.
inline constexpr char kFile[] = "Tracks/Oval/Oval.CAM";
inline constexpr int kTracksideCount = 8;
inline constexpr char kTrackside[] = "Trackside";

// The points the trackside cameras must cover between them: the centre line and the pit
// road (its edges and middle) every `step` metres.
std::vector<Vec3d> CoveredPoints(const track::TrackDescription& d, double step);

// Every camera of the file, in file order.
std::vector<camera_file::Camera> Cameras(const track::TrackDescription& d);

}  // namespace demo_cameras
