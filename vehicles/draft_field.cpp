// The draft field: DynMan's table and its evaluation for the field, eight times a second.
#include "vehicles/draft_field.h"

#include <cmath>

#include "vehicles/dynman.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicle_slot.h"

namespace {
constexpr float kHalfTurn = 3.1415927f;
constexpr float kTurn = 6.2831855f;
// Keeps the centre of the path circle finite when a car runs straight, so straight and turning
// cars share the same angle arithmetic.
constexpr float kLargestRadius = 1e6f;
}  // namespace

void DraftTable::Build() {
  for (int r = 0; r < kRows; ++r) {
    const float a = 1.0f + static_cast<float>(r) * 0.06666667f;  // half-width of the cone
    // Strength peaks at row 16, where d is 0 and k is 0.195. Ahead it falls by 1/16 a row,
    // reaching 0 at row 0; behind, by only 1/112, so d is still about 0.98 at row 126.
    const float d = r < kLevelRow ? static_cast<float>(kLevelRow - r) * 0.0625f : static_cast<float>(r - kLevelRow) * 0.008928572f;
    const float k = (1.0f - d) * (1.0f - d) * 0.195f;
    for (int c = 0; c < kColumns; ++c) {
      const float col = static_cast<float>(c);
      float value;
      if (r == kRows - 1 || c == kColumns - 1) {
        value = 0.0f;
      } else if (col < a) {
        value = (1.0f - col / a) * k;
      } else if (col >= a + 5.0f) {
        value = 0.0f;
      } else {
        const float m = std::fmin((3.0f / a) * k, k);
        // A triangle that is 0 at a, where the cone also ends, -m at a + 2.5 and 0 again at a + 5.
        // Beyond row 30 a exceeds 3 and the band weakens: at row 60 a is 5 and m is 0.6 k.
        value = col >= a + 2.5f ? ((a + 5.0f) - col) * m * -0.4f : (col - a) * m * -0.4f;
      }
      cells[r][c] = value;
    }
  }
}

// The casts round down only for non-negative input, and row r + 1 and column c + 1 are read too,
// so the caller must check the ranges first.
float DraftTable::Sample(float u, float w) const {
  const int r = static_cast<int>(u), c = static_cast<int>(w);
  const float fu = u - static_cast<float>(r), fw = w - static_cast<float>(c);
  const float top = cells[r][c] + (cells[r][c + 1] - cells[r][c]) * fw;
  const float bottom = cells[r + 1][c] + (cells[r + 1][c + 1] - cells[r + 1][c]) * fw;
  return top + (bottom - top) * fu;
}

void DynMan::BuildDraftTable() { draftTable_.Build(); }

// The first pass records each car's path circle and reach; the second sums, for each car, what the
// others' circles give at its position.
void DynMan::UpdateDraft() {
  struct Source {
    Vec3f p;
    float radiusSq = 0.0f, lateralScale = 0.0f, longitudinalScale = 0.0f;
    float pathRadius = 0.0f, cx = 0.0f, cz = 0.0f, signedSpeed = 0.0f, angle = 0.0f;
  };
  Source cars[kListSize];
  const int count = count_;
  for (int i = 0; i < count; ++i) {
    const Vehicle& car = list_[i]->GetVehicle();
    Source& s = cars[i];
    s = Source();
    s.p = car.GetPosition();
    const Vec3f& vel = car.GetVelocity();
    const float v = std::sqrt(vel.x * vel.x + vel.z * vel.z);
    const float lateralReach = 0.825f * std::sqrt(v), longitudinalReach = 1.39f * v;
    s.radiusSq = lateralReach * lateralReach + longitudinalReach * longitudinalReach;
    // A standing car keeps radiusSq 0, which the distance test below always rejects, and the
    // division by v is avoided.
    if (v == 0.0f) continue;
    s.lateralScale = lateralReach != 0.0f ? 16.0f / lateralReach : 0.0f;
    s.longitudinalScale = longitudinalReach != 0.0f ? 128.0f / longitudinalReach : 0.0f;
    const float ux = vel.x / v, uz = vel.z / v;
    const Vec3f& acc = car.GetAcceleration();
    // Acceleration across the direction of travel, quartered, which makes the radius four times v
    // * v / a: at speed 20 and sideways acceleration 8 it is 200, not 50.
    const float turn = (uz * acc.x - ux * acc.z) * 0.25f;
    float radius = kLargestRadius;
    if (turn != 0.0f) radius = std::fmin(v * v / std::fabs(turn), kLargestRadius);
    s.pathRadius = radius;
    s.signedSpeed = v;
    if (turn >= 0.0f) {
      s.cx = s.p.x + uz * radius;
      s.cz = s.p.z - ux * radius;
    } else {
      s.cx = s.p.x - uz * radius;
      s.cz = s.p.z + ux * radius;
      s.signedSpeed = -v;
    }
    s.angle = std::atan2(s.p.x - s.cx, s.p.z - s.cz);
  }
  for (int i = 0; i < count; ++i) {
    const Vec3f& p = cars[i].p;
    float sx = 0.0f, sz = 0.0f, sa = 0.0f, sq = 0.0f;
    for (int j = 0; j < count; ++j) {
      if (j == i) continue;
      const Source& s = cars[j];
      if (DistanceSquared(p, s.p) >= s.radiusSq) continue;
      const float g = std::atan2(p.x - s.cx, p.z - s.cz);
      // Positive when p is behind the source, whichever way it turns.
      float difference = s.signedSpeed > 0.0f ? s.angle - g : g - s.angle;
      // Angles 3.1 and -3.1 differ by 6.2, but the short way round is about -0.08.
      if (difference > kHalfTurn) difference -= kTurn;
      if (difference < -kHalfTurn) difference += kTurn;
      const float u = difference * s.pathRadius * s.longitudinalScale + static_cast<float>(DraftTable::kLevelRow);
      const float dx = p.x - s.cx, dz = p.z - s.cz;
      const float w = std::fabs(s.pathRadius - std::sqrt(dx * dx + dz * dz)) * s.lateralScale;
      // Keeps Sample inside the table.
      if (!(u >= 0.0f && u < static_cast<float>(DraftTable::kRows - 1) && w < static_cast<float>(DraftTable::kColumns - 1))) {
        continue;
      }
      const float q = draftTable_.Sample(u, w) * s.signedSpeed;
      // (cos g, -sin g) is the circle's tangent at p; the sign of signedSpeed turns it to the
      // source's direction of travel.
      sx += std::cos(g) * q;
      sz -= std::sin(g) * q;
      sa += std::fabs(q);
      sq += q * q;
    }
    if (sa > 0.0f) {
      // Overlapping drafts add like a root of squares: two aligned contributions of 3 give about
      // 4.24, not 6, while a single one is unchanged.
      const float scale = std::sqrt(sq) / sa;
      list_[i]->GetVehicle().SetDraftVelocity(Vec3f(sx * scale, 0.0f, sz * scale));
    }
  }
}
