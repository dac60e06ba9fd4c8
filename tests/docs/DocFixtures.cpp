/*
 * Prepares the application for one documentation block, chosen by the fixture name in its marker.
 * The test looks the name up in the table at the end and calls the function before the block's
 * code runs; an exception from it fails the test. Results reach the block as Lua globals, as
 * rewritten code, as files or as settings. Whatever must outlive the function goes into run.keep.
 */
#include "docs/DocFixtures.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include "host/core/AppConst.h"
#include "host/core/AppFacade.h"
#include "host/core/ManagerName.h"
#include "host/resources/ResourceManager.h"
#include "host/scripting/LuaBehaviour.h"
#include "host/ui/WidgetTypes.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleRegistry.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/io/Files.h"
#include "platform/lua/LuaValue.h"
#include "platform/ui/UIComponentTypes.h"
#include "support/HttpTestServer.h"

namespace velmor::test {

namespace {

using platform::lua::LuaValue;

platform::Engine& EngineOf(DocRun& run) { return run.app.GetEngine(); }

// `fixture template NAME`: tests/docs/templates/NAME.json built in the scene; `obj` is its root.
void FromTemplate(DocRun& run) {
    const std::string file = std::string(VELMOR_SOURCE_DIR) + "/tests/docs/templates/" + run.argument + ".json";
    auto registry = std::make_shared<platform::BundleRegistry>();
    platform::RegisterUIComponentTypes(registry->Components());
    RegisterWidgetTypes(registry->Components());
    platform::ObjectTemplate tpl(nlohmann::json::parse(platform::files::ReadText(file)), registry, "");
    // Checked before anything is built, so a broken template stops at its first problem, named
    // with its file, and leaves no half-made objects in the scene.
    for (const std::string& problem : tpl.CheckReferences(EngineOf(run).GetScene(), registry->Components()))
        throw std::runtime_error(file + ": " + problem);
    platform::SceneObject* root = tpl.Instantiate(EngineOf(run).GetScene());
    run.keep.push_back(registry);
    run.lua.SetGlobal("obj", LuaValue::Object(root));
}

// `fixture http`: a loopback server answering the paths the examples use.
void Http(DocRun& run) {
    auto server = std::make_shared<HttpTestServer>();
    for (const char* path : {"/news.txt", "/notice.txt"}) server->Serve(path, std::string("text of ") + path);
    server->AcceptPosts("/score", "saved");
    server->AcceptPosts("/upload", "stored");
    server->Start();
    // Each pass searches from the start again until no copy of the address is left; 21 is the
    // length of the searched text. The run executes this same string, so the block calls the test
    // server.
    for (size_t at; (at = run.code.find("http://127.0.0.1:8080")) != std::string::npos;)
        run.code.replace(at, 21, server->BaseUrl());
    run.keep.push_back(server);
    // Replies arrive in later frames, so a block that never quits may not have had its callbacks
    // run; the test then reports a failure.
    run.mustQuit = true;
}

// `fixture bundles`: the panels' bundles (ui/login.bndl with LoginPanel, shop.bndl with
// ShopPanel, a button "Ok" in each) installed, and the resource manager initialized.
void Bundles(DocRun& run) {
    const std::string folder = EngineOf(run).Profile().installDataFolder + "/AppAssets";
    platform::BundleManifest manifest;
    for (auto [path, panel] : {std::pair{"ui/login.bndl", "LoginPanel"}, std::pair{"shop.bndl", "ShopPanel"}}) {
        platform::BundleWriter w(path);
        w.Add(panel, platform::AssetKind::Template,
              std::string(R"({"root": {"name": ")") + panel + R"(", "children": [{"name": "Ok", "components": [{"type": "Button"}]}]}})");
        platform::Bytes bytes = w.ToBytes();
        // The hash is taken from the very bytes written below, so the manifest agrees with the
        // file on disk.
        manifest.Add({path, platform::Hash128::Of(bytes.data(), bytes.size()), {}});
        platform::files::WriteBytes(folder + "/" + path, bytes);
    }
    // The manifest is itself an asset in a bundle. It is written after the loop, once both panels
    // are entered, and before Initialize asks for it by the same name.
    platform::BundleWriter m("AppAssets");
    m.Add(platform::BundleManifest::AssetName, platform::AssetKind::Manifest, manifest.ToJson());
    platform::files::WriteBytes(folder + "/AppAssets", m.ToBytes());
    auto* rm = AppFacade::Instance().GetManager<ResourceManager>(ManagerName::Resource);
    if (!rm) throw std::runtime_error("fixture bundles: no resource manager");
    bool ready = false;
    rm->Initialize("AppAssets", [&] { ready = true; });
    // Initialize reports through a callback, so frames must run here until it fires. Returning
    // earlier would start the block without a manifest and leave the callback with a reference to
    // a dead local.
    if (!EngineOf(run).StepUntilReal([&] { return ready; }, 5)) throw std::runtime_error("fixture bundles: no manifest");
}

// `fixture behaviour`: `behaviour`, a script component on an object of its own.
void Behaviour(DocRun& run) {
    auto* b = EngineOf(run).GetScene().CreateObject("Panel")->AddComponent<LuaBehaviour>();
    run.lua.SetGlobal("behaviour", LuaValue::Object(b));
}

// `fixture server`: a loopback port that takes connections, as AppConst's socket address.
void Server(DocRun& run) {
    struct Listener {
        asio::io_context io;
        // Port 0 lets the system pick a free port, read back below. The acceptor is built from io
        // and so must be declared after it. Nothing calls accept: the system completes connections
        // to a listening socket by itself, which is enough for a block that only connects.
        asio::ip::tcp::acceptor acceptor{io, asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    };
    auto listener = std::make_shared<Listener>();
    AppConst::SetSocketAddress("127.0.0.1");
    AppConst::SetSocketPort(listener->acceptor.local_endpoint().port());
    // Without this the listener would be destroyed on return and its port closed before the block
    // runs.
    run.keep.push_back(listener);
}

} // namespace

const std::map<std::string, DocFixture>& DocFixtures() {
    // Built on the first call and shared after that, so an iterator from one call can be compared
    // with end() from another, as the test does.
    static const std::map<std::string, DocFixture> fixtures = {
        {"template", FromTemplate},
        {"http", Http},
        {"bundles", Bundles},
        {"behaviour", Behaviour},
        {"server", Server},
    };
    return fixtures;
}

} // namespace velmor::test
