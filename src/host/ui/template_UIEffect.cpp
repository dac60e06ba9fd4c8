// The template types of UIEffectBatch and UIEffectMask: the serialized fields they read.
#include "host/ui/UIEffect.h"
#include "platform/assets/ComponentTypes.h"

namespace velmor {

using platform::FieldReader;

namespace {

template <class T>
void ReadBatch(T& b, const FieldReader& f) {
    b.baseOrder = f.Int("baseOrder", b.baseOrder);
    b.offsetOrder = f.Int("offsetOrder", b.offsetOrder);
}

} // namespace

void RegisterUIEffectTemplates(platform::ComponentTypes& types) {
    types.Register<UIEffectBatch>("UIEffectBatch", ReadBatch<UIEffectBatch>, {"baseOrder", "offsetOrder"});
    types.Register<UIEffectMask>("UIEffectMask", ReadBatch<UIEffectMask>, {"baseOrder", "offsetOrder"});
}

} // namespace velmor
