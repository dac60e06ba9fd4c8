#pragma once
// Latency samples in fixed log-scale buckets: ten a decade from 1 us to 1000 s, the same in
// every report, so histograms of many shards add up bucket by bucket and percentiles of the
// whole swarm come from the sum (never from averaged percentiles).
#include <array>
#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace velmor::player {

class LatencyHistogram {
public:
    static constexpr int kBucketsPerDecade = 10;
    static constexpr double kLowestSeconds = 1e-6;
    static constexpr int kBuckets = 9 * kBucketsPerDecade; // 1 us .. 1000 s; outside: the end buckets

    void Add(double seconds);
    void Merge(const LatencyHistogram& other);

    uint64_t Samples() const { return m_Samples; }
    double Max() const { return m_Max; }
    double Mean() const { return m_Samples ? m_Sum / static_cast<double>(m_Samples) : 0; }
    // The p-th percentile (nearest rank), as its bucket's geometric middle kept within the
    // smallest and largest sample: at most half a bucket (12%) off.
    double Percentile(double p) const;

    nlohmann::json ToJson() const;
    // Throws std::runtime_error when the object is not a histogram of this layout.
    static LatencyHistogram FromJson(const nlohmann::json& j);

private:
    std::array<uint64_t, kBuckets> m_Counts{};
    uint64_t m_Samples = 0;
    double m_Min = 0, m_Max = 0, m_Sum = 0;
};

} // namespace velmor::player
