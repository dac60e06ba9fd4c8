// The scripts' face of ResourceManager: Velmor.ResourceManager, members in registration
// order. Where a member takes a native callback, the script's function is wrapped by the
// binder; the forms that take a Lua function themselves release it after their call.
#include "host/core/Manager.h"
#include "host/resources/ResourceManager.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;

void BindResourceManager(lua::Registry& r) {
    using RM = ResourceManager;
    using Names = std::vector<std::string>;
    r.Class<RM, Manager>("Velmor", "ResourceManager")
        .Method("Initialize",
                [](RM& m, const std::string& manifestName, std::function<void()> initOK) {
                    m.Initialize(manifestName, std::move(initOK));
                })
        .Method("UnloadMainfest", &RM::UnloadMainfest)
        .Method("LoadUIPrefab",
                lua::Overloads(
                    [](RM& m, const std::string& ab, const std::string& asset, platform::SceneObject* parent,
                       lua::LuaTable table, lua::LuaFunction func) {
                        m.LoadUIPrefab(ab, asset, parent, std::move(table), std::move(func));
                    },
                    [](RM& m, const std::string& ab, const std::string& asset, lua::LuaTable table,
                       lua::LuaFunction func) { m.LoadUIPrefab(ab, asset, std::move(table), std::move(func)); }))
        .Method("LoadPrefab",
                lua::Overloads(
                    [](RM& m, const std::string& ab, const std::string& asset, RM::ObjectsCallback func) {
                        m.LoadPrefab(ab, asset, std::move(func));
                    },
                    // (bundle, array of names, callback) and (bundle, array of names, function)
                    // look alike from Lua; the function form serves both and releases it.
                    [](RM& m, const std::string& ab, Names assets, lua::LuaFunction func) {
                        m.LoadPrefab(ab, std::move(assets), std::move(func));
                    }))
        .Method("LoadSprites",
                [](RM& m, const std::string& ab, Names names, lua::LuaFunction func) {
                    m.LoadSprites(ab, std::move(names), std::move(func));
                })
        .Method("LoadSprite", &RM::LoadSprite)
        .Method("LoadAudioClip", &RM::LoadAudioClip)
        .Method("LoadTexture", &RM::LoadTexture)
        .Method("LoadFont", &RM::LoadFont)
        .Method("LoadAssetBundle",
                [](RM& m, const std::string& ab, RM::BundleCallback action, lua::LuaFunction func) {
                    m.LoadAssetBundle(ab, std::move(action), std::move(func));
                },
                lua::Defaults(RM::BundleCallback{}, lua::LuaFunction{}))
        .Method("UnloadAssetBundle", &RM::UnloadAssetBundle, lua::Defaults(false, int32_t{1}))
        .Method("UnloadAll", &RM::UnloadAll);
}

} // namespace velmor
