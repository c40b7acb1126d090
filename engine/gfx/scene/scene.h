// A loaded scene: its views, lights, groups and instances, fog and ambient settings, and
// what it opened while its file was read (archives, search paths, font). Scene files are
// read by ReadSceneFile (scene_reader.cpp); EngineCore::LoadScene drives the whole load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/animation/animation.h"
#include "engine/gfx/instance/instance.h"
#include "engine/gfx/particle/particle_list.h"
#include "engine/gfx/scene/scene_group.h"
#include "engine/math/math_types.h"

class DeviceScene;
class Instance;
class Light;
class SceneDeviceLink;
class SceneShadowLink;
class Texture;
class MasArchive;
class MaterialLibrary;
class SceneInstanceBuilder;
struct SceneRenderLists;
class View;
class Material;
class ReflectionMapperList;

// Loads and releases the fonts that scene files name (FONTFILE); the font code installs
// one. Without it a scene keeps the font's name only.
class SceneFontLoader {
 public:
  virtual ~SceneFontLoader() = default;
  // 0, or -1 after reporting to the engine's error sink.
  virtual int Load(const char* fileName) = 0;
  virtual void Release(const char* fileName) = 0;
};

namespace scene_flags {
inline constexpr uint32_t kNoDeviceResources = 0x4;  // no shadow textures or device buffers
inline constexpr uint32_t kChanged = 0x800;
inline constexpr uint32_t kGroupLinkSingle = 0x1000;
inline constexpr uint32_t kGroupDynamic = 0x2000;
inline constexpr uint32_t kShadowsOff = 0x8000;
inline constexpr uint32_t kFogChanged = 0x10000;
inline constexpr uint32_t kShadowResources = 0x100000;
inline constexpr uint32_t kLightingMode1 = 0x200000;
inline constexpr uint32_t kLightingMode2 = 0x400000;
// Set while a mirror view is drawn: instances with instance_flags::kHiddenFromMirrors are
// left out.
inline constexpr uint32_t kDrawingMirror = 0x800000;
inline constexpr uint32_t kLoaded = kChanged | kFogChanged;  // set when the file was read
}  // namespace scene_flags

namespace fog_modes {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kLinear = 0x20000;
inline constexpr uint32_t kExp = 0x40000;
inline constexpr uint32_t kExp2 = 0x80000;
}  // namespace fog_modes

// Values of SetGroupMethod.
inline constexpr uint32_t kGroupMethodLinkSingle = 4096;
inline constexpr uint32_t kGroupMethodDynamic = 8192;

class Scene {
 public:
  static constexpr uint32_t kDefaultBackground = 0xAFAFAF;
  static constexpr float kByteToUnit = 0.003921569f;  // 1 / 255
  // Light kinds, in the order GetLight counts them.
  static constexpr uint32_t kLightKinds[4] = {1, 2, 4, 8};
  // Scene files may include each other this deep (the top file is level 1).
  static constexpr int kMaxIncludeDepth = 16;

  Scene();
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // ---------------------------------------------------------------- the scene file
  // Reads a scene file into this scene: found as named, under each search path, then in
  // the open archives (inflated when stored compressed). 0, or -1 after reporting to the
  // engine's error sink; what was built before a failure stays in the scene.
  int ReadSceneFile(const char* fileName);
  // Reads scene-file text that is already in memory, as ReadSceneFile reads a file.
  int ReadSceneText(const uint8_t* data, size_t size);
  // Builds the instances of INSTANCE blocks. Null: blocks are read and dropped.
  void SetInstanceBuilder(SceneInstanceBuilder* builder) { instanceBuilder_ = builder; }
  SceneInstanceBuilder* InstanceBuilder() const { return instanceBuilder_; }

  // ---------------------------------------------------------------- flags
  uint32_t flags = kInitialFlags;
  // 4096 selects LINKSINGLE, 8192 DYNAMIC; other values change nothing.
  void SetGroupMethod(uint32_t method);
  // 0 clears both lighting-mode flags, 1 and 2 select one of them.
  void SetLightingMode(int mode);
  void SetFlag8000() { flags |= scene_flags::kShadowsOff; }
  void ClearFlag8000() { flags &= ~scene_flags::kShadowsOff; }

  // ---------------------------------------------------------------- instances
  // (scene_instances.cpp) The scene's instance lists: the top-level chain, the animated
  // list, the shadow list and the scene-global material library that meshes merge into.
  // Every instance the scene owns hangs in the top-level chain or in a group.
  InstanceSceneLists& InstanceLists() { return instanceLists_; }
  const InstanceSceneLists& InstanceLists() const { return instanceLists_; }
  MaterialLibrary* GetMaterialLibrary() const { return instanceLists_.library; }
  // A new instance owned by the scene (not yet listed) with these flags and its mesh file
  // loaded: 0, or -1 (nothing kept) when the mesh fails.
  int CreateInstance(Instance** out, const char* name, const char* meshFile, uint32_t instanceFlags);
  // Appends to the top-level list (flag 8) and counts the instance tree into the scene's
  // statistics (each section's flags saved into its high half, one material reference).
  void AddInstance(Instance* instance);
  void RemoveInstance(Instance* instance);
  // Destroys the instance with its children: unlinked from its list (top level, group or
  // parent), its shadow released, taken out of the animated list, freed.
  void DestroyInstance(Instance* instance);
  // Instances of every group, then the top-level list (children not counted).
  int GetInstanceCount() const;
  Instance* GetInstance(int index) const;
  // Below `start` when given (children, then siblings, then itself); else each group's
  // instances in order, then the top-level list with their trees.
  Instance* FindInstance(const char* name, Instance* start = nullptr) const;
  // Counts of what AddInstance listed, for the loading statistics.
  struct Statistics {
    int instances = 0;
    int meshes = 0;
    int triangles = 0;
    int movingVertices = 0;
    int fixedVertices = 0;
  };
  const Statistics& GetStatistics() const { return statistics_; }

  // ---------------------------------------------------------------- building (scene_device.cpp)
  // After the file was read: the animated list, mesh preparation, and (unless the scene
  // has flag 4) the library's textures, the device resources and the receiver and
  // reflector tables. Each second top-level instance steps the loading progress. 0 or -1.
  int Rebuild();
  // Group resolution at load: each group's instances (taken out of the top-level list)
  // and lights (taken out of the light lists), its links and adjacent groups, its bounds.
  void ResolveGroups();
  // Instances with a SHADOWRECEIVER (REFLECTOR) mesh: non-storage groups' instances, then
  // the top-level list.
  void BuildReceiverTable();
  void BuildReflectorTable();
  const std::vector<Instance*>& ReceiverTable() const { return receiverTable_; }
  const std::vector<Instance*>& ReflectorTable() const { return reflectorTable_; }

  // ---------------------------------------------------------------- device resources
  // (scene_device.cpp) On the engine's graphics device: the shadow textures (one, or one
  // per listed shadow on a tile renderer) and the listed shadows' vertex buffers, then the
  // mesh buffers of every group's and top-level instance tree, then the particle systems'
  // buffers. 0, or -1 after reporting. ReleaseDeviceResources undoes it (0 or -1).
  int CreateDeviceResources();
  int ReleaseDeviceResources();
  // The instance passes over a tree: the first child's subtree (with its siblings), then
  // with `walkSiblings` the next sibling's, then the instance's own meshes. 0, or -1 at
  // the first failure.
  int PrepareMeshes(Instance* instance, bool walkSiblings);
  int BuildMeshBuffers(Instance* instance, bool walkSiblings);
  int ReleaseMeshBuffers(Instance* instance, bool walkSiblings);
  // The shadow textures CreateDeviceResources made, in texture-index order: render
  // textures of the shadow-texture size, colour-keyed on magenta.
  const std::vector<Texture*>& ShadowTextures() const { return shadowTextures_; }
  // What shadows and the graphics device see of the scene. The device link follows
  // device resets when the device is given it as its current scene.
  ShadowScene& ShadowSceneLink();
  DeviceScene& DeviceSceneLink();

  // ---------------------------------------------------------------- views
  // A new view of that name, owned by the scene but not listed.
  int CreateView(View** out, const char* name);
  // Reflection mappers of the scene's materials (environment stages drawn from a view of
  // their own each frame): one appended for the material's render-target stage, its view
  // made and kept by the scene, outside the list of views it draws. -1 when the material
  // has no such stage; 0 otherwise. Loading a material with one adds its mapper itself.
  int AddReflectionMapper(int kind, Material* material);
  ReflectionMapperList& ReflectionMappers() { return *reflectionMappers_; }
  void AddView(View* view);
  void RemoveView(View* view);
  // Unlinks a listed view and destroys it with its child views. A child view is destroyed
  // with its parent only (nothing happens for it alone).
  void DestroyView(View* view);
  // The first view of that exact name: each listed view, then its direct child.
  View* FindView(const char* name) const;
  View* GetFirstView() const { return views_; }

  // ---------------------------------------------------------------- lights
  // A light of that kind (1, 2, 4, 8; another kind is kept in no list), added. 0.
  int CreateLight(Light** out, const char* name, uint32_t kind);
  void AddLight(Light* light);
  void RemoveLight(Light* light);
  void DestroyLight(Light* light);
  // Searches the four lists by name (exact).
  Light* FindLight(const char* name) const;
  // The n-th light over the lists in kLightKinds order; null out of range.
  Light* GetLight(int index) const;
  // The head and length of one kind's list (kind 1, 2, 4 or 8; else null and 0).
  Light* FirstLight(uint32_t kind) const;
  int LightCount(uint32_t kind) const;
  // One work record per non-directional light, for the lighting step.
  struct LightWork {
    uint32_t words[14] = {};
  };
  const std::vector<LightWork>& LightWorkTable() const { return lightWork_; }

  // ---------------------------------------------------------------- groups
  // A new group owned by the scene, not yet listed.
  Group* CreateGroup();
  void AddGroup(Group* group);
  Group* FindGroup(const char* name) const;
  // Releases the group (its name lists and its instances) and frees it.
  void DestroyGroup(Group* group);
  const std::vector<Group*>& Groups() const { return groupList_; }
  // The group that holds the view's eye point (or null), stored as the current group.
  Group* FindViewGroup(const View& view);
  Group* CurrentGroup() const { return currentGroup_; }
  void SetCurrentGroup(Group* group) { currentGroup_ = group; }

  // ---------------------------------------------------------------- ambient and fog
  // Components 0..255, stored as fractions; marks the scene changed.
  void SetAmbientColor(int red, int green, int blue);
  const Vec3f& AmbientColor() const { return ambient_; }
  void SetFogColor(int red, int green, int blue);
  // The start is taken when at least 0; the end when at least the start, else the end
  // becomes the start.
  void SetFogRange(float start, float end);
  // Taken only within 0..1.
  void SetFogDensity(float density);
  // Linear, exp or exp2; anything else turns fog off.
  void SetFogMode(uint32_t mode);
  void GetFogColor(int* red, int* green, int* blue) const;
  void GetFogRange(float* start, float* end) const;
  void GetFogDensity(float* density) const;
  uint32_t FogMode() const { return fogMode_; }
  uint32_t BackgroundWord() const { return background_; }
  float ScaleValue() const { return scale_; }

  // ---------------------------------------------------------------- statistics
  int ReceiverCount() const { return receiverCount_; }
  int ReflectorCount() const { return reflectorCount_; }
  void CountReceiver() { ++receiverCount_; }
  void CountReflector() { ++reflectorCount_; }

  // ---------------------------------------------------------------- particle systems
  // Bodies in engine/gfx/particle/scene_particles.cpp. A system is built on the engine's
  // device with the scene's hooks (which must outlive the systems): 0 and the system, or
  // -1 with `out` null (always without hooks).
  int CreateParticleSystem(ParticleSystem** out, const ParticleDescriptor& descriptor);
  // Destroys a system of this scene; other pointers are ignored.
  void DestroyParticleSystem(ParticleSystem* system);
  ParticleSceneHooks* particleHooks = nullptr;
  ParticleSystemList particleSystems;

  // ---------------------------------------------------------------- render lists
  // What the scene walk files and the view draw reads (engine/gfx/render/render_lists.h),
  // made by the first draw. Held shared only so that this header needs no render header.
  std::shared_ptr<SceneRenderLists> renderLists;

  // ---------------------------------------------------------------- animations and actors
  // Bodies in engine/gfx/animation/scene_animations.cpp and engine/gfx/actor/scene_actors.cpp.
  // Loads an animation file (as named, under each search path, then from the open
  // archives) into the scene's list: 0 and the animation, or -1 with `out` null after
  // reporting to the engine's error sink. `flags` is kept for callers and not read.
  int LoadAnimation(Animation** out, const char* fileName, uint32_t flags);
  // Frees an animation of this scene (others are ignored): 0. Controllers bound to it must
  // be gone first.
  int UnloadAnimation(Animation* animation);
  const std::vector<std::unique_ptr<Animation>>& Animations() const { return animations_; }
  // Sets the instance's actor from the engine's registry with the height-above-track mark
  // (0 ACTOR, 1 HATACTOR): 0, or -1 with "Could not find actor %s".
  int AttachActor(Instance* instance, const char* actorName, int heightAboveTrackMark);
  // Appends the shared binding of (actor, response) to the instance's bindings: 0, or -1
  // with "Could not find actor %s" or "Could not find resposne %s".
  int AttachResponse(Instance* instance, const char* actorName, const char* responseName);

  // ---------------------------------------------------------------- opened resources
  static void SetFontLoader(SceneFontLoader* loader);
  static SceneFontLoader* GetFontLoader();
  // Loads the scene's font (a later one replaces it): 0, or -1.
  int LoadFont(const char* fileName);
  const std::string& FontFile() const { return fontFile_; }
  // Loads a view's background picture (BGMAP), which the view keeps until it is
  // destroyed: 0, or -1 after reporting.
  int LoadViewBackground(View* view, const char* name);
  const std::vector<MasArchive*>& Archives() const { return archives_; }
  const std::vector<std::string>& AddedSearchPaths() const { return searchPaths_; }
  // Closes the archives and removes the search paths the scene file added.
  void ReleaseFileResources();
  // The engine closed this archive itself (it started or stopped, or dropped its temporary
  // archives): the scene no longer refers to it.
  void ForgetArchive(const MasArchive* archive);

 private:
  static constexpr uint32_t kInitialFlags = scene_flags::kGroupDynamic;
  friend class SceneFileReader;

  static int KindSlot(uint32_t kind);
  void DestroyViewTree(View* view);
  void RebuildLightWork();
  // Frees an instance and its children (no unlinking of `instance` itself).
  void FreeInstanceTree(Instance* instance);
  void DestroyAllInstances();
  void ReleaseShadowTextures();
  void CollectInstancesWith(uint32_t meshBit, std::vector<Instance*>* table) const;
  template <typename Fn>
  int WalkTree(Instance* instance, bool walkSiblings, Fn&& meshPass);

  SceneInstanceBuilder* instanceBuilder_ = nullptr;
  InstanceSceneLists instanceLists_;
  Statistics statistics_;
  std::vector<Instance*> receiverTable_;
  std::vector<Instance*> reflectorTable_;
  std::vector<Texture*> shadowTextures_;
  std::unique_ptr<SceneShadowLink> shadowLink_;
  std::unique_ptr<ReflectionMapperList> reflectionMappers_;
  std::vector<std::unique_ptr<View>> reflectionViews_;  // the mappers' views
  std::unique_ptr<SceneDeviceLink> deviceLink_;

  View* views_ = nullptr;
  std::vector<std::unique_ptr<Group>> groups_;  // every group the scene made
  std::vector<Group*> groupList_;               // the listed ones, in file order
  Group* currentGroup_ = nullptr;

  std::vector<std::unique_ptr<Light>> lights_;  // every light the scene made
  Light* lightHeads_[4] = {nullptr, nullptr, nullptr, nullptr};
  int lightCounts_[4] = {0, 0, 0, 0};
  std::vector<LightWork> lightWork_;

  uint32_t background_ = kDefaultBackground;
  Vec3f ambient_{1.0f, 1.0f, 1.0f};
  // Fog colour, stored blue, green, red.
  uint16_t fogColour_[3] = {180, 160, 160};
  float fogDensity_ = 0.0f;
  float fogStart_ = 0.0f;
  float fogEnd_ = 1000.0f;
  uint32_t fogMode_ = fog_modes::kNone;
  float scale_ = 1.0f;

  int receiverCount_ = 0;
  int reflectorCount_ = 0;

  std::vector<std::unique_ptr<Animation>> animations_;

  std::string fontFile_;
  std::vector<MasArchive*> archives_;
  std::vector<std::string> searchPaths_;
};
