#pragma once
// The module above, in the layer check's own fixture.
#include "platform/engine/LowLayer.h"
