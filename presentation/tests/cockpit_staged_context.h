// A CockpitContext that finds, loads and draws through the running game's context but hands
// the instruments the car state and display values the test sets, and counts the texts and
// render-target passes. Golden images and harness runs use it to show the real drawing
// with a chosen car state, or to see what the game's frame drew.
#pragma once

#include <string>
#include <vector>

#include "presentation/cockpit_context.h"

namespace cockpit_test {

class StagedCockpitContext : public CockpitContext {
 public:
  // `stageCar`: the test's car state and values; false: the game's own.
  explicit StagedCockpitContext(bool stageCar = true) : stageCar_(stageCar) {}

  bool SceneLoaded() override { return game_.SceneLoaded(); }
  int FindSceneTexture(const char* name) override { return game_.FindSceneTexture(name); }
  int FindLight(const char* name) override { return game_.FindLight(name); }
  int LoadNeedle(const char* name) override { return game_.LoadNeedle(name); }
  bool LoadFont(const char* name) override { return game_.LoadFont(name); }
  int CreateRenderTarget(int face) override { return game_.CreateRenderTarget(face); }
  void TextureSize(int texture, int* width, int* height) override { game_.TextureSize(texture, width, height); }
  void ReleaseResources() override { game_.ReleaseResources(); }

  void CarState(CockpitCarState* out) override {
    if (stageCar_) {
      *out = car;
    } else {
      game_.CarState(out);
    }
  }
  void ViewedCarValues(DisplayCarValues* out) override {
    if (stageCar_) {
      *out = values;
    } else {
      game_.ViewedCarValues(out);
    }
  }
  std::string Translate(const char* key) override { return game_.Translate(key); }
  void SetLight(int light, bool on) override { game_.SetLight(light, on); }
  void SetInstanceFrame(int light, int frame) override {
    lcdFrames.push_back(frame);
    game_.SetInstanceFrame(light, frame);
  }

  bool BeginTarget(int texture) override {
    const bool begun = game_.BeginTarget(texture);
    if (begun) passes.push_back(texture);
    return begun;
  }
  void EndTarget() override { game_.EndTarget(); }
  void ClearTarget() override { game_.ClearTarget(); }
  void DrawPicture(int source, float x, float y, float width, float height) override {
    game_.DrawPicture(source, x, y, width, height);
  }
  void DrawNeedle(int source, const float corners[4][2]) override { game_.DrawNeedle(source, corners); }
  void DrawText(const char* font, const char* text, float x, float y, uint32_t colour, int align) override {
    texts.push_back({font, text, x, y});
    game_.DrawText(font, text, x, y, colour, align);
  }

  struct Text {
    std::string font, text;
    float x, y;
  };
  void ClearFrame() {
    passes.clear();
    texts.clear();
  }
  // The text drawn in `font` at (x, y), "" when none.
  std::string TextAt(const char* font, float x, float y) const {
    for (const Text& t : texts) {
      if (t.font == font && t.x == x && t.y == y) return t.text;
    }
    return "";
  }

  CockpitCarState car;
  DisplayCarValues values;
  std::vector<int> passes;     // the targets drawn into, in order
  std::vector<Text> texts;     // every text drawn
  std::vector<int> lcdFrames;  // the LCD faces shown

 private:
  CockpitContext& game_ = GameCockpitContext();
  bool stageCar_;
};

}  // namespace cockpit_test
