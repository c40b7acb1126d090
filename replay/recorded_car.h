// What the recorder takes from a car, and the cars it records. The game hands the recorder
// DynMan's slots (session_cars.cpp); tests hand it synthetic cars.
#pragma once

#include <string>

#include "presentation/part_set.h"
#include "race/event_record.h"

class RecordedCar {
 public:
  virtual ~RecordedCar() = default;
  // 0-9 a race car, 10 the pace car.
  virtual int GetSlotId() const = 0;
  virtual bool IsPlayer() const = 0;
  // The car's full state at `time` (class 1, type 0, 52 bytes, the slot id as sub-index).
  virtual void CaptureSample(float time, EventRecord& out) const = 0;
  virtual std::string GetDriverName() const = 0;
  // The vehicle definition's path (the entry keeps its file name).
  virtual std::string GetVehicleFile() const = 0;
  // The file name of the car's paint scheme; false when it cannot be found.
  virtual bool GetGraphicsEntry(std::string* name) const = 0;
  // The car's custom appearance; null when it has none.
  virtual const PartSet* GetAppearance() const = 0;
};

class RecordedCars {
 public:
  static constexpr int kMaxCars = 11;
  virtual ~RecordedCars() = default;
  // The cars now in the session, in the dynamics manager's order (the cars in use, then the
  // pace car), into `out`; returns how many (at most 11).
  virtual int Gather(const RecordedCar* out[kMaxCars]) = 0;
};

// DynMan's cars as the recorder sees them.
RecordedCars& GetSessionCars();

// The text after the last "\" or "/" of a path.
std::string PathFileName(const std::string& path);
