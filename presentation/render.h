// Render: draws the race through the active views each frame.
// Least form: the lifecycle calls with no work yet; the presentation subsystem puts the real
// drawing here.
#pragma once

class Render {
 public:
  void Init();
  void Restart();
  void Update();
  void Post();
};

Render& GetRender();
