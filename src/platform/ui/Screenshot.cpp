#include "platform/ui/Screenshot.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/render/GlesRenderer.h"
#include "platform/ui/SceneDraw.h"

namespace velmor::platform {

Image RenderScene(Engine& engine) {
    DrawList list = BuildSceneDrawList(engine);
    return engine.Service<GlesRenderer>().Draw(list);
}

bool Screenshot(Engine& engine, const std::string& path) {
    auto& renderer = engine.Service<GlesRenderer>();
    // A renderer that could not start was reported when it failed: once per engine.
    if (!renderer.StartError().empty()) return false;
    std::vector<uint8_t> png;
    try {
        png = EncodePng(RenderScene(engine));
    } catch (const std::exception& e) {
        engine.Log().Error(std::string("Screenshot failed: ") + e.what());
        return false;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (out) out.close();
    if (!out) {
        engine.Log().Error("Screenshot failed: cannot write '" + path + "': " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace velmor::platform
