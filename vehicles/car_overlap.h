// Overlap of two cars' bodies: each body is an oriented box, tested by separating axes across
// the plane the two cars stand on (docs/contacts.md, "Cars inside each other").
#pragma once

#include "engine/math/math_types.h"

// A car's collision box in the world.
struct CarBodyBox {
  Vec3f centre;   // world
  Vec3f axes[3];  // the body's x, y (up) and z axes in world coordinates, unit
  Vec3f half;     // half the box's size along each body axis
};

// How deep one box lies in another.
struct CarBodyOverlap {
  Vec3f normal;        // unit, across the cars' common ground plane, from the other box towards this one
  float depth = 0.0f;  // how far this box must move along the normal to leave the other
};

// The box of body-coordinate corners `low`..`high` for a car at `position` turned by
// `orientation` (body to world).
CarBodyBox MakeCarBodyBox(const Vec3f& low, const Vec3f& high, const Vec3f& position, const Mat3f& orientation);

// Whether `self` lies inside `other`. The boxes are tested along the cars' common up axis
// (a box wholly above the other is no overlap) and along each car's lateral and lengthwise
// axes laid into the plane across it; the overlap's normal is the lateral or lengthwise axis
// along which the boxes reach least into each other, so the push never lifts a car. Boxes
// whose centres coincide along that axis are told apart by `selfFirst`: the first car is
// pushed along the axis, the other against it, whichever of the two asks.
bool FindCarBodyOverlap(const CarBodyBox& self, const CarBodyBox& other, bool selfFirst, CarBodyOverlap* overlap);
