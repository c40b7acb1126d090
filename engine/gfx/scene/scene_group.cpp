// Group names, resolution and the principal-axes box of a group.
#include "engine/gfx/scene/scene_group.h"

#include <cmath>

#include "engine/core/engine_core.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/mesh/mesh.h"
#include "engine/gfx/scene/scene.h"
#include "engine/math/eigen.h"
#include "engine/util/ascii.h"

namespace {

std::string UpperCut(const char* name, size_t capacity) {
  std::string s = name != nullptr ? name : "";
  if (s.size() > capacity) s.resize(capacity);
  for (char& c : s) c = AsciiUpper(c);
  return s;
}

// Box corners as (u, v, w) choices: 1 takes the axis' maximum, 0 its minimum.
constexpr int kCornerChoice[8][3] = {
    {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0},
};
// Corner triples of the faces u = max, w = max, u = min, w = min, v = max, v = min; their
// normals point into the box because the axes form a right-handed frame.
constexpr int kFaceCorners[6][3] = {
    {0, 1, 5}, {1, 2, 6}, {2, 3, 7}, {3, 0, 4}, {7, 4, 5}, {2, 1, 0},
};

}  // namespace

void Group::SetName(const char* name) { name_ = UpperCut(name, kNameCapacity); }

void Group::SetKind(uint32_t kind) {
  flags &= ~kKindMask;
  if (kind == kStorage || kind == kInstanceKind) flags |= kind;
}

void Group::AddName(std::vector<GroupName>* list, const char* name, size_t capacity) {
  GroupName node;
  node.name = UpperCut(name, capacity);
  list->push_back(std::move(node));
  EngineCore::ResetError();
}

void Group::AddInstanceName(const char* name) { AddName(&instanceNames_, name, kInstanceNameCapacity); }
void Group::AddLightName(const char* name) { AddName(&lightNames_, name, kLightNameCapacity); }
void Group::AddLink(const char* name) { AddName(&links_, name, kNameCapacity); }
void Group::AddAdjacent(const char* name) { AddName(&adjacent_, name, kNameCapacity); }

void Group::Resolve(std::vector<GroupName>* list) {
  for (GroupName& node : *list) node.group = scene_ != nullptr ? scene_->FindGroup(node.name.c_str()) : nullptr;
}

void Group::ResolveLinks() { Resolve(&links_); }
void Group::ResolveAdjacent() { Resolve(&adjacent_); }

std::vector<Instance*> Group::TakeInstances() {
  std::vector<Instance*> out;
  out.swap(instances_);
  return out;
}

void Group::DropLight(const Light* light) { std::erase(lights_, light); }

void Group::DropGroup(const Group* group) {
  for (auto* list : {&links_, &adjacent_}) {
    for (GroupName& node : *list) {
      if (node.group == group) node.group = nullptr;
    }
  }
}

void Group::ComputeBoundsFromPoints(const PointWalk& walk) {
  // Covariance of the points, accumulated in double precision.
  PointCovariance sums;
  walk([&sums](const Vec3f& p) { sums.Add(p); });

  // The axes: the covariance's eigenvectors, in the order the rotations leave them. A
  // group without points keeps the world axes.
  Vec3f axis[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (sums.n > 0) {
    const Mat3d covariance = sums.Matrix();
    Vec3d values;
    Mat3d vectors;
    JacobiEigenSymmetric3(covariance, values, vectors);
    for (int a = 0; a < 3; ++a) {
      axis[a] = {static_cast<float>(vectors(0, a)), static_cast<float>(vectors(1, a)),
                 static_cast<float>(vectors(2, a))};
    }
  }

  // The extent along each axis.
  Vec3f lo{kExtentStart, kExtentStart, kExtentStart};
  Vec3f hi{-kExtentStart, -kExtentStart, -kExtentStart};
  walk([&](const Vec3f& p) {
    for (int a = 0; a < 3; ++a) {
      const float d = Dot(p, axis[a]);
      if (d < lo[a]) lo[a] = d;
      if (d > hi[a]) hi[a] = d;
    }
  });

  auto toWorld = [&](float u, float v, float w) { return axis[0] * u + axis[1] * v + axis[2] * w; };
  for (int i = 0; i < 8; ++i) {
    const int* c = kCornerChoice[i];
    corners_[i] = toWorld(c[0] ? hi.x : lo.x, c[1] ? hi.y : lo.y, c[2] ? hi.z : lo.z);
  }
  centre_ = toWorld((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);

  float largest = 0.0f;
  walk([&](const Vec3f& p) {
    const float d = DistanceSquared(p, centre_);
    if (d > largest) largest = d;
  });
  radius_ = std::sqrt(largest);

  // The planes are worked out in double precision: the corners of a group without points
  // lie at 1.0e12, whose squared cross products overflow a float.
  auto toDouble = [](const Vec3f& v) { return Vec3d{v.x, v.y, v.z}; };
  for (int f = 0; f < 6; ++f) {
    const Vec3d ci = toDouble(corners_[kFaceCorners[f][0]]);
    const Vec3d cj = toDouble(corners_[kFaceCorners[f][1]]);
    const Vec3d ck = toDouble(corners_[kFaceCorners[f][2]]);
    const Vec3d n = Cross(cj - ci, ck - cj);
    const double length = Length(n);
    // A face without extent (flat or single-point groups) rejects no point.
    if (!(length > 0.0)) {
      planes_[f] = {0.0f, 0.0f, 0.0f, 0.0f};
      continue;
    }
    const Vec3d unit = n / length;
    planes_[f] = {static_cast<float>(unit.x), static_cast<float>(unit.y), static_cast<float>(unit.z),
                  static_cast<float>(-Dot(unit, ci))};
  }
}

void Group::ComputeBounds() {
  ComputeBoundsFromPoints([this](const PointVisitor& visit) {
    for (const Instance* instance : instances_) {
      const bool moving = (instance->Flags() & instance_flags::kMoving) != 0;
      for (const Mesh* m = instance->FirstMesh(); m != nullptr; m = m->next) {
        for (const MeshSection& s : m->sections) {
          for (const MeshVertex& v : s.vertices) visit(moving ? TransformPoint(v.position, instance->DrawMatrix()) : v.position);
        }
      }
    }
  });
}

bool Group::HoldsPoint(const Vec3f& p) const {
  for (const Vec4f& plane : planes_) {
    if (plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w < 0.0f) return false;
  }
  return true;
}
