// What the scene-file reader offers besides Scene::ReadSceneFile.
#pragma once

// Degrees of a FOV value to radians, as scene files have always been read (a little
// above pi / 180).
inline constexpr float kSceneDegree = 0.01745433f;

// Adds to `counter` the INSTANCE blocks of a scene file that load a mesh (an INSTANCE line
// followed by a MESHFILE line before the next INSTANCE line); included files are not
// followed. The file is looked for as named and under the search paths, not in archives.
// 0, or -1 with "Illegal scene file name %s" when the name is empty or not found.
int CountSceneMeshes(const char* fileName, int* counter);
