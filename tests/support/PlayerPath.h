#pragma once
// The player program the tests run as a user would (tests/CMakeLists.txt builds it first).
#include <string>

namespace velmor::test {

inline const std::string kPlayer = VELMOR_BINARY_DIR "/apps/velmor-player";

} // namespace velmor::test
