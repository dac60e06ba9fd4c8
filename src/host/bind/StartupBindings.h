#pragma once
// The scripts' faces of the start-up and HTTP classes. BindExportedClasses calls them at
// their places in the registration order: HttpDownloader in the global table (after
// UIEffectMask, before AdManager), GameManager in Velmor (after LuaBehaviour) and
// ThreadManager in Velmor (after TimerManager).
#include "platform/lua/Registry.h"

namespace velmor {

void BindHttpDownloader(platform::lua::Registry& r);
void BindGameManager(platform::lua::Registry& r);
void BindThreadManager(platform::lua::Registry& r);

} // namespace velmor
