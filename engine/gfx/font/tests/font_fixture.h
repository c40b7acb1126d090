// Fonts on the recording device: a 32-bit (or 16-bit) 640x480 device with textures
// attached, the engine core with a private search folder, and bitmap-font pictures put
// into it.
#pragma once

#include <string>
#include <vector>

#include "engine/core/engine_core.h"
#include "engine/gfx/font/font.h"
#include "engine/gfx/texture/tests/texture_fixture.h"
#include "engine/gfx/view/view.h"
#include "tools/lib/bitmap_font_writer.h"

struct FontFixture : TextureFixture {
  explicit FontFixture(std::vector<gpu::RecordingAdapter> adapters = {}) : TextureFixture(std::move(adapters)) {
    View::SetScreenSize(640, 480);
  }
  ~FontFixture() { EngineCore::ReleaseAllFonts(); }

  GraphicsDevice& Graphics() { return gfx.device; }

  // A bitmap-font picture written as a 24-bit BMP into the search folder.
  void PutBitmapFont(const std::string& name, const BitmapFontSheet& sheet = {}) {
    Put(name, WriteBmp(PaintBitmapFont(sheet), 24));
  }

  // Draw calls the device received (their texts, e.g. "DrawPrimitive(4, 0, 256)").
  std::vector<std::string> Draws() { return gfx.Log().TextsOf(gpu::Op::kDrawPrimitive); }
};
