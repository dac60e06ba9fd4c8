#pragma once
// Running out of file descriptors: the one resource a swarm of many applications in one
// process meets first. Its error says so with the limit, so the one bot that met it says why.
#include <string>

namespace velmor::platform {

// Whether `error` (an errno value) means the process or the system has no descriptor left.
inline bool OutOfDescriptors(int error) { return error == 24 /* EMFILE */ || error == 23 /* ENFILE */; }
// "no file descriptor left (limit 20,000)": the soft limit of the process.
std::string NoDescriptorLeft();

} // namespace velmor::platform
