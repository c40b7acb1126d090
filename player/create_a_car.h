// CreateACar: the paint shop, least form: the lettering text painted on the player's car
// (its number), which a new career takes as the car number. The paint shop with its skins,
// styles and decals takes this place.
#pragma once

class CreateACar {
 public:
  // The current skin's lettering text, or null when it has none.
  const char* GetLetteringText() const;
  // Sets the lettering text; null: none.
  void SetLetteringText(const char* text);

 private:
  bool hasLettering_ = false;
  char lettering_[64] = {};
};

CreateACar& GetCreateACar();
