// DynMan, least form: every call the lifecycle makes, with no work yet.
#include "vehicles/dynman.h"

DynMan& GetDynMan() {
  static DynMan manager;
  return manager;
}

void DynMan::Enter() {}
void DynMan::Setup() {}
void DynMan::Init() {}
void DynMan::Restart() {}
void DynMan::Update() {}
void DynMan::Post() {}
void DynMan::Exit() {}
