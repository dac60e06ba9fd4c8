/*
 * Returns the version text compiled into the library from VELMOR_VERSION_STRING.
 */
#include "velmor/Version.h"

namespace velmor {
const char* Version() { return VELMOR_VERSION_STRING; }
} // namespace velmor
