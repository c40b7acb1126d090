// Writer of camera files.
#include "tools/lib/camera_writer.h"

#include <cmath>
#include <cstdio>

namespace camera_file {
namespace {

// Formats with four decimals, so 2.5 becomes "2.5000". A value that would round to zero is set to
// 0.0 first, because -0.00004 would otherwise keep its minus sign in the text.
std::string Number(double v) {
  if (std::fabs(v) < 0.00005) v = 0.0;  // no "-0.0000"
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%.4f", v);
  return buffer;
}

// Joins the values with commas inside one pair of brackets: {1, 2.5} gives "(1.0000,2.5000)". The
// text starts as the bracket alone, so a size above 1 means a value is already there and a comma
// is due. A single value still gets its brackets.
std::string Tuple(std::initializer_list<double> values) {
  std::string s = "(";
  for (double v : values) s += (s.size() > 1 ? "," : "") + Number(v);
  return s + ")";
}

std::string Tuple3(const Vec3d& v) { return Tuple({v.x, v.y, v.z}); }

}  // namespace

std::string CameraFileText(const std::vector<Camera>& cameras, const std::string& comment) {
  std::string s = "// " + comment + "\n\n";
  for (const Camera& c : cameras) {
    std::vector<std::string> keys;
    // Collects "name=value" lines in call order; the block below writes them indented in that same
    // order.
    auto key = [&keys](const char* name, const std::string& value) { keys.push_back(std::string(name) + "=" + value); };
    key("Type", c.type);
    key("Group", c.group);
    if (c.position) key("Position", Tuple3(*c.position));
    if (c.orientation) key("Orientation", Tuple3(*c.orientation));
    if (c.fov) key("FOV", Tuple({c.fov->x, c.fov->y}));
    if (c.clipPlanes) key("ClipPlanes", Tuple({c.clipPlanes->x, c.clipPlanes->y}));
    if (c.lodMultiplier) key("LODMultiplier", Tuple({*c.lodMultiplier}));
    if (c.mipmapBias) key("MipmapBias", Tuple({*c.mipmapBias}));
    if (c.activationLocation) key("ActivationLocation", Tuple3(*c.activationLocation));
    if (c.activationRadius) key("ActivationRadius", Tuple({*c.activationRadius}));
    if (c.trackingRate) key("TrackingRate", Tuple({*c.trackingRate}));
    // Goes round Tuple because flags are an integer: 3 must read "(3)", not "(3.0000)".
    if (c.flags1) key("Flags1", "(" + std::to_string(*c.flags1) + ")");
    if (c.movementRate) key("MovementRate", Tuple({*c.movementRate}));
    if (c.swingmanRadius) key("SwingmanRadius", Tuple({*c.swingmanRadius}));
    if (!c.special1.empty()) key("Special1", "\"" + c.special1 + "\"");
    if (!c.special2.empty()) key("Special2", "\"" + c.special2 + "\"");

    s += "qelCam=\"" + c.name + "\"\n{\n";
    for (const std::string& k : keys) s += "  " + k + "\n";
    // The nested block is left out entirely for a camera without control points. Each point is one
    // six-value tuple, position before orientation.
    if (!c.path.empty()) {
      s += "  SplinePath\n  {\n";
      for (const ControlPoint& p : c.path)
        s += "    ControlPoint=" +
             Tuple({p.position.x, p.position.y, p.position.z, p.orientation.x, p.orientation.y, p.orientation.z}) + "\n";
      s += "  }\n";
    }
    s += "}\n\n";
  }
  return s;
}

}  // namespace camera_file
