// The paint shop's pictures: the colour field a click picks a colour from, the swatches of
// the picked colour and of the target's current one (the layer or the lettering a colour
// button chose), and the car's composite picture, plain or with the offer in view on its
// sponsor stamps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/toolkit/pictures.h"
#include "frontend/toolkit/screen_fill.h"

// The field: its description's picture, drawn from ColourFieldAt; a press picks the colour
// under the pointer.
class ColourFieldPicture : public Generic_Static_Picture {
 public:
  explicit ColourFieldPicture(int typeIndex) : typeIndex_(typeIndex) {}
  int OnMouseDown() override;
  // The colour at a point of the screen (virtual pixels) becomes the picked one.
  void PickAt(int x, int y);
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
};

// A rectangle of one colour: the picked colour, or the target's current colour.
class ColourSwatch : public Generic_Static_Picture {
 public:
  enum Kind : int { kPicked, kOriginal };
  ColourSwatch(int typeIndex, Kind kind) : typeIndex_(typeIndex), kind_(kind) {}
  void Draw(int* top, int* bottom, int* left, int* right) override;
  // The colour shown (0xFFRRGGBB).
  uint32_t Colour() const;
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  Kind kind_;
  std::unique_ptr<ScreenFill> fill_;
};

// The paint shop's composite picture stretched over the gizmo. The sponsor kind first puts
// the offer in view on the sponsor stamps whenever that offer changes.
class CarCompositePicture : public Generic_Static_Picture {
 public:
  enum Kind : int { kPaintShop, kSponsorPreview };
  CarCompositePicture(int typeIndex, Kind kind) : typeIndex_(typeIndex), kind_(kind) {}
  void Draw(int* top, int* bottom, int* left, int* right) override;
  void OnFrame() override;
  // The offer last put on the stamps ("" none).
  const std::string& PreviewedOffer() const { return previewed_; }
  int TypeIndex() const { return typeIndex_; }

 private:
  int typeIndex_;
  Kind kind_;
  std::string previewed_;
};

// The paint-shop picture of that type name, or null for other names.
Gizmo* CreatePaintShopPicture(const char* typeName, int typeIndex);
