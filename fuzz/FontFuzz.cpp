// Fuzz entry point for fonts as bundles carry them: the check a font passes to be loaded,
// then a short text laid out with it, as a Text component would.
#include <cstdint>
#include <exception>

#include "platform/assets/Decoders.h"
#include "platform/engine/Engine.h"
#include "platform/ui/FontLibrary.h"
#include "platform/ui/TextGenerator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    std::shared_ptr<Font> font;
    try {
        font = DecodeFont(Bytes(data, data + size));
    } catch (const std::exception&) {
        return 0;
    }
    static Engine* engine = [] {
        EngineOptions options;
        options.profile.persistentDataFolder = "/tmp/velmor-fuzz-font";
        auto* e = new Engine(std::move(options)); // lives for the whole run
        e->Log().SetConsoleEnabled(false);
        return e;
    }();
    TextGenerator generator(engine->Service<FontLibrary>());
    TextGenerationSettings settings;
    settings.font = font;
    settings.generationExtents = {200, 100};
    generator.Populate("Velmor \xe2\x82\xac 12", settings);
    return 0;
}
