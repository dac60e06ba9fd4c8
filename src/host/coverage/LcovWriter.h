#pragma once
// Writes line coverage as an LCOV tracefile: per source file SF, FN/FNDA per function,
// FNF/FNH, DA per line that can run, LF/LH, end_of_record. Standard tools read it (lcov
// --summary, genhtml; lcov -a merges the tracefiles of sharded runs).
#include <string>

#include "host/coverage/LineCoverage.h"

namespace velmor::coverage {

// The tracefile's text. Function names come from the source line that defines them
// ("function Game.update(", "local function helper(", "name = function("); others are
// "function@LINE".
std::string FormatLcov(const LineCoverage& coverage);
// Writes it to `path` (through a file beside it, renamed over `path`). Throws
// std::runtime_error with the reason.
void WriteLcov(const LineCoverage& coverage, const std::string& path);
// Fails early (std::runtime_error) when `path` cannot be written: creates or truncates it.
void CheckCoveragePath(const std::string& path);

} // namespace velmor::coverage
