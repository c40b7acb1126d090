// Graphics utilities of the race display on top of the engine: the track scene's material
// library and material values, projecting world points to the screen, and geometry over
// a scene instance's meshes.
#pragma once

#include <cstdint>

#include "engine/math/math_types.h"

class Instance;
class Material;
class Mesh;
class MaterialLibrary;
class Scene;
class Texture;
class View;

// The scene's material library; null = the track scene's. Null when there is none.
MaterialLibrary* GetMaterialLibrary(Scene* scene);
// Gives stage `stage` of the named material of the scene's library (null: the track
// scene's) the first candidate texture that can be applied (each a path whose folder, up to
// its last '\' or '/', is a search path for the call): 0, or 1 with a trace when none could.
// A candidate that cannot be found is skipped; when none applies the stage keeps its texture.
int SetMaterialTextures(const char* materialName, int stage, const char* first, const char* second,
                        const char* third, Scene* scene);
// Whether the material is the one of that name (letter case ignored); a per-instance
// material (each car's own copy) is named so with its copy's tag after the name.
bool IsMaterialNamed(const Material& material, const char* name);
// The same for a material itself (a car's own copy of a per-instance material), without the
// trace: 0, or 1 when no candidate applied.
int SetMaterialStageTextures(Material& material, int stage, const char* first, const char* second, const char* third);
// Draws and updates (or hides) the named instance of the track scene: 0, or 1 when the scene
// has no such instance.
int ShowSceneInstance(const char* instanceName, bool shown);
// Keeps `value` (with its flag word) with the named material of the track scene's library:
// 0, or 1 when the library or the material is missing.
int SetMaterialValue(const char* materialName, void* value, uint32_t flags = 0);
// The track scene's texture frame of that name itself (its extension and letter case
// ignored), or null. The library's lookup by name gives the first frame of the stage holding
// the name; this finds the frame, so that each frame of a stage can be drawn into.
Texture* FindSceneTextureFrame(const char* name);

// The screen position of a world point through the view: false when the point lies behind
// the camera or beyond the view's far clip plane (the output is written either way).
bool ProjectToScreen(const View& view, const Vec3f& world, Vec2f* screen);

// The finest level-of-detail class of the instance's meshes: the smallest LOD-in distance
// (docs/screen-items.md); -1 without meshes. The routines below read only the meshes of
// that class.
float GetInstanceDetailLevel(const Instance& instance);
// The axis-aligned box of the vertices in the instance's own coordinates; false (the box
// left at +/- the largest float) without vertices.
bool ComputeInstanceBounds(const Instance& instance, Vec3f* min, Vec3f* max);
// Sections whose vertices were changed in place (marked kVerticesChanged) get their draw
// copies rebuilt and uploaded again; the mark is cleared. Sections without device buffers
// keep the mark (their buffers are built from the vertices when they are made).
void UploadChangedSections(Mesh& mesh);
// The same for every mesh of the instance and, with `children`, of everything below it.
void UploadChangedSections(Instance& instance, bool children);
// UploadChangedSections for sections whose vertex alpha is set by the game (faded clouds,
// glowing brake discs): the rebuild would replace it with the material's alpha, so each
// vertex keeps its own.
void UploadChangedSectionsKeepingAlpha(Mesh& mesh);
// The same box moved to the instance's position.
bool ComputeInstanceWorldBounds(const Instance& instance, Vec3f* min, Vec3f* max);
// The vertex with the largest dot product with `direction` (the first on a tie); false
// without vertices.
bool FindSupportVertex(const Instance& instance, const Vec3f& direction, Vec3f* vertex);
// The largest squared distance of a vertex from the instance's origin (0 without vertices).
float ComputeInstanceRadiusSquared(const Instance& instance);
// The unit normal of (p0 - p1) x (p2 - p1): 0, or -1 when that cross product has length 0.
int PlaneNormalFromPoints(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, Vec3f* normal);
