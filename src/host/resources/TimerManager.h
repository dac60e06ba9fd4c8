#pragma once
// The timer manager, registered as "TimeManager": the engine calls its method "Run" by name
// every `interval` seconds (first at once, from StartTimer), and each run advances the
// timer entries in the order added. At start it runs StartTimer(AppConst::TimerInterval).
//
// A run has two passes: first every entry that is neither paused nor marked is advanced
// (entries added, paused or marked by a TimerUpdate during the pass count from that moment
// on, as the pass reaches them); then the marked entries leave the list, last first.
// Main thread only.
#include <memory>
#include <vector>

#include "host/core/Manager.h"
#include "host/resources/TimerInfo.h"

namespace velmor {

class TimerManager : public Manager {
public:
    using Entry = std::shared_ptr<TimerInfo>;
    static constexpr const char* RunMethod = "Run";

    TimerManager();
    const char* KindName() const override { return "TimerManager"; }

    // Storing only: the running repetition keeps its period until StartTimer.
    float Interval() const { return interval; }
    void SetInterval(float value) { interval = value; }

    void StartTimer(float value);
    void StopTimer();
    // Appends `info` unless the list holds it (the same entry).
    void AddTimerEvent(const Entry& info);
    // Each changes an entry that the list holds; any other changes nothing.
    void RemoveTimerEvent(const Entry& info); // marks it for removal
    void StopTimerEvent(const Entry& info);   // pauses it
    void ResumeTimerEvent(const Entry& info); // clears the pause

    const std::vector<Entry>& Objects() const { return objects; }

protected:
    void OnStart() override;
    // No entry to advance: the repeating run would do nothing.
    bool FrameIdle() const override;

private:
    void Run();
    TimerInfo* Find(const Entry& info);

    float interval = 0;
    std::vector<Entry> objects;
};

} // namespace velmor
