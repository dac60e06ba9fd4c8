#pragma once
// What a swarm measures while it runs: latency per Bot.Begin key (a histogram and the pairs
// begun and never ended), and a series of one point a wall-clock second (request-replies,
// failed bots, latency per key). A worker thread records into its own LoadRecorder without
// locks; the recorder hands each finished second to the swarm's shared series, so memory
// grows by one point a second, never by a sample.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "LatencyHistogram.h"

namespace velmor::player {

struct KeyLatency {
    LatencyHistogram latency;
    uint64_t unended = 0; // begun and never ended

    void Merge(const KeyLatency& other) {
        latency.Merge(other.latency);
        unended += other.unended;
    }
};
using KeyLatencies = std::map<std::string, KeyLatency>;

// One wall-clock second of a run.
struct SecondPoint {
    uint64_t pairs = 0;  // request-replies ended in this second
    uint64_t errors = 0; // bots that failed in this second
    std::map<std::string, LatencyHistogram> keys;
};

// Points one a second from the unix second `start`; series of shards that ran together add
// up second by second.
class TimeSeries {
public:
    // The longest series a report may hold (31 days): a point beyond it is refused.
    static constexpr int64_t kMaxSeconds = 31 * 24 * 3600;

    SecondPoint& At(int64_t unixSecond);
    void Merge(const TimeSeries& other);
    bool Empty() const { return m_Points.empty(); }
    int64_t Start() const { return m_Start; }
    const std::vector<SecondPoint>& Points() const { return m_Points; }

    // {"start_unix": S, "seconds": [{"t": 0, "pairs": .., "errors": .., "keys": {"login":
    // {"count": .., "p50": .., "p99": .., "buckets": [..]}}}, ...]}; seconds without a pair or an
    // error are left out.
    nlohmann::json ToJson() const;
    // Throws std::runtime_error when the object is not a series.
    static TimeSeries FromJson(const nlohmann::json& j);

private:
    int64_t m_Start = 0;
    std::vector<SecondPoint> m_Points;
};

// A series several recorders hand their seconds to.
struct SharedSeries {
    std::mutex mutex;
    TimeSeries series;
};

// The unix time now, in seconds.
double UnixNow();

class LoadRecorder {
public:
    explicit LoadRecorder(SharedSeries& shared) : m_Shared(shared) {}
    ~LoadRecorder() { Flush(); }
    LoadRecorder(const LoadRecorder&) = delete;
    LoadRecorder& operator=(const LoadRecorder&) = delete;

    // A request-reply pair of `seconds` that ended now.
    void Pair(const std::string& key, double seconds);
    void Unended(const std::string& key, uint64_t count);
    // A bot failed now.
    void Error();
    // Hands every second recorded so far to the shared series.
    void Flush();

    const KeyLatencies& Keys() const { return m_Keys; }

private:
    SecondPoint& Now();

    SharedSeries& m_Shared;
    KeyLatencies m_Keys;
    TimeSeries m_Recent; // seconds not yet handed on
};

} // namespace velmor::player
