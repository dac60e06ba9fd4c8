#pragma once
// A planted back include: the engine sits below the UI, so the layer check must refuse this.
#include "platform/ui/HighLayer.h"
