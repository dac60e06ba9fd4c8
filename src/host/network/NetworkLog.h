#pragma once
// The socket layer's one way to the log. Error lines go to Util::LogError once the application
// core provides it; until then they go to the sink installed here (tests install one to read
// the lines back). Any thread may log.
#include <functional>
#include <string>

namespace velmor::network_log {

using Sink = std::function<void(const std::string& line)>;

// Writes one error line. Never throws.
void Error(const std::string& line) noexcept;

// Replaces the sink; an empty sink writes to stderr. Not to be called while another thread logs.
void SetSink(Sink sink);

} // namespace velmor::network_log
