// The template type of FitSafeArea: the serialized fields it reads.
#include "host/ui/FitSafeArea.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

void RegisterFitSafeAreaTemplates(platform::ComponentTypes& types) {
    types.Register<FitSafeArea>("FitSafeArea", {}, {});
}

} // namespace velmor
