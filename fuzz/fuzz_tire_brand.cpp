// Fuzzes the tyre brand reader: the bytes are loaded as a ".tbc" file, plain and then
// gzip-compressed, every curve is evaluated over a spread of slips and peak slips, and the
// load curves and peak records are built from every wheel record.
#include <cmath>
#include <cstdint>
#include <string>

#include "dynamics/tire_manager.h"
#include "engine/util/data_file.h"
#include "fuzz/scratch_file.h"

namespace {

void Exercise(const TireBrand& brand) {
  static const double kSlips[] = {-1.0, 0.0, 1e-9, 0.01, 0.05, 0.1, 0.3, 1.0, 10.0, 1e300, HUGE_VAL, -HUGE_VAL, std::nan("")};
  for (const SlipCurve& c : brand.curves) {
    if (c.GetSegmentCount() != 0 && !(c.peakIndex > 0.0)) __builtin_trap();
    for (double peak : kSlips)
      for (double slip : kSlips) {
        const double v = c.Evaluate(peak, slip);
        if (c.GetSegmentCount() == 0 && v != 0.0) __builtin_trap();
      }
  }
  for (const TireCompound& compound : brand.compounds) {
    if (compound.softnessRating < TireCompound::kMinSoftnessRating ||
        compound.softnessRating > TireCompound::kMaxSoftnessRating)
      __builtin_trap();
    for (const TireWheelData& w : compound.wheels) {
      CubicCurve curve;
      curve.Fit(w.loadSensSlope, w.loadSensFloor, w.loadSensLoad);
      (void)curve.Evaluate(w.loadSensLoad * 0.5);
      TireLoadFactor lat, lon;
      lat.Set(w.latPeakLow, w.latPeakHigh, w.latPeakScale);
      lon.Set(w.longPeakLow, w.longPeakHigh, w.longPeakScale);
      (void)compound.GetSpringRate(w, 175.0);
      (void)brand.FindCurve(w.latCurve);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzing::WriteScratchFile("tire_brand", ".tbc", data, size);
  if (path.empty()) return 0;
  TireBrand brand;
  brand.Load(path.c_str());
  Exercise(brand);
  DataFile gz;
  if (gz.OpenWrite(path.c_str(), DataFile::kGzipBest, false, true)) {
    if (size != 0) gz.Write(data, size);
    gz.Close();
    brand.Load(path.c_str());
    Exercise(brand);
  }
  os::RemoveFile(path.c_str());
  return 0;
}
