#pragma once
// What the inspector's page shows of each bot of a swarm while it runs: its state and
// figures, written by the bot's worker thread after each frame and read by the inspector's.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace velmor::player {

struct BotFigures {
    enum State { Starting, Running, Passed, Failed };
    std::atomic<int> state{Starting};
    std::atomic<int64_t> frames{0}, sent{0}, received{0}, pairs{0};

    void End(bool passed, const std::string& why) {
        std::lock_guard lock(m_Mutex);
        m_Reason = why;
        state = passed ? Passed : Failed;
    }
    // {"tag", "state", "frames", "sent", "received", "latency pairs"[, "reason"]}.
    nlohmann::json Json(const std::string& tag) const {
        static const char* const names[] = {"starting", "running", "passed", "failed"};
        nlohmann::json j = {{"tag", tag},           {"state", names[state.load()]}, {"frames", frames.load()},
                            {"sent", sent.load()}, {"received", received.load()}, {"latency pairs", pairs.load()}};
        std::lock_guard lock(m_Mutex);
        if (!m_Reason.empty()) j["reason"] = m_Reason;
        return j;
    }

private:
    mutable std::mutex m_Mutex;
    std::string m_Reason;
};

} // namespace velmor::player
