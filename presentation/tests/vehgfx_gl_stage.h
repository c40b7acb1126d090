// The sunlit stage the cars' golden images are drawn on, and a view placed to look at a car.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "engine/gfx/instance/instance.h"
#include "engine/gfx/material/material.h"
#include "engine/gfx/mesh/mesh.h"
#include "presentation/vehgfx.h"

#include "engine/gfx/view/view.h"
#include "engine/math/math_types.h"

namespace vehgfx_gl {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 240;

// A sunlit stage and its view (placed by the test).
inline constexpr const char* kStage =
    "LIGHT=SUN\n{\n  TYPE=DIRECTIONAL\n  DIR=(-0.35,-0.85,0.40)\n  COLOR=(255,246,224)\n  INTENSITY=(1.0)\n"
    "  ACTIVE=TRUE\n}\n"
    "AMBIENTCOLOR=(96,96,104)\n"
    "VIEW=MAINVIEW\n{\n  FOV=(36.0,27.0)\n  CLIPPLANES=(0.5,100.0)\n"
    "  SIZE=(1.0,1.0)\n  CENTER=(0.5,0.5)\n  COLOR=(182,192,206)\n  CLEAR=TRUE\n}\n";

inline double ClockZero() { return 0.0; }

// The view at `eye` looking at `target`, upright, in the view's convention (the stored
// position is the eye negated; the angles from the forward and up vectors).
inline void PlaceView(View& view, const Vec3f& eye, const Vec3f& target) {
  const Vec3f f = Normalized(target - eye);
  const Vec3f up(0.0f, 1.0f, 0.0f);
  const Vec3f right = Cross(up, f);
  const Vec3f u = Cross(f, right);
  view.SetPlacement(-eye.x, -eye.y, -eye.z, std::asin(f.y), std::atan2(-f.x, f.z), std::atan2(-right.y, u.y));
}

// The texture names of the car's own body paint (each copy of "PCCARBODY" on its body).
inline std::vector<std::string> BodyPaint(const VehicleGraphics& car) {
  std::vector<std::string> names;
  Instance* body = car.GetNamedInstance(VehicleGraphics::kBody);
  if (body == nullptr) return names;
  for (int i = 0; i < body->GetMeshCount(); ++i) {
    for (const MeshSection& s : body->GetMesh(i)->sections) {
      if (s.material != nullptr && s.material->Name().rfind("PCCARBODY", 0) == 0) names.push_back(s.material->Stages()[0].name);
    }
  }
  return names;
}

}  // namespace vehgfx_gl
