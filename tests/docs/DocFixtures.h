#pragma once
// The fixtures the docs' Lua examples run with (DocBlocks.h names them in a marker). Each
// prepares the running application for a block: objects in the scene and Lua globals that
// name them, bundles, a loopback server (the block's "http://127.0.0.1:8080" is rewritten to
// it; such a block must end the run with Engine.Quit(0), so its callbacks are known to have
// run). To add one: an entry in the table in DocFixtures.cpp, or, for objects with
// components, a template in tests/docs/templates/ used as `fixture template NAME`.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/AppContext.h"
#include "platform/lua/LuaState.h"

namespace velmor::test {

struct DocRun {
    AppContext& app;
    platform::lua::LuaState& lua;
    std::string& code;           // the block, which a fixture may rewrite
    const std::string& argument; // the marker's words after the fixture's name
    std::string folder;          // a scratch folder of the run
    std::vector<std::shared_ptr<void>> keep; // what must live as long as the run (servers)
    bool mustQuit = false;       // the block ends by quitting (its callbacks must have run)
};

using DocFixture = std::function<void(DocRun&)>;
const std::map<std::string, DocFixture>& DocFixtures();

} // namespace velmor::test
