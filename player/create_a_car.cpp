// The paint shop, least form.
#include "player/create_a_car.h"

#include "player/career_messages.h"

const char* CreateACar::GetLetteringText() const { return hasLettering_ ? lettering_ : nullptr; }

void CreateACar::SetLetteringText(const char* text) {
  hasLettering_ = text != nullptr;
  CopyCareerText(lettering_, sizeof lettering_, text);
}

CreateACar& GetCreateACar() {
  static CreateACar paintShop;
  return paintShop;
}
