// Commentary, least form: every call the lifecycle makes, with no work yet.
#include "audio/commentary.h"

Commentary& GetCommentary() {
  static Commentary manager;
  return manager;
}

void Commentary::Init() {}
void Commentary::Restart() {}
void Commentary::Update(int /*flag*/) {}
