// The template type of EmojiText: the serialized fields it reads.
#include "host/ui/EmojiText.h"
#include "platform/ui/UIComponentTypes.h"

namespace velmor {

using platform::FieldReader;

void RegisterEmojiTextTemplates(platform::ComponentTypes& types) {
    // A text with its fields; its emoji come from the engine's built-in "emoji" resources. A
    // material of the template's own (made for this text alone) is given the atlas.
    types.Register<EmojiText>(
        "EmojiText",
        [](EmojiText& t, const FieldReader& f) {
            platform::ReadTextFields(t, f);
            if (f.Raw("material")) t.GiveMaterialTheAtlas();
        },
        platform::TextFieldNames());
}

} // namespace velmor
