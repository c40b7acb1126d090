// AIDatabase, least form: the pit table and the track values.
#include "ai/ai_db.h"

namespace {
// The grid holds the race cars.
constexpr int kGridSpots = 10;
}  // namespace

AIDatabase& GetAIDatabase() {
  static AIDatabase manager;
  return manager;
}

AIDatabase::AIDatabase() { ResetSpots(); }

TrackSpot AIDatabase::SpotAt(int i) {
  TrackSpot spot;
  spot.position = Vec3f(kDefaultSpotSpacing * static_cast<float>(i), 0.0f, 0.0f);
  return spot;
}

void AIDatabase::ResetSpots() {
  grid_.clear();
  pits_.clear();
  garages_.clear();
  for (int i = 0; i < kGridSpots; ++i) grid_.push_back(SpotAt(i));
  for (int i = 0; i < kPitSpots; ++i) {
    pits_.push_back(SpotAt(i));
    garages_.push_back(SpotAt(i));
  }
}

void AIDatabase::SetSpots(const std::vector<TrackSpot>& grid, const std::vector<TrackSpot>& pits,
                          const std::vector<TrackSpot>& garages) {
  ResetSpots();
  if (grid.size() > grid_.size()) grid_.resize(grid.size());
  for (size_t i = 0; i < grid.size(); ++i) grid_[i] = grid[i];
  for (size_t i = 0; i < pits.size() && i < pits_.size(); ++i) pits_[i] = pits[i];
  for (size_t i = 0; i < garages.size() && i < garages_.size(); ++i) garages_[i] = garages[i];
}

TrackSpot AIDatabase::GetGridSpot(int startingPlace) const {
  const int i = startingPlace - 1;
  if (i < 0 || i >= static_cast<int>(grid_.size())) return grid_[0];
  return grid_[static_cast<size_t>(i)];
}

TrackSpot AIDatabase::GetPitSpot(int index) const {
  if (index < 0 || index >= kPitSpots) return pits_[0];
  return pits_[static_cast<size_t>(index)];
}

TrackSpot AIDatabase::GetGarageSpot(int index) const {
  if (index < 0 || index >= kPitSpots) return garages_[0];
  return garages_[static_cast<size_t>(index)];
}

void AIDatabase::Init() { pathTotal_ = 0.0f; }
void AIDatabase::Restart() {}
void AIDatabase::Update() {}
void AIDatabase::Post() {}

void AIDatabase::ComputeSpeedProfile(Vehicle& /*vehicle*/) {
  ++speedProfiles_;
  pathTotal_ = lapLength_ > 0.0f ? lapLength_ : 1.0f;
}
