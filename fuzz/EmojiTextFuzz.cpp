// Fuzz entry point for rich text with emoji: the input, up to its first byte 0x01, is read as
// an emoji index; the rest is laid out as the text of an emoji label (rich text on, a fixed
// index and atlas) in one engine. Beyond memory errors, a finding is a mesh that does not
// hold one quad per character, or an emoji that is not a square.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/ui/EmojiText.h"
#include "platform/assets/BuiltinResources.h"
#include "platform/assets/BundleWriter.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Scene.h"
#include "platform/engine/SceneObject.h"
#include "platform/io/ImageCodec.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TextGenerator.h"

namespace {

using namespace velmor;
using namespace velmor::platform;

void Check(bool ok) {
    if (!ok) std::abort();
}

EmojiText& Label() {
    static EmojiText* label = [] {
        EngineOptions options;
        options.profile.persistentDataFolder = "/tmp/velmor-fuzz-emoji";
        auto* engine = new Engine(std::move(options)); // lives for the whole run
        engine->Log().SetConsoleEnabled(false);
        BundleWriter w(kBuiltinResourcesArchive);
        w.Add("emoji", AssetKind::Text, std::string("h\n1\tsmile\t-\t0\t0.5\t0.5\n2\tgem\t-\t0.5\t0\t0.5\n"));
        auto png = EncodePng(Image{2, 2, std::vector<uint8_t>(16, 255)});
        w.Add("emoji", AssetKind::Texture, Bytes(png.begin(), png.end()));
        engine->Service<BuiltinResources>().Mount(w.ToBytes());
        SceneObject* canvas = engine->GetScene().CreateObject("Canvas");
        canvas->AddComponent<Canvas>();
        SceneObject* o = engine->GetScene().CreateObject("Label", canvas);
        auto* t = o->AddComponent<EmojiText>();
        o->GetComponent<UIRectangle>()->SetSizeDelta({200, 80});
        t->SetFontSize(16);
        return t;
    }();
    return *label;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t split = input.find('\x01');
    std::string index = input.substr(0, split), text = split == std::string::npos ? input : input.substr(split + 1);
    if (text.size() > 2000) text.resize(2000); // layout is what is tested, not its speed

    EmojiIndexParse parsed = ParseEmojiIndex(index);
    for (const auto& placement : EmojiText::FindEmoji(text, parsed.entries))
        Check(placement.character < CharacterByteOffsets(text).size());

    EmojiText& label = Label();
    label.SetText(text);
    const VertexList& mesh = label.Mesh();
    Check(mesh.size() == CharacterByteOffsets(text).size() * 6);
    for (size_t q = 0; q * 6 < mesh.size(); ++q) {
        const UIVertex& bl = mesh[q * 6];
        const UIVertex& tl = mesh[q * 6 + 1];
        const UIVertex& tr = mesh[q * 6 + 2];
        float width = tr.position.x - bl.position.x, height = tl.position.y - bl.position.y;
        // (A tag may ask for a side near the float range; sums of those leave it.)
        if ((bl.uv1.x != 0 || bl.uv1.y != 0) && std::isfinite(width) && std::isfinite(height))
            Check(std::abs(width - height) <= 1e-5f * (1 + std::abs(bl.position.x)));
    }
    return 0;
}
