/*
 * Sorts latencies into logarithmic buckets and estimates percentiles by counting through them. Add
 * and Merge keep the sample count equal to the sum of the buckets; Percentile relies on this and
 * FromJson checks it. The exact minimum, maximum and sum are kept beside the buckets, as a bucket
 * alone gives only a range.
 */
#include "LatencyHistogram.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace velmor::player {

namespace {
int BucketOf(double seconds) {
    // Written as a negation so that NaN also lands in bucket 0 and log10 sees only ratios above 1.
    // For 0.002 s the ratio is 2000, its log about 3.30, and the bucket 33.
    if (!(seconds > LatencyHistogram::kLowestSeconds)) return 0;
    const double at = std::log10(seconds / LatencyHistogram::kLowestSeconds) * LatencyHistogram::kBucketsPerDecade;
    return std::clamp(static_cast<int>(at), 0, LatencyHistogram::kBuckets - 1);
}
} // namespace

void LatencyHistogram::Add(double seconds) {
    // An unusable value still counts as a sample, of 0 seconds.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    ++m_Counts[static_cast<size_t>(BucketOf(seconds))];
    // The first sample sets both ends; compared with the initial 0, the minimum would stay 0.
    m_Min = m_Samples == 0 ? seconds : std::min(m_Min, seconds);
    m_Max = m_Samples == 0 ? seconds : std::max(m_Max, seconds);
    m_Sum += seconds;
    ++m_Samples;
}

void LatencyHistogram::Merge(const LatencyHistogram& other) {
    if (other.m_Samples == 0) return;
    for (size_t i = 0; i < m_Counts.size(); ++i) m_Counts[i] += other.m_Counts[i];
    m_Min = m_Samples == 0 ? other.m_Min : std::min(m_Min, other.m_Min);
    m_Max = m_Samples == 0 ? other.m_Max : std::max(m_Max, other.m_Max);
    m_Sum += other.m_Sum;
    m_Samples += other.m_Samples;
}

double LatencyHistogram::Percentile(double p) const {
    if (m_Samples == 0) return 0;
    auto rank = static_cast<uint64_t>(std::ceil(p / 100.0 * static_cast<double>(m_Samples)));
    // The 99th percentile of 250 samples is rank 248 (247.5 rounded up); p = 0 is raised to rank
    // 1.
    rank = std::clamp<uint64_t>(rank, 1, m_Samples);
    uint64_t seen = 0;
    for (int i = 0; i < kBuckets; ++i) {
        seen += m_Counts[static_cast<size_t>(i)];
        if (seen >= rank) {
            // Bucket 33 has its middle near 2.24 ms; if its lone sample was 2 ms, the clamp
            // returns 2 ms.
            const double middle = kLowestSeconds * std::pow(10.0, (i + 0.5) / kBucketsPerDecade);
            return std::clamp(middle, m_Min, m_Max);
        }
    }
    return m_Max;
}

nlohmann::json LatencyHistogram::ToJson() const {
    // Buckets as [index, count] pairs of the non-empty ones.
    nlohmann::json buckets = nlohmann::json::array();
    for (int i = 0; i < kBuckets; ++i)
        if (m_Counts[static_cast<size_t>(i)] > 0) buckets.push_back({i, m_Counts[static_cast<size_t>(i)]});
    return {{"buckets_per_decade", kBucketsPerDecade}, {"lowest_seconds", kLowestSeconds}, {"samples", m_Samples},
            {"min", m_Min}, {"max", m_Max}, {"sum", m_Sum}, {"buckets", buckets}};
}

LatencyHistogram LatencyHistogram::FromJson(const nlohmann::json& j) {
    // A bucket index means the same time range only under the same layout, so counts from another
    // one cannot be added.
    if (!j.is_object() || j.value("buckets_per_decade", 0) != kBucketsPerDecade || j.value("lowest_seconds", 0.0) != kLowestSeconds)
        throw std::runtime_error("the latency histogram has another bucket layout");
    LatencyHistogram h;
    if (!j.at("samples").is_number_unsigned()) throw std::runtime_error("the latency samples are not a count");
    h.m_Samples = j.at("samples").get<uint64_t>();
    h.m_Min = j.at("min").get<double>();
    h.m_Max = j.at("max").get<double>();
    h.m_Sum = j.at("sum").get<double>();
    uint64_t total = 0;
    for (const auto& b : j.at("buckets")) {
        // Read wide and checked: a narrower read would wrap 2^32 + 30 onto bucket 30.
        if (!b.at(0).is_number_integer() || !b.at(1).is_number_unsigned())
            throw std::runtime_error("a latency bucket is not a pair of whole numbers");
        const auto i = b.at(0).get<int64_t>();
        if (i < 0 || i >= kBuckets) throw std::runtime_error("a latency bucket is out of range");
        // An index listed twice adds up, and both entries count towards the total checked below.
        h.m_Counts[static_cast<size_t>(i)] += b.at(1).get<uint64_t>();
        total += b.at(1).get<uint64_t>();
    }
    if (total != h.m_Samples) throw std::runtime_error("the latency buckets do not add up to the samples");
    return h;
}

} // namespace velmor::player
