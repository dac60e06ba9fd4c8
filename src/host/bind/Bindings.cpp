#include "host/bind/Bindings.h"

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
    BindAnimEvents(r);
    BindWrapScroll(r);
    BindProgressBar(r);
    BindLuaEventTriggerListener(r);
    BindScrollPage(r);
    BindMaskStencil(r);
    BindToggleSilder(r);
    BindMaskImage(r);
    BindUIEffectBatch(r);
    BindUIEffectMask(r);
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
