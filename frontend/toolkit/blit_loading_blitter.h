// The loading screen's blitter once the front end's blit buffers exist: pictures and movie
// frames are held as the device blitter holds them and drawn through Blit::DrawQuad.
#pragma once

#include "shell/loading_screen.h"

class BlitLoadingBlitter : public DeviceLoadingBlitter {
 public:
  bool BeginFrame() override;
  void Draw(int id, int x, int y, int width, int height) override;
  void EndFrame() override;
};

// The one instance VidMan draws with.
BlitLoadingBlitter& GetBlitLoadingBlitter();
