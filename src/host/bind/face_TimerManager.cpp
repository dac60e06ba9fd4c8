// The scripts' face of TimerManager: Velmor.TimerManager. Scripts cannot make timer
// entries (TimerInfo is not registered); the entry functions take what native code hands
// them, or nil, which changes nothing.
#include "host/core/Manager.h"
#include "host/resources/TimerManager.h"
#include "host/bind/Bindings.h"

namespace velmor {

namespace lua = platform::lua;

void BindTimerManager(lua::Registry& r) {
    using TM = TimerManager;
    using Entry = TM::Entry;
    r.Class<TM, Manager>("Velmor", "TimerManager")
        .Method("StartTimer", &TM::StartTimer)
        .Method("StopTimer", &TM::StopTimer)
        .Method("AddTimerEvent", [](TM& m, Entry info) { m.AddTimerEvent(info); })
        .Method("RemoveTimerEvent", [](TM& m, Entry info) { m.RemoveTimerEvent(info); })
        .Method("StopTimerEvent", [](TM& m, Entry info) { m.StopTimerEvent(info); })
        .Method("ResumeTimerEvent", [](TM& m, Entry info) { m.ResumeTimerEvent(info); })
        .Property("Interval", &TM::Interval, [](TM& m, float value) { m.SetInterval(value); });
}

} // namespace velmor
