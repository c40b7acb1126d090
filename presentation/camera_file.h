// Camera files: the user's "Cams.cam" in the save folder and the track's own camera file
// beside its scene file. CameraManager::LoadCameraFile reads either.
#pragma once

#include <cstddef>

inline constexpr char kUserCameraFileName[] = "Cams.cam";

// "Cams.cam" in Config's save folder. False when there is no save folder or the name does
// not fit `size` bytes.
bool GetUserCameraFilePath(char* out, size_t size);

// The camera file of a scene file: its folder (with the last separator), its base name and
// ".CAM" when that file exists; otherwise the folder above the scene's folder, a
// backslash, that folder's own name and ".cam", not checked. False when the scene's folder
// has no folder above it or the name does not fit `size` bytes.
bool GetCameraFilePath(const char* sceneFile, char* out, size_t size);
// The same for the current scene file of the player profile.
bool GetCameraFilePath(char* out, size_t size);
