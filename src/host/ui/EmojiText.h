#pragma once
// EmojiText: a text that draws emoji in place of rich-text quad tags
// ("<quad name=smile size=32/>"). The tag's placeholder quad becomes a square as tall as
// it, whose second texture coordinates name the emoji's square of the atlas, and the
// material ("UI/ui_emoji", shared by the engine's emoji texts) draws that square there.
// Keys come from the engine's emoji index (EmojiIndex.h), read once on first use.
//
// A key missing from the index, or a material without the atlas, leaves the placeholder as
// the text layer drew it, with one warning. Without rich text no tag is read.
#include <vector>

#include "host/ui/EmojiIndex.h"
#include "platform/ui/Text.h"

namespace velmor {

class EmojiText : public platform::Text {
public:
    const char* KindName() const override { return "EmojiText"; }

    // The emoji a text's tags name, by character (code point) index, in text order; keys the
    // index lacks are left out and reported through `unknown`.
    struct Placement {
        size_t character = 0;
        EmojiInfo info;
    };
    static std::vector<Placement> FindEmoji(const std::string& text, const EmojiIndex& index,
                                            std::vector<std::string>* unknown = nullptr);

    // Sets the atlas as "_EmojiTex" of the text's own material when it has none: for a
    // material made for this text alone (a template's); shared ones are left alone.
    void GiveMaterialTheAtlas();

protected:
    // Takes the engine's emoji material unless the text has a material of its own.
    void OnCreate() override;
    void PopulateMesh(platform::VertexList& out, const platform::Rect& rect) override;
};

} // namespace velmor
