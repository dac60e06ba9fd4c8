// Fuzz entry point for object templates: the JSON tree a panel bundle carries, read with
// the nesting limit, checked, then built into a scene with every UI component type. Any
// outcome but a typed error or success is a finding.
#include <cstdint>
#include <exception>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/assets/BundleRegistry.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/engine/Engine.h"
#include "platform/profile/JsonInput.h"
#include "platform/ui/UIComponentTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmor::platform;
    nlohmann::json root;
    std::string why;
    if (!ParseJsonInput(std::string_view(reinterpret_cast<const char*>(data), size), root, why)) return 0;
    static auto registry = [] {
        auto r = std::make_shared<BundleRegistry>();
        RegisterUIComponentTypes(r->Components());
        return r;
    }();
    static Engine& engine = *[] {
        EngineOptions o;
        o.profile.persistentDataFolder = "/tmp/velmor-fuzz-template";
        return new Engine(std::move(o)); // lives for the whole run
    }();
    try {
        ObjectTemplate t(std::move(root), registry, "fuzz.bndl");
        if (SceneObject* made = t.Instantiate(engine.GetScene())) engine.GetScene().DestroyImmediate(made);
    } catch (const std::exception&) {
    }
    return 0;
}
