// Render: draws the race through the track scene's views each unpaused frame.
// Least form: the engine draws every loaded scene, the track scene first (render lists
// collected and active views drawn in each scene's view order); gamma presets, fades and
// car detail come with the presentation subsystem.
#pragma once

class Render {
 public:
  void Init();
  void Restart();
  // Draws the loaded scenes while there is a track scene and a device to draw it on.
  void Update();
  void Post();
};

Render& GetRender();
