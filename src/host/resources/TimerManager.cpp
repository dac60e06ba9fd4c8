#include "host/resources/TimerManager.h"

#include <algorithm>

#include "host/core/AppConst.h"
#include "host/core/BaseManagers.h"

namespace velmor {

// The Base accessor that returns this manager (each accessor is defined beside its manager).
velmor::TimerManager* Base::TimerManager() { return Cached(m_TimerMgr, ManagerName::Timer); }

TimerManager::TimerManager() { DefineMethod(RunMethod, [this] { Run(); }); }

void TimerManager::OnStart() { StartTimer(AppConst::TimerInterval); }

void TimerManager::StartTimer(float value) {
    interval = value;
    InvokeRepeating(RunMethod, 0, interval);
}

bool TimerManager::FrameIdle() const {
    return std::all_of(objects.begin(), objects.end(), [](const Entry& e) { return e->delete_ || e->stop; });
}

void TimerManager::StopTimer() { CancelInvoke(RunMethod); }

TimerInfo* TimerManager::Find(const Entry& info) {
    if (!info) return nullptr;
    // Compares the shared pointers, so a different entry with the same label and target does not
    // match.
    return std::find(objects.begin(), objects.end(), info) != objects.end() ? info.get() : nullptr;
}

void TimerManager::AddTimerEvent(const Entry& info) {
    if (info && !Find(info)) objects.push_back(info);
}

void TimerManager::RemoveTimerEvent(const Entry& info) {
    if (TimerInfo* e = Find(info)) e->delete_ = true;
}

void TimerManager::StopTimerEvent(const Entry& info) {
    if (TimerInfo* e = Find(info)) e->stop = true;
}

void TimerManager::ResumeTimerEvent(const Entry& info) {
    if (TimerInfo* e = Find(info)) e->stop = false;
}

void TimerManager::Run() {
    if (objects.empty()) return;
    // By index against the current length: a TimerUpdate may add entries, which this pass
    // then reaches too. The entry is held while its target runs.
    for (size_t i = 0; i < objects.size(); ++i) {
        Entry e = objects[i];
        if (e->delete_ || e->stop) continue;
        auto* behaviour = dynamic_cast<ITimerBehaviour*>(e->target.Get());
        if (!behaviour) continue;
        behaviour->TimerUpdate();
        // Counted after the update, so a target reading its tick during its first TimerUpdate sees
        // 0.
        ++e->tick;
    }
    // Going backwards, an erase shifts only entries already checked, so none is skipped.
    for (size_t i = objects.size(); i-- > 0;)
        if (objects[i]->delete_) objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(i));
}

} // namespace velmor
