/*
 * Records request latencies and bot failures by wall-clock second, and merges or serialises the
 * resulting series. A pair goes both into the run's totals for its key and into the current second
 * of the recorder's own series. Flush moves that series into the shared one under its mutex. The
 * destructor flushes too, so the SharedSeries must outlive its recorders.
 */
#include "LoadRecorder.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace velmor::player {

double UnixNow() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// Finds or creates the point of a second, filling gaps with empty points. The reference holds only
// until the next call that grows the series, as the vector may move.
SecondPoint& TimeSeries::At(int64_t unixSecond) {
    if (m_Points.empty()) m_Start = unixSecond;
    if (unixSecond < m_Start) {
        // A second before the first (another shard began earlier): shift the points.
        m_Points.insert(m_Points.begin(), static_cast<size_t>(m_Start - unixSecond), SecondPoint{});
        // With a start of 100, asking for 97 inserts three empty points in front, so old second
        // 100 moves to index 3.
        m_Start = unixSecond;
    }
    const auto at = static_cast<size_t>(unixSecond - m_Start);
    if (at >= m_Points.size()) m_Points.resize(at + 1);
    return m_Points[at];
}

void TimeSeries::Merge(const TimeSeries& other) {
    for (size_t i = 0; i < other.m_Points.size(); ++i) {
        const SecondPoint& from = other.m_Points[i];
        // Skipping empty points keeps them from stretching the target series.
        if (from.pairs == 0 && from.errors == 0) continue;
        SecondPoint& to = At(other.m_Start + static_cast<int64_t>(i));
        to.pairs += from.pairs;
        to.errors += from.errors;
        for (const auto& [key, h] : from.keys) to.keys[key].Merge(h);
    }
}

nlohmann::json TimeSeries::ToJson() const {
    nlohmann::json seconds = nlohmann::json::array();
    for (size_t i = 0; i < m_Points.size(); ++i) {
        const SecondPoint& p = m_Points[i];
        if (p.pairs == 0 && p.errors == 0) continue;
        nlohmann::json keys = nlohmann::json::object();
        for (const auto& [key, h] : p.keys)
            keys[key] = {{"count", h.Samples()}, {"p50", h.Percentile(50)}, {"p99", h.Percentile(99)}, {"histogram", h.ToJson()}};
        seconds.push_back({{"t", i}, {"pairs", p.pairs}, {"errors", p.errors}, {"keys", keys}});
    }
    return {{"start_unix", m_Start}, {"seconds", seconds}};
}

TimeSeries TimeSeries::FromJson(const nlohmann::json& j) {
    TimeSeries s;
    const auto start = j.at("start_unix").get<int64_t>();
    for (const auto& p : j.at("seconds")) {
        const auto t = p.at("t").get<int64_t>();
        // Checked before At, which would otherwise allocate a point for every second up to t.
        if (t < 0 || t >= kMaxSeconds) throw std::runtime_error("a second of the series is out of range");
        SecondPoint& point = s.At(start + t);
        point.pairs += p.at("pairs").get<uint64_t>();
        point.errors += p.at("errors").get<uint64_t>();
        uint64_t keyed = 0;
        for (const auto& [key, k] : p.at("keys").items()) {
            // The percentiles shown are recomputed from the histogram.
            LatencyHistogram h = LatencyHistogram::FromJson(k.at("histogram"));
            keyed += h.Samples();
            point.keys[key].Merge(h);
        }
        // Compares this entry alone, not the point, which may already hold an earlier entry with
        // the same t.
        if (keyed != p.at("pairs").get<uint64_t>()) throw std::runtime_error("a second's pairs do not add up");
    }
    return s;
}

SecondPoint& LoadRecorder::Now() {
    // A series starting at 100 is kept during 101; at 102 both seconds are handed on and At starts
    // afresh.
    const auto second = static_cast<int64_t>(std::floor(UnixNow()));
    // Seconds two behind are finished: hand them on (once a second, so the lock is cold).
    if (!m_Recent.Empty() && second - m_Recent.Start() >= 2) Flush();
    return m_Recent.At(second);
}

void LoadRecorder::Pair(const std::string& key, double seconds) {
    m_Keys[key].latency.Add(seconds);
    SecondPoint& p = Now();
    ++p.pairs;
    p.keys[key].Add(seconds);
}

// Goes into the key's totals only, since a pair that never ended belongs to no second.
void LoadRecorder::Unended(const std::string& key, uint64_t count) { m_Keys[key].unended += count; }

void LoadRecorder::Error() { ++Now().errors; }

void LoadRecorder::Flush() {
    if (m_Recent.Empty()) return;
    {
        std::lock_guard lock(m_Shared.mutex);
        m_Shared.series.Merge(m_Recent);
    }
    // Without this reset the next flush would add the same seconds again.
    m_Recent = TimeSeries{};
}

} // namespace velmor::player
