/*
 * Renders the scene off a fresh draw list, encodes it as PNG and writes it to a file. Screenshot
 * turns exceptions from drawing or encoding into a log line and false; ScreenshotNamed first works
 * out the path.
 */
#include "platform/ui/Screenshot.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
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
    // The stream's state carries a failure along: a failed open skips the write and the close.
    // Closing before the last check flushes the data, so a late write error is still noticed.
    if (out) out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (out) out.close();
    if (!out) {
        engine.Log().Error("Screenshot failed: cannot write '" + path + "': " + std::strerror(errno));
        return false;
    }
    return true;
}

std::string PicturePath(const Engine& engine, const std::string& name) {
    std::filesystem::path p(name);
    const std::string& data = engine.Profile().persistentDataFolder;
    if (p.is_absolute() || data.empty()) return name;
    // With the folder "/data/app", the name "shots/./a.png" becomes "/data/app/shots/a.png".
    return (std::filesystem::path(data) / p).lexically_normal().string();
}

bool ScreenshotNamed(Engine& engine, const std::string& name) {
    const std::string path = PicturePath(engine, name);
    // An unchanged name does not use the data folder, so there is nothing to create.
    if (path != name) {
        std::error_code ignored; // a folder that cannot be made shows as the write's error
        std::filesystem::create_directories(engine.Profile().persistentDataFolder, ignored);
    }
    if (!Screenshot(engine, path)) return false;
    engine.Log().Log("Screenshot written: " + path);
    return true;
}

} // namespace velmor::platform
