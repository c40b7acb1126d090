// AIDatabase, least form: every call the lifecycle makes, with no work yet.
#include "ai/ai_db.h"

AIDatabase& GetAIDatabase() {
  static AIDatabase manager;
  return manager;
}

void AIDatabase::Init() {}
void AIDatabase::Restart() {}
void AIDatabase::Update() {}
void AIDatabase::Post() {}
