#pragma once
// Velmor for native programs: the application, the binder and the version.
#include "velmor/Application.h"
#include "velmor/Bindings.h"
#include "velmor/Version.h"
