// Render: draws the race through the track scene's views each unpaused frame.
// Least form: the track scene is drawn by the engine (its render lists collected and its
// active views drawn in the scene's view order); gamma presets, fades and car detail come
// with the presentation subsystem.
#pragma once

class Render {
 public:
  void Init();
  void Restart();
  // Draws the session's track scene, when there is one and a device to draw it on.
  void Update();
  void Post();
};

Render& GetRender();
