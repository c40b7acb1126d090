// The garage's setting spin boxes: one per adjustable setting of the player's car setup,
// 55 of the whole car and 11 of each wheel. A box steps the setting's value index through
// the global setup, which clamps it (no wrap for garage settings), copies a wheel setting
// to the partner wheel in symmetric mode and formats the text the box shows; a setting the
// car does not let change is shown disabled.
#pragma once

#include "frontend/screens/option_spin_box.h"
#include "vehicles/vehicle_setup.h"

class GarageSettingSpinBox : public OptionSpinBox {
 public:
  // A car setting has number 0-54 (kind kCarKind, group kGeneralGroup); a wheel setting
  // number kWheelNumber, kind 0-10 and group = wheel 0-3.
  static constexpr int kWheelNumber = 55;
  static constexpr int kCarKind = 11;

  GarageSettingSpinBox(int typeIndex, int number, int kind, int wheel);

  // The changed flag cleared, the value shown.
  void BindValue() override;
  // One index up (direction 1) or down (any other); then shown. Nothing without a record.
  void ChangeValue(int direction) override;
  // The setup's text of the setting, disabled when the setup says it cannot change, the
  // text replaced only when it differs from the one shown.
  void Show() override;

  // The record edited in the global setup; null for numbers outside the tables.
  VehicleSetupValue* Record() const;
  int GetNumber() const { return number_; }
  int GetKind() const { return kind_; }
  int GetGroup() const { return group_; }
  bool IsWheelSetting() const { return number_ == kWheelNumber; }
  bool WasChanged() const { return changed_; }

 private:
  int number_;
  int kind_;
  int group_;
  bool changed_ = false;
};

// The box of an "APP_SpinBox_Garage_" setting name (any case), or null.
Gizmo* CreateGarageSettingSpinBox(const char* typeName, int typeIndex);
// The setting a name stands for: number, kind and wheel as the constructor takes them;
// false for names of no setting.
bool FindGarageSetting(const char* typeName, int* number, int* kind, int* wheel);
