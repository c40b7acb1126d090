// DynObjectManager: the trackside dynamic objects and the cars they collide with. Every
// whole-field tick it steps the registered cars that are physics-active or networked.
// Least form: no trackside objects; the registered cars are stepped by that rule, in
// registration order. The contacts and vehicle-state issues put the real manager here.
#pragma once

#include <cstdint>
#include <vector>

class Instance;
class VehicleSlot;

class DynObjectManager {
 public:
  void Build() {}
  void Restart() {}
  void Release() { cars_.clear(); }
  void RegisterCar(VehicleSlot* slot);
  void UnregisterCar(VehicleSlot* slot);
  void UpdateCarSphere(VehicleSlot* /*slot*/) {}
  // The drawn placement of the objects at the game clock; every registered car's drawing
  // update.
  void UpdateFrame(float gameClock);
  // Steps every registered car whose slot is physics-active or whose car is in mode 2.
  void Update(double t);

  const std::vector<VehicleSlot*>& GetCars() const { return cars_; }
  long GetFrameCount() const { return frames_; }
  // The trackside objects that race events may move; least form: a count and a note of
  // each applied event in the call log.
  int GetObjectCount() const { return objectCount_; }
  void SetObjectCount(int count) { objectCount_ = count < 0 ? 0 : count; }
  // A remote car's object event (class 1 types 1-6): the object's kind of motion, the
  // car that set it moving and its 26-byte state.
  void ApplyEvent(int kind, int slot, const uint8_t* state);
  // A car's loose parts become the manager's to fly (bound 1, when its graphics are built)
  // or stop being so (0, when released); a part put back on its car is no longer flown.
  // Least form: counted.
  void AttachVehicleParts(int /*slot*/, int bound) { ++(bound != 0 ? partBinds_ : partUnbinds_); }
  void ReleasePartObject(Instance* /*part*/) { ++partReleases_; }
  int GetPartBindCount() const { return partBinds_; }
  int GetPartUnbindCount() const { return partUnbinds_; }
  int GetPartReleaseCount() const { return partReleases_; }

 private:
  std::vector<VehicleSlot*> cars_;
  long frames_ = 0;
  int objectCount_ = 0;
  int partBinds_ = 0, partUnbinds_ = 0, partReleases_ = 0;
};

DynObjectManager& GetDynObjectManager();
