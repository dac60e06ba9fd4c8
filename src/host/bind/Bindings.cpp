#include "host/bind/Bindings.h"

#include "host/ui/WidgetFaces.h"

namespace velmor {

void BindExportedClasses(platform::lua::Registry& r) {
    BindEngineTypes(r);
    BindUITypes(r);
    BindInput(r);
    BindTween(r);
    BindControls(r);
    BindAudioTypes(r);
    BindSimulatedServices(r);
    // The global table.
    BindWidgetFaces(r); // each widget's face, from its face file beside it (host/ui)
    BindHttpDownloader(r);
    BindAdManager(r);
    BindLogWriter(r);
    BindCoreComponents(r); // View, Base, Manager
    // The Velmor table.
    BindUtil(r);
    BindAppConst(r);
    BindLuaHelper(r);
    BindByteBuffer(r);
    BindLuaBehaviour(r);
    BindGameManager(r);
    BindLuaManager(r);
    BindPanelManager(r);
    BindSoundManager(r);
    BindTimerManager(r);
    BindThreadManager(r);
    BindResourceManager(r);
    BindNetworkManager(r);
}

} // namespace velmor
