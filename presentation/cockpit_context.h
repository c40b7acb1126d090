// CockpitContext: what the cockpit instruments find in the track scene (the cockpit
// model's gauge, read-out and LCD textures and its light instances), load (the needle
// picture and the bitmap fonts), read of the viewed car, and how they draw into a texture.
// Textures, lights and render targets are named by the context's own ids (-1: none). The
// running game's context is presentation/cockpit_game_context.cpp; tests give a recording one.
#pragma once

#include <cstdint>
#include <string>

#include "presentation/cockpit_gauge.h"
#include "presentation/display_values.h"

// What the read-out, the lights and the gauges read of the viewed car each frame.
struct CockpitCarState {
  bool present = false;
  bool networked = false;       // update mode 2
  bool replayPlayback = false;  // a replay is being played back
  GaugeReadings gauges;
  float rpm = 0.0f, revLimit = 0.0f;
  float speed = 0.0f;  // m/s
  bool kph = false;    // "Speed Units" 1
  bool limiterOn = false;
  int pitState = 0;
  float fuel = 0.0f;
  float fuelFactor = 1.0f;  // the car's second fuel factor
  float fuelMult = 1.0f;    // the game mode's "Fuel Mult"
  bool penaltyPending = false;
  bool cautionOut = false;
  bool blueFlag = false;
  double clock = 0.0;  // the session clock
};

class CockpitContext {
 public:
  virtual ~CockpitContext() = default;

  // ---------------------------------------------------------------- Load
  virtual bool SceneLoaded() = 0;
  virtual int FindSceneTexture(const char* name) = 0;
  virtual int FindLight(const char* name) = 0;
  // The needle picture from the viewed car's graphics archive, else from "ingame.mas".
  virtual int LoadNeedle(const char* name) = 0;
  // A bitmap font "<name>.BMP" from "CMAPS.MAS" of the data folder: true when loaded.
  virtual bool LoadFont(const char* name) = 0;
  // The render target an LCD face is drawn into: its id, or -1 when it cannot be made.
  virtual int CreateRenderTarget(int face) = 0;
  // A texture's size in its picture's own pixels (the size its file has, before the
  // texture detail halved it on load); every drawing into a target is given in these.
  virtual void TextureSize(int texture, int* width, int* height) = 0;
  // Frees what the loads made: render targets, fonts, needle pictures and the pictures kept.
  virtual void ReleaseResources() = 0;

  // ---------------------------------------------------------------- the frame
  virtual void CarState(CockpitCarState* out) = 0;
  virtual void ViewedCarValues(DisplayCarValues* out) = 0;
  virtual std::string Translate(const char* key) = 0;
  virtual void SetLight(int light, bool on) = 0;
  // Shows frame `frame` of the instance's texture (the LCD's faces).
  virtual void SetInstanceFrame(int light, int frame) = 0;

  // ---------------------------------------------------------------- drawing into a texture
  // One render-target pass: false when the target cannot be drawn into.
  virtual bool BeginTarget(int texture) = 0;
  virtual void EndTarget() = 0;
  virtual void ClearTarget() = 0;
  // A texture's picture as the cockpit model loaded it, over a rectangle of the target.
  virtual void DrawPicture(int source, float x, float y, float width, float height) = 0;
  virtual void DrawNeedle(int source, const float corners[4][2]) = 0;
  // align 0 left, 1 right.
  virtual void DrawText(const char* font, const char* text, float x, float y, uint32_t colour, int align) = 0;
};

CockpitContext& GameCockpitContext();
// The engine temperatures and pressures of the full model (the car driven on this machine)
// into the gauge readings; the cockpit and the driving HUD read the same values.
void FullModelGaugeReadings(GaugeReadings* out);
// A car's engine speed (rad/s) and gear: the full model's for the car it drives (control
// mode 0), whose own record does not follow them, else the car's record.
class Vehicle;
void CarEngineAndGear(const Vehicle& car, float* engineSpeed, int* gear);
