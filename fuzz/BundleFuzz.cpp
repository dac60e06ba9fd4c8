// Fuzz entry point for bundles as they arrive from disk or the network: the ZIP container,
// the index and every asset decoder (templates, sprites, textures, sounds, fonts, text), and
// the manifest reader. Byte 0 chooses: even, the rest is a bundle; odd, a manifest text.
// Any outcome but a typed error or success (a crash, a sanitizer report) is a finding.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleRegistry.h"
#include "platform/ui/UIComponentTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    if (size < 1) return 0;
    if (data[0] & 1) {
        try {
            auto manifest = BundleManifest::Parse(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
            for (const auto& e : manifest->Entries()) manifest->GetAllDependencies(e.path);
        } catch (const std::exception&) {
        }
        return 0;
    }
    static auto registry = [] {
        auto r = std::make_shared<BundleRegistry>();
        RegisterUIComponentTypes(r->Components());
        return r;
    }();
    try {
        auto bundle = Bundle::Open(Bytes(data + 1, data + size), "fuzz.bndl", registry);
        for (const auto& entry : bundle->Entries()) {
            try {
                bundle->Load(entry.name, entry.kind);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
