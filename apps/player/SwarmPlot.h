#pragma once
// The picture people look at after a load test: request-replies a second (top) and latency
// over time, p50 and p99 of each key (bottom), drawn from a swarm's series as a PNG.
#include <string>

#include "LoadRecorder.h"
#include "platform/io/ImageCodec.h"

namespace velmor::player {

platform::Image DrawPlot(const TimeSeries& series);
// Throws std::runtime_error when the file cannot be written.
void WritePlot(const TimeSeries& series, const std::string& path);

} // namespace velmor::player
