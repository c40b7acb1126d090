// The demo driver's head physics file ("StockCar_Head.ini" beside the stock car's physics
// file): the head's mass and inertia, its limits and three springs that hold it at its rest
// point against gravity, and a damper. Shared by the generator and the tests that read it back.
#pragma once

#include <string>

namespace demo_head {

inline constexpr char kFile[] = "Vehicles/Stock/StockCar_Head.ini";
// The .veh key's value (the reader adds ".INI").
inline constexpr char kKeyValue[] = "StockCar_Head";
inline constexpr double kMass = 6.0;
inline constexpr double kInertia = 0.03;
inline constexpr double kPositionLimit = 0.03;  // m, either way
inline constexpr double kOrientationLimit = 5.0;  // degrees, either way
inline constexpr double kStiffness = 3000.0;
inline constexpr double kDamping = 60.0;
inline constexpr int kSprings = 3;  // holding the head
// Three springs whose anchors' centre is the rest point lie in one plane at rest and damp
// nothing across it: a fourth, free-damping spring without stiffness damps every direction.
inline constexpr double kFreeDamping = 60.0;
// The springs' anchors on the body, relative to the head's rest point: two beside it, a
// little ahead and above, and one behind and below, so their centre is the rest point and
// every spring's line has a vertical part (a spring damps along its line only); all raised
// by the sag the head's weight gives three springs.
inline constexpr double kSpread = 0.12;
inline constexpr double kAhead = -0.06;
inline constexpr double kAbove = 0.1;
inline constexpr double kBehind = 0.12;
inline constexpr double kBelow = -0.2;

// The raise of the anchors: the head's weight over the three springs.
double AnchorRaise();
std::string HeadText();

}  // namespace demo_head
