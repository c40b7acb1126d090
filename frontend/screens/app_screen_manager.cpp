#include "frontend/screens/app_screen_manager.h"

#include "frontend/screens/app_gizmo_factory.h"
#include "shell/config.h"

AppScreenManager::AppScreenManager() {
  // The options folder is read when the manager is made: the front end is made anew for
  // every start, after the configuration is settled.
  const std::string folder = GetConfig().GetOptionsDir();
  layoutFile_ = folder + kLayoutFile;
  dictionaryFile_ = folder + kDictionaryFile;
  archiveFile_ = folder + kArchiveFile;
}

void AppScreenManager::SetName(const char* name) {
  name_ = std::string(name != nullptr ? name : "").substr(0, kMaxName);
}

Gizmo* AppScreenManager::CreateGizmo(const char* typeName) { return AppGizmoFactory::CreateGizmo(typeName); }

Gizmo* AppScreenManager::GetUniqueGizmo(int /*index*/) { return nullptr; }

void AppScreenManager::OnKeys(int /*count*/, const uint16_t* /*codes*/, uint32_t /*previousButtons*/) {}

void AppScreenManager::SetUpInput() {}
