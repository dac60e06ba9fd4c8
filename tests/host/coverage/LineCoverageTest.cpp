// Line coverage on a real state: whatever loads without it loads with it (a broken chunk fails
// with the same message), real libraries compute the same results and raise the same errors,
// and the counts are the ones the chunks ran.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/coverage/LineCoverage.h"
#include "platform/lua/ChunkRewriter.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/StateCore.h"
#include "support/TempDir.h"

namespace {

using velmor::coverage::CoverageFilter;
using velmor::coverage::FileCoverage;
using velmor::coverage::LineCoverage;
using velmor::platform::lua::LuaException;
using velmor::platform::lua::LuaState;

LineCoverage CountEverything(const std::string& root = ".") { return LineCoverage(CoverageFilter({root}, {"*"}, {})); }

const FileCoverage* FileEndingWith(const LineCoverage& coverage, const std::string& tail) {
    for (const FileCoverage* file : coverage.Files())
        if (file->path.ends_with(tail)) return file;
    return nullptr;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The Lua files of the project and of the Debian Lua libraries the tests use (busted,
// luassert, Penlight, ...): real code in many styles.
std::vector<std::string> Corpus() {
    std::vector<std::string> texts;
    for (const char* root : {VELMOR_SOURCE_DIR "/src", VELMOR_SOURCE_DIR "/examples", "/usr/share/lua/5.1"}) {
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec); !ec && it != decltype(it)(); it.increment(ec))
            if (it->path().extension() == ".lua") texts.push_back(ReadText(it->path()));
    }
    return texts;
}

// Small edits that break a chunk or keep it valid: a cut, a byte dropped, a byte put in.
std::vector<std::string> Mutations(const std::string& text, uint32_t& seed, int count) {
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    const std::string bytes = "()[]{}=;,.:'\"\n-#~[]=end ";
    std::vector<std::string> out;
    for (int i = 0; i < count && !text.empty(); ++i) {
        std::string t = text;
        const size_t at = next() % t.size();
        switch (next() % 3) {
        case 0: t.resize(at); break;
        case 1: t.erase(at, 1); break;
        default: t.insert(at, 1, bytes[next() % bytes.size()]); break;
        }
        out.push_back(std::move(t));
    }
    return out;
}

struct Loaded {
    int status;
    std::string message;
};

Loaded LoadPlain(lua_State* L, const std::string& text, const char* name) {
    const int status = luaL_loadbuffer(L, text.data(), text.size(), name);
    Loaded r{status, status ? lua_tostring(L, -1) : ""};
    lua_pop(L, 1);
    return r;
}

TEST(LineCoverageTest, WhatLoadsWithoutCoverageLoadsWithItAndABrokenChunkFailsAlike) {
    LuaState plain, counted;
    auto coverage = CountEverything();
    coverage.Attach(counted.SharedCore());
    auto& core = *counted.SharedCore();
    uint32_t seed = 36;
    int loads = 0, failures = 0;
    for (const std::string& text : Corpus()) {
        std::vector<std::string> variants = Mutations(text, seed, 8);
        variants.push_back(text);
        for (const std::string& variant : variants) {
            const std::string name = "@corpus/" + std::to_string(loads++) + ".lua";
            const Loaded expected = LoadPlain(plain.L(), variant, name.c_str());
            const int status = velmor::platform::lua::LoadScript(counted.L(), core, variant, name.c_str());
            const Loaded got{status, status ? lua_tostring(counted.L(), -1) : ""};
            lua_pop(counted.L(), 1);
            ASSERT_EQ(expected.status, got.status) << variant;
            ASSERT_EQ(expected.message, got.message) << variant;
            ASSERT_FALSE(coverage.Hooked()) << "a chunk that compiles could not take its counters:\n" << variant;
            failures += expected.status != 0;
        }
    }
    EXPECT_GT(loads, 1000);
    EXPECT_GT(failures, loads / 10) << "the edits break some chunks";
    EXPECT_LT(failures, loads - loads / 10) << "and leave others valid";
}

// Penlight and dkjson (Debian's, through package.path and Lua's own searcher) at work.
constexpr const char* kLibraryWork = R"lua(
package.path = "/usr/share/lua/5.1/?.lua;/usr/share/lua/5.1/?/init.lua;" .. package.path
local List, stringx, tablex = require("pl.List"), require("pl.stringx"), require("pl.tablex")
local OrderedMap, template, json = require("pl.OrderedMap"), require("pl.template"), require("dkjson")
local utils, lexer = require("pl.utils"), require("pl.lexer")
local out = {}
out[#out + 1] = tostring(List({5, 3, 8, 1}):sort():map(function(x) return x * 2 end))
out[#out + 1] = table.concat(stringx.split("a,b,,c", ","), "|") .. stringx.strip("  x  ") .. stringx.title("hello world")
local keys = tablex.keys(tablex.index_map({"p", "q", "r"})) -- in the order of a hash (seeded per state)
table.sort(keys)
out[#out + 1] = table.concat(keys, ",")
local m = OrderedMap()
m:set("z", 1) m:set("a", 2) m:set("m", 3)
out[#out + 1] = table.concat(m:keys(), ",")
out[#out + 1] = template.substitute("$(x) + $(y) = $(x + y)", {x = 1, y = 2})
out[#out + 1] = json.encode((json.decode('[1, 2, {"q": [true, false, null]}, "s\\u00e9"]')))
for t, v in lexer.lua("local x = 10 + y -- note") do out[#out + 1] = t .. "=" .. tostring(v) end
out[#out + 1] = select(2, pcall(utils.assert_arg, 1, 5, "string"))
out[#out + 1] = select(3, json.decode("[1, }"))
return table.concat(out, "\n")
)lua";

TEST(LineCoverageTest, ALibraryComputesTheSameWithCoverageAndItsLinesAreCounted) {
    LuaState plain;
    const std::string expected = plain.DoString(kLibraryWork, "=work").at(0).AsString();
    auto coverage = CountEverything();
    {
        LuaState counted;
        coverage.Attach(counted.SharedCore());
        EXPECT_EQ(expected, counted.DoString(kLibraryWork, "=work").at(0).AsString());
    } // the counters are read as the state closes
    EXPECT_FALSE(coverage.Hooked());
    const FileCoverage* list = FileEndingWith(coverage, "/pl/List.lua");
    ASSERT_TRUE(list);
    uint64_t ran = 0;
    for (uint64_t hits : list->hits) ran += hits;
    EXPECT_GT(ran, 10u);
    EXPECT_TRUE(FileEndingWith(coverage, "/dkjson.lua"));
    EXPECT_FALSE(list->functions.empty());
}

// The error's message and traceback, C functions' addresses left out (they differ run to run).
std::string ErrorOf(LuaState& state, const std::string& code, const std::string& name) {
    try {
        state.DoString(code, name);
    } catch (const LuaException& e) {
        std::string text = e.what();
        for (size_t at; (at = text.find(" at 0x")) != std::string::npos;)
            text.erase(at, text.find('\n', at) == std::string::npos ? std::string::npos : text.find('\n', at) - at);
        return text;
    }
    return "no error";
}

TEST(LineCoverageTest, ErrorsAndTracebacksKeepTheirLines) {
    velmor::test::TempDir dir;
    const std::string code = "local function inner(t)\n  return t.missing.field\nend\n"
                             "local M = {}\nfunction M.outer(x)\n  local r = inner(x)\n  return r\nend\n"
                             "M.outer({})\n";
    dir.Write("broken.lua", "local M = {}\nfunction M.f(\n  return 1\nend\nreturn M\n");
    const std::string requiring = "package.path = '" + dir.Str() + "/?.lua'\nrequire('broken')\n";
    const std::string name = "@" + dir.Str() + "/game/boom.lua";
    LuaState plain, counted;
    auto coverage = CountEverything(dir.Str());
    coverage.Attach(counted.SharedCore());
    const std::string expected = ErrorOf(plain, code, name);
    EXPECT_NE(std::string::npos, expected.find("boom.lua:2: attempt to index field 'missing'")) << expected;
    EXPECT_EQ(expected, ErrorOf(counted, code, name));
    // A syntax error in a module Lua's own searcher finds on package.path.
    const std::string other = "@" + dir.Str() + "/game/requiring.lua";
    const std::string syntax = ErrorOf(plain, requiring, other);
    EXPECT_NE(std::string::npos, syntax.find("broken.lua:3: <name> or '...' expected near 'return'")) << syntax;
    EXPECT_EQ(syntax, ErrorOf(counted, requiring, other));
    coverage.Detach();
    const FileCoverage* file = FileEndingWith(coverage, "/game/boom.lua");
    ASSERT_TRUE(file);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 1, 0, 1, 1, 1, 0, 0, 1}), file->hits); // line 7 never returned
}

TEST(LineCoverageTest, ElseifsNestedPastWhatLuaJITCompilesAreLeftUncountedNotTheChunk) {
    // 170 blocks deep, 39 elseifs compile; as 39 nested ifs they would not.
    std::string code = "local x, r = 39\n";
    for (int i = 0; i < 170; ++i) code += "do ";
    code += "if x == 0 then r = 0\n";
    for (int i = 1; i <= 39; ++i) code += "elseif x == " + std::to_string(i) + " then r = " + std::to_string(i) + "\n";
    code += "end";
    for (int i = 0; i < 170; ++i) code += " end";
    code += "\nreturn r\n";
    velmor::test::TempDir dir;
    LuaState counted;
    auto coverage = CountEverything(dir.Str());
    coverage.Attach(counted.SharedCore());
    EXPECT_EQ(39, counted.DoString(code, "@" + dir.Str() + "/deep.lua").at(0).AsNumber());
    EXPECT_FALSE(coverage.Hooked());
    coverage.Detach();
    const FileCoverage* file = FileEndingWith(coverage, "/deep.lua");
    ASSERT_TRUE(file);
    EXPECT_EQ(0u, file->hits.at(3)) << "elseif x == 1: not counted";
    EXPECT_EQ(1u, file->hits.at(41)) << "r = 39";
}

TEST(LineCoverageTest, AChunkAtLuaJITsLimitsIsCountedWithoutTheHook) {
    std::string names, values, sum;
    for (int i = 1; i <= 199; ++i) {
        names += (i > 1 ? ", v" : "v") + std::to_string(i);
        values += (i > 1 ? ", " : "") + std::to_string(i);
        if (i <= 60) sum += (i > 1 ? " + v" : "v") + std::to_string(i);
    }
    // 200 locals in the main chunk (the function is the last), 60 upvalues in the function: no
    // room for one more.
    const std::string code = "local " + names + " = " + values + "\nlocal function sum() return " + sum +
                             " end\nreturn sum() + v199\n";
    velmor::test::TempDir dir;
    LuaState counted;
    auto coverage = CountEverything(dir.Str());
    coverage.Attach(counted.SharedCore());
    EXPECT_EQ(1830 + 199, counted.DoString(code, "@" + dir.Str() + "/full.lua").at(0).AsNumber());
    EXPECT_FALSE(coverage.Hooked());
    coverage.Detach();
    const FileCoverage* file = FileEndingWith(coverage, "/full.lua");
    ASSERT_TRUE(file);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 1, 1}), file->hits);
    ASSERT_EQ(1u, file->functions.size());
    EXPECT_EQ(1u, file->functions[0].calls);
}

TEST(LineCoverageTest, AChunkInAnEnvironmentOfItsOwnIsCounted) {
    velmor::test::TempDir dir;
    const std::string path = dir.Write("game/sandboxed.lua", "local y = x + 1\nreturn y * 2\n");
    const std::string code = "local f = assert(loadfile('" + path + "'))\nsetfenv(f, {x = 20})\nreturn f()";
    LuaState counted;
    auto coverage = CountEverything(dir.Str());
    coverage.Attach(counted.SharedCore());
    EXPECT_EQ(42, counted.DoString(code, "=run").at(0).AsNumber());
    coverage.Detach();
    const FileCoverage* file = FileEndingWith(coverage, "/game/sandboxed.lua");
    ASSERT_TRUE(file);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 1}), file->hits);
}

TEST(LineCoverageTest, ABytecodeChunkIsCountedByTheHookAndTheRewrittenOnesOnlyByTheirCounters) {
    velmor::test::TempDir dir;
    LuaState counted;
    auto coverage = CountEverything(dir.Str());
    coverage.Attach(counted.SharedCore());
    const std::string loop = "function Loop()\n  local n = 0\n  for i = 1, 5 do\n    n = n + i\n  end\n  return n\nend\n";
    counted.DoString(loop, "@" + dir.Str() + "/game/loop.lua");
    EXPECT_FALSE(coverage.Hooked());
    lua_State* L = counted.L();
    const std::string compiled = "return 1 +\n  2\n", name = "@" + dir.Str() + "/game/compiled.lua";
    ASSERT_EQ(0, luaL_loadbuffer(L, compiled.data(), compiled.size(), name.c_str()));
    lua_getglobal(L, "string");
    lua_getfield(L, -1, "dump");
    lua_pushvalue(L, -3);
    lua_call(L, 1, 1);
    const std::string bytecode(lua_tostring(L, -1), lua_objlen(L, -1));
    lua_pop(L, 3);
    EXPECT_EQ(3, counted.DoString(bytecode, name).at(0).AsNumber());
    EXPECT_TRUE(coverage.Hooked());
    EXPECT_EQ(15, counted.DoString("return Loop()", "=call").at(0).AsNumber());
    coverage.Detach();
    const FileCoverage* looped = FileEndingWith(coverage, "/game/loop.lua");
    ASSERT_TRUE(looped);
    EXPECT_EQ((std::vector<uint64_t>{0, 1, 1, 5, 5, 0, 1}), looped->hits);
    EXPECT_TRUE(FileEndingWith(coverage, "/game/compiled.lua"));
}

} // namespace
