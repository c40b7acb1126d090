// Scene groups: named sets of instances and lights with the groups drawn with them (LINK)
// and the groups a view can move into (ADJACENT), and their bounds: a box along the
// principal axes of the group's vertices, with corners, centre, radius and face planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/math_types.h"

class Instance;
class Light;
class Scene;

class Group;

// One name of a group's lists, with what it resolved to (null until resolved, and when
// nothing of that name exists).
struct GroupName {
  std::string name;  // upper-cased, cut to the list's capacity
  Group* group = nullptr;
};

class Group {
 public:
  // Kind bits of the flag word.
  static constexpr uint32_t kStorage = 64;
  static constexpr uint32_t kInstanceKind = 128;
  static constexpr uint32_t kKindMask = kStorage | kInstanceKind;
  // Group, link and adjacent names keep 15 characters, light names as lights do.
  static constexpr size_t kNameCapacity = 15;
  static constexpr size_t kLightNameCapacity = 15;
  // Instance names keep as many characters as instance names have.
  static constexpr size_t kInstanceNameCapacity = 31;
  static constexpr float kExtentStart = 1.0e12f;  // minima start here, maxima at -kExtentStart

  explicit Group(Scene* scene) : scene_(scene) {}
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;

  Scene* OwningScene() const { return scene_; }
  // Upper-cased, cut to 15 characters.
  void SetName(const char* name);
  const std::string& Name() const { return name_; }
  // Replaces the kind bits (64 storage, 128 instance, 0 other); other values give 0.
  void SetKind(uint32_t kind);
  uint32_t Kind() const { return flags & kKindMask; }
  bool IsStorage() const { return (flags & kStorage) != 0; }

  // ---------------------------------------------------------------- names (the GROUP block)
  void AddInstanceName(const char* name);
  void AddLightName(const char* name);
  void AddLink(const char* name);
  void AddAdjacent(const char* name);
  const std::vector<GroupName>& InstanceNames() const { return instanceNames_; }
  const std::vector<GroupName>& LightNames() const { return lightNames_; }
  const std::vector<GroupName>& Links() const { return links_; }
  const std::vector<GroupName>& Adjacent() const { return adjacent_; }

  // ---------------------------------------------------------------- resolution (at load)
  // Each link / adjacent name gets the first group of that name in the owning scene.
  void ResolveLinks();
  void ResolveAdjacent();

  // The group's instances and lights, taken out of the scene's lists when resolved.
  const std::vector<Instance*>& Instances() const { return instances_; }
  const std::vector<Light*>& Lights() const { return lights_; }
  void AppendInstance(Instance* instance) { instances_.push_back(instance); }
  // Takes an instance out of the list (the caller keeps it); false when not listed.
  bool RemoveInstance(const Instance* instance) { return std::erase(instances_, instance) != 0; }
  void AppendLight(Light* light) { lights_.push_back(light); }
  // Hands the instances over to the caller (who destroys them) and empties the list.
  std::vector<Instance*> TakeInstances();
  // Forgets a light or a group that is going away.
  void DropLight(const Light* light);
  void DropGroup(const Group* group);

  // ---------------------------------------------------------------- bounds
  using PointVisitor = std::function<void(const Vec3f&)>;
  using PointWalk = std::function<void(const PointVisitor&)>;
  // Fills radius, corners, centre and face planes from the points `walk` visits (walked
  // three times): the covariance of the points, its eigenvectors as the box's axes, the
  // extent along each axis. Without points the box is inverted and holds nothing.
  void ComputeBoundsFromPoints(const PointWalk& walk);
  // The bounds of the vertices of the group's instances (their own meshes, not their
  // children's): a moving instance's vertices through its draw matrix, others as stored.
  void ComputeBounds();
  // True when p lies on the inner side (a px + b py + c pz + d >= 0) of all six planes.
  bool HoldsPoint(const Vec3f& p) const;

  float Radius() const { return radius_; }
  const Vec3f& Centre() const { return centre_; }
  const Vec3f& Corner(int i) const { return corners_[i]; }
  const Vec4f& Plane(int i) const { return planes_[i]; }

  // Kind bits and the view-test bits of the scene walk.
  uint32_t flags = 0;

 private:
  static void AddName(std::vector<GroupName>* list, const char* name, size_t capacity);
  void Resolve(std::vector<GroupName>* list);

  Scene* scene_;
  std::string name_;
  float radius_ = 0.0f;
  Vec3f corners_[8];
  Vec3f centre_;
  Vec4f planes_[6];
  std::vector<GroupName> instanceNames_;
  std::vector<GroupName> lightNames_;
  std::vector<GroupName> links_;
  std::vector<GroupName> adjacent_;
  std::vector<Instance*> instances_;
  std::vector<Light*> lights_;
};
