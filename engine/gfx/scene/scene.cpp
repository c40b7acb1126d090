// Scene lists: views, lights and groups; ambient and fog settings; the view's group.
#include "engine/gfx/scene/scene.h"

#include <algorithm>
#include <cstring>

#include "engine/archive/mas_archive.h"
#include "engine/core/engine_core.h"
#include "engine/gfx/light/light.h"
#include "engine/gfx/device/graphics_device.h"
#include "engine/gfx/material/material_library.h"
#include "engine/gfx/material/reflection_mapper.h"
#include "engine/gfx/scene/scene_links.h"
#include "engine/gfx/texture/texture.h"
#include "engine/gfx/view/view.h"

// The library is made first so that the mapper list can be attached to it at the end. The view
// maker captures `this`, which holds because a scene can be neither copied nor moved.
Scene::Scene() {
  // The scene-global library lives as long as the scene; every mesh merges into it.
  MaterialLibrary* library = nullptr;
  EngineCore::CreateMaterialLibrary(&library);
  instanceLists_.library = library;
  instanceLists_.shadowScene = &ShadowSceneLink();
  reflectionMappers_ = std::make_unique<ReflectionMapperList>();
  reflectionMappers_->SetViewMaker([this](const ReflectionViewSetup& setup) {
    // Mapper views are kept in their own vector and not linked into `views_`, so FindView and
    // GetFirstView don't reach them.
    View* view = reflectionViews_.emplace_back(std::make_unique<View>(setup.name)).get();
    ConfigureReflectionView(*view, setup);
    return view;
  });
  if (library != nullptr) library->SetReflectionMappers(reflectionMappers_.get());
}

// The order matters, because the scene's parts refer to each other by raw pointer: whatever holds
// such a pointer is emptied before the thing it points at is freed.
Scene::~Scene() {
  GraphicsDevice& device = GraphicsDevice::Global();
  // The link is freed with the scene, so a device that still has it as its current scene must let
  // go first. A link of another scene stays current.
  if (deviceLink_ != nullptr && device.CurrentScene() == deviceLink_.get()) device.SetCurrentScene(nullptr);
  while (views_ != nullptr) DestroyView(views_);
  // Instances first: their meshes point at the library's materials.
  DestroyAllInstances();
  // The listed groups are raw pointers into `groups_`, so the list is emptied before its owner.
  groupList_.clear();
  groups_.clear();
  lights_.clear();
  ReleaseShadowTextures();
  // The library lets go of the mappers first, then the mappers are cleared, and only then are the
  // views handed to them freed.
  if (instanceLists_.library != nullptr) instanceLists_.library->SetReflectionMappers(nullptr);
  reflectionMappers_->Clear();
  reflectionViews_.clear();
  EngineCore::DestroyMaterialLibrary(instanceLists_.library);
  instanceLists_.library = nullptr;
  ReleaseFileResources();
}

int Scene::AddReflectionMapper(int kind, Material* material) { return reflectionMappers_->Add(kind, material); }

// ---------------------------------------------------------------------------------------
// Flags.

void Scene::SetGroupMethod(uint32_t method) {
  // Each branch sets one flag and clears the other, so the two are never both set by this method.
  // All other bits keep their values.
  if (method == kGroupMethodLinkSingle) {
    flags = (flags | scene_flags::kGroupLinkSingle) & ~scene_flags::kGroupDynamic;
  } else if (method == kGroupMethodDynamic) {
    flags = (flags | scene_flags::kGroupDynamic) & ~scene_flags::kGroupLinkSingle;
  }
}

void Scene::SetLightingMode(int mode) {
  if (mode == 0) {
    flags &= ~(scene_flags::kLightingMode1 | scene_flags::kLightingMode2);
  } else if (mode == 1) {
    flags = (flags | scene_flags::kLightingMode1) & ~scene_flags::kLightingMode2;
  } else if (mode == 2) {
    flags = (flags | scene_flags::kLightingMode2) & ~scene_flags::kLightingMode1;
  }
}

// ---------------------------------------------------------------------------------------
// Views.

int Scene::CreateView(View** out, const char* name) {
  if (out == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Error creating view");
    return EngineCore::kError;
  }
  *out = new View(name != nullptr ? name : "");
  return 0;
}

// Appends at the tail, so views keep the order in which they were added. The view must not be
// listed already, since its own links are overwritten. SetListLinks sets both links at once, which
// is why the unchanged neighbour is passed back in.
void Scene::AddView(View* view) {
  if (view == nullptr) return;
  if (views_ == nullptr) {
    view->SetListLinks(nullptr, nullptr);
    views_ = view;
    return;
  }
  View* tail = views_;
  while (tail->Next() != nullptr) tail = tail->Next();
  tail->SetListLinks(tail->Previous(), view);
  view->SetListLinks(tail, nullptr);
}

// Child views are refused because their links chain them to siblings under a parent, not to this
// list.
void Scene::RemoveView(View* view) {
  if (view == nullptr || view->Parent() != nullptr) return;
  View* previous = view->Previous();
  View* next = view->Next();
  if (previous != nullptr) {
    previous->SetListLinks(previous->Previous(), next);
  } else if (views_ == view) {
    // With no previous view, only the list head can belong here. Any other such view is left
    // alone.
    views_ = next;
  } else {
    return;  // not in this scene's list
  }
  if (next != nullptr) next->SetListLinks(previous, next->Next());
  view->SetListLinks(nullptr, nullptr);
}

void Scene::DestroyView(View* view) {
  // A child view goes with its parent (its parent keeps a link to it).
  if (view == nullptr || view->Parent() != nullptr) return;
  // Unlinking the head moves `views_` on to the next view, which is what ends the destructor's
  // loop.
  RemoveView(view);
  DestroyViewTree(view);
}

void Scene::DestroyViewTree(View* view) {
  // Children first; a child chain goes from its first view on, so following views go too.
  if (View* child = view->FirstChild()) {
    for (View* next; child != nullptr; child = next) {
      // The next link is read before the recursive call, which frees the child.
      next = child->Next();
      DestroyViewTree(child);
    }
  }
  EngineCore::DestroyTexture(view->BackgroundTexture());
  delete view;
}

View* Scene::FindView(const char* name) const {
  if (name == nullptr) return nullptr;
  for (View* v = views_; v != nullptr; v = v->Next()) {
    if (v->Name() == name) return v;
    // Only the first child is tested: its siblings and any deeper views are not found by name.
    if (v->FirstChild() != nullptr && v->FirstChild()->Name() == name) return v->FirstChild();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------
// Lights.

int Scene::KindSlot(uint32_t kind) {
  // The kind must match exactly: 4 gives slot 2, while a combined value such as 3 gives -1.
  for (int i = 0; i < 4; ++i) {
    if (kLightKinds[i] == kind) return i;
  }
  return -1;
}

int Scene::CreateLight(Light** out, const char* name, uint32_t kind) {
  if (out == nullptr) {
    EngineCore::ReportError(EngineCore::kError, "Could not create light");
    return EngineCore::kError;
  }
  auto light = std::make_unique<Light>();
  light->Init(name, kind);
  // The light is given the address of this scene's flag word, so it must not be used after the
  // scene is gone.
  light->SetSceneFlagWord(&flags);
  *out = light.get();
  // `lights_` owns the light, while the per-kind lists only chain it through `next`. A light of an
  // unknown kind is therefore still owned and freed, though it is in no list.
  lights_.push_back(std::move(light));
  AddLight(*out);
  return 0;
}

void Scene::AddLight(Light* light) {
  if (light == nullptr) return;
  const int slot = KindSlot(light->Type());
  if (slot < 0) return;
  light->next = nullptr;
  if (lightHeads_[slot] == nullptr) {
    lightHeads_[slot] = light;
  } else {
    Light* tail = lightHeads_[slot];
    while (tail->next != nullptr) tail = tail->next;
    tail->next = light;
  }
  ++lightCounts_[slot];
  RebuildLightWork();
}

void Scene::RemoveLight(Light* light) {
  if (light == nullptr) return;
  const int slot = KindSlot(light->Type());
  if (slot < 0) return;
  // `link` points at the pointer that leads to the light, be it the list head or a `next` field,
  // so the first light needs no case of its own. A light that isn't found leaves the counts and
  // the work table alone.
  for (Light** link = &lightHeads_[slot]; *link != nullptr; link = &(*link)->next) {
    if (*link == light) {
      *link = light->next;
      light->next = nullptr;
      --lightCounts_[slot];
      RebuildLightWork();
      return;
    }
  }
}

void Scene::DestroyLight(Light* light) {
  if (light == nullptr) return;
  RemoveLight(light);
  // ResolveGroups moves lights from the scene's lists into groups, so RemoveLight may find
  // nothing. The groups must drop their pointers too before the light is freed.
  for (Group* g : groupList_) g->DropLight(light);
  std::erase_if(lights_, [light](const std::unique_ptr<Light>& l) { return l.get() == light; });
}

void Scene::RebuildLightWork() {
  // Slot 0 (kind 1) is left out: counts of 2, 3, 1 and 0 give four records. The table is rebuilt
  // zeroed on each change, so nothing may keep a record's address or contents across adding or
  // removing a light.
  const size_t count = static_cast<size_t>(lightCounts_[1] + lightCounts_[2] + lightCounts_[3]);
  lightWork_.assign(count, LightWork{});
}

Light* Scene::FindLight(const char* name) const {
  if (name == nullptr) return nullptr;
  for (Light* head : lightHeads_) {
    for (Light* l = head; l != nullptr; l = l->next) {
      if (l->Name() == name) return l;
    }
  }
  return nullptr;
}

Light* Scene::GetLight(int index) const {
  if (index < 0) return nullptr;
  for (Light* head : lightHeads_) {
    for (Light* l = head; l != nullptr; l = l->next) {
      // The index counts down across the lists. With two lights of kind 1 and one of kind 2, index
      // 2 passes the first two and returns the third.
      if (index-- == 0) return l;
    }
  }
  return nullptr;
}

Light* Scene::FirstLight(uint32_t kind) const {
  const int slot = KindSlot(kind);
  return slot < 0 ? nullptr : lightHeads_[slot];
}

int Scene::LightCount(uint32_t kind) const {
  const int slot = KindSlot(kind);
  return slot < 0 ? 0 : lightCounts_[slot];
}

// ---------------------------------------------------------------------------------------
// Groups.

Group* Scene::CreateGroup() {
  groups_.push_back(std::make_unique<Group>(this));
  return groups_.back().get();
}

void Scene::AddGroup(Group* group) {
  if (group != nullptr) groupList_.push_back(group);
}

Group* Scene::FindGroup(const char* name) const {
  if (name == nullptr) return nullptr;
  for (Group* g : groupList_) {
    if (g->Name() == name) return g;
  }
  return nullptr;
}

void Scene::DestroyGroup(Group* group) {
  if (group == nullptr) return;
  // FreeInstanceTree doesn't unlink the instance it is given, so the instances are first taken out
  // of the group.
  for (Instance* i : group->TakeInstances()) FreeInstanceTree(i);
  std::erase(groupList_, group);
  if (currentGroup_ == group) currentGroup_ = nullptr;
  // The group is already out of the list, so only the others are asked to drop their references to
  // it. Its memory goes last.
  for (Group* g : groupList_) g->DropGroup(group);
  std::erase_if(groups_, [group](const std::unique_ptr<Group>& g) { return g.get() == group; });
}

// Tries the current group first, then its adjacent groups, then all listed groups. Distances stay
// squared throughout: with radius 10 and the eye 8 away, 64 < 100 keeps the current group.
Group* Scene::FindViewGroup(const View& view) {
  const Vec3f eye = view.EyePosition();
  float best = 1.0e38f;
  Group* result = nullptr;
  Group* current = currentGroup_;
  if (current != nullptr) {
    // Inside the current group's sphere the view stays in it, whatever its box says.
    if (DistanceSquared(eye, current->Centre()) < current->Radius() * current->Radius()) {
      currentGroup_ = current;
      return current;
    }
    if (!current->Adjacent().empty()) {
      for (const GroupName& node : current->Adjacent()) {
        Group* a = node.group;
        if (a == nullptr) continue;
        const float s = DistanceSquared(eye, a->Centre());
        // Among the adjacent groups that hold the eye, the one with the nearest centre wins.
        // Neither the sphere nor the storage mark is tested here.
        if (s < best && a->HoldsPoint(eye)) {
          best = s;
          result = a;
        }
      }
      // When no adjacent group holds the eye, null is stored and returned without a wider search.
      // The next call then has no current group and searches the whole list.
      currentGroup_ = result;
      return result;
    }
  }
  for (Group* g : groupList_) {
    if (g->IsStorage()) continue;
    const float s = DistanceSquared(eye, g->Centre());
    // The sphere test comes before HoldsPoint. Of two groups that pass at squared distances 25 and
    // 9, the second wins; on a tie the earlier one in the list stays.
    if (s < g->Radius() * g->Radius() && s < best && g->HoldsPoint(eye)) {
      best = s;
      result = g;
    }
  }
  currentGroup_ = result;
  return result;
}

// ---------------------------------------------------------------------------------------
// Ambient and fog.

void Scene::SetAmbientColor(int red, int green, int blue) {
  ambient_ = {static_cast<float>(red) * kByteToUnit, static_cast<float>(green) * kByteToUnit,
              static_cast<float>(blue) * kByteToUnit};
  if (Scene* current = EngineCore::CurrentScene()) current->flags |= scene_flags::kChanged;
}

void Scene::SetFogColor(int red, int green, int blue) {
  // Stored in the order blue, green, red, which GetFogColor reverses. The changed bit stays set
  // until ApplyFog has sent the settings.
  fogColour_[0] = static_cast<uint16_t>(blue);
  fogColour_[1] = static_cast<uint16_t>(green);
  fogColour_[2] = static_cast<uint16_t>(red);
  flags |= scene_flags::kFogChanged;
}

void Scene::SetFogRange(float start, float end) {
  if (start >= 0.0f) fogStart_ = start;
  // The end is compared with the start just kept, so the end never falls below it: (200, 100)
  // gives 200 and 200. After that, (-1, 500) keeps the start at 200 and sets the end to 500.
  fogEnd_ = end >= fogStart_ ? end : fogStart_;
  flags |= scene_flags::kFogChanged;
}

void Scene::SetFogDensity(float density) {
  // Written as a negated range test so that a NaN is turned away as well.
  if (!(density >= 0.0f && density <= 1.0f)) return;
  fogDensity_ = density;
  flags |= scene_flags::kFogChanged;
}

void Scene::SetFogMode(uint32_t mode) {
  // Modes are compared whole, so a combination of mode bits also counts as no fog.
  fogMode_ = (mode == fog_modes::kLinear || mode == fog_modes::kExp || mode == fog_modes::kExp2)
                 ? mode
                 : fog_modes::kNone;
  flags |= scene_flags::kFogChanged;
}

void Scene::GetFogColor(int* red, int* green, int* blue) const {
  if (red != nullptr) *red = fogColour_[2];
  if (green != nullptr) *green = fogColour_[1];
  if (blue != nullptr) *blue = fogColour_[0];
}

void Scene::GetFogRange(float* start, float* end) const {
  if (start != nullptr) *start = fogStart_;
  if (end != nullptr) *end = fogEnd_;
}

void Scene::GetFogDensity(float* density) const {
  if (density != nullptr) *density = fogDensity_;
}

// ---------------------------------------------------------------------------------------
// Resources opened by the scene file.

namespace {
// One loader serves all scenes. It is not owned here, so it must outlive its use by any scene.
SceneFontLoader* g_fontLoader = nullptr;
}

void Scene::SetFontLoader(SceneFontLoader* loader) { g_fontLoader = loader; }
SceneFontLoader* Scene::GetFontLoader() { return g_fontLoader; }

int Scene::LoadFont(const char* fileName) {
  if (g_fontLoader != nullptr) {
    // The new font is loaded before the old one is released, so a failed load leaves the scene
    // with its previous font and name.
    if (g_fontLoader->Load(fileName) != 0) return EngineCore::kError;
    if (!fontFile_.empty()) g_fontLoader->Release(fontFile_.c_str());
  }
  fontFile_ = fileName != nullptr ? fileName : "";
  return 0;
}

int Scene::LoadViewBackground(View* view, const char* name) {
  if (view == nullptr || name == nullptr) return 0;
  // An image surface in the display's format, copied over the viewport when it is cleared.
  Texture* texture = nullptr;
  if (EngineCore::CreateTexture(&texture, name, Texture::kImageSurface, 0) != 0) return EngineCore::kError;
  // The old picture is destroyed only once the new one exists, so a failure leaves the view's
  // background as it was.
  EngineCore::DestroyTexture(view->BackgroundTexture());
  view->SetBackgroundTexture(texture);
  return 0;
}

// Each record is emptied after its release, so a second call, such as the destructor's, has
// nothing left to release.
void Scene::ReleaseFileResources() {
  if (g_fontLoader != nullptr && !fontFile_.empty()) g_fontLoader->Release(fontFile_.c_str());
  fontFile_.clear();
  for (MasArchive* archive : archives_) EngineCore::CloseMasFile(archive);
  archives_.clear();
  for (const std::string& path : searchPaths_) EngineCore::RemoveSearchPath(path.c_str());
  searchPaths_.clear();
}

void Scene::ForgetArchive(const MasArchive* archive) {
  // Only the pointer is dropped, without closing the archive, so that ReleaseFileResources won't
  // close it a second time.
  archives_.erase(std::remove(archives_.begin(), archives_.end(), archive), archives_.end());
}
