// What the widgets' drawing tests on the OpenGL back end share: a layer drawn as the front
// end draws it, read back for a golden comparison.
#pragma once

#include <cstdint>

#include "engine/gfx/overlay/tests/gl_2d_fixture.h"
#include "frontend/toolkit/layer.h"

// Two frames of the layer over a plain background (the first binds the gizmos' pictures);
// the second as drawn.
inline golden::Frame DrawLayerFrames(Gl2DFixture& g, Layer& layer, uint32_t background = 0xFF101010) {
  for (int frame = 0; frame < 2; ++frame) {
    g.Clear(background);
    g.device.BeginScene(1);
    layer.Draw();
    g.device.EndScene(1);
  }
  return g.Frame();
}
