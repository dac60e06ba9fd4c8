// Counters written into Lua source: the rewritten chunk keeps every line where it was, runs as
// the original does, and counts each statement's line.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <map>
#include <string>

#include "host/coverage/StatementCounters.h"

namespace {

using velmor::coverage::CounterPlan;
using velmor::coverage::CounterReach;
using velmor::coverage::InsertCounters;

struct Lua {
    Lua() : L(luaL_newstate()) { luaL_openlibs(L); }
    ~Lua() { lua_close(L); }
    lua_State* L;
};

// Runs `text` and returns its results joined by ',' (or "error: ..."). `counters` > 0: the
// global COUNTERS is a table of that many zeros first.
std::string RunChunk(lua_State* L, const std::string& text, size_t counters = 0) {
    lua_createtable(L, int(counters), 0);
    for (int i = 1; i <= int(counters); ++i) {
        lua_pushinteger(L, 0);
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "COUNTERS");
    const int top = lua_gettop(L);
    if (luaL_loadbuffer(L, text.data(), text.size(), "@case.lua") != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
        std::string error = "error: " + std::string(lua_tostring(L, -1));
        lua_settop(L, top);
        return error;
    }
    std::string out;
    for (int i = top + 1; i <= lua_gettop(L); ++i) out += (i > top + 1 ? "," : "") + std::string(luaL_checkstring(L, i));
    lua_settop(L, top);
    return out;
}

// Line -> the most any statement starting there ran.
std::map<int, long> LineCounts(lua_State* L, const CounterPlan& plan) {
    std::map<int, long> lines;
    lua_getglobal(L, "COUNTERS");
    for (size_t i = 0; i < plan.slotLines.size(); ++i) {
        lua_rawgeti(L, -1, int(i + 1));
        const long n = long(lua_tonumber(L, -1));
        lua_pop(L, 1);
        if (plan.slotLines[i] > 0) lines[plan.slotLines[i]] = std::max(lines[plan.slotLines[i]], n);
    }
    lua_pop(L, 1);
    return lines;
}

struct Case {
    const char* what;
    std::string source;
    std::string result;
    std::map<int, long> lines;
};

const Case kCases[] = {
    {"plain statements", "local a = 1\nlocal b = a + 1\nreturn a + b", "3", {{1, 1}, {2, 1}, {3, 1}}},
    {"keywords inside long strings and comments",
     "local s = [==[\nend function ]]\n]==] --[[ return\n ]] local n = #s\n-- x = 1\nreturn n", "16",
     {{1, 1}, {4, 1}, {6, 1}}},
    {"escapes, a continued line and \\z",
     R"(local s = "a\"b\\" .. 'c\'d' .. "x\z
        y" .. "one\
two"
return #s)",
     "16", {{1, 1}, {4, 1}}},
    {"numbers", "local a = 0x10 + 1e2 + .5 + 3. + 0x1p4 + 1E-2 + 2e+1\nreturn a", "155.51", {{1, 1}, {2, 1}}},
    {"a loop on one line counts each iteration", "local t = 0 for i = 1, 3 do t = t + i end return t", "6", {{1, 3}}},
    {"methods and local functions",
     "local M = {sub = {}}\nfunction M.sub:add(x)\n  return x + 1\nend\n"
     "local function twice(f, x) return f(M.sub, f(M.sub, x)) end\nreturn twice(M.sub.add, 1)",
     "3", {{1, 1}, {2, 1}, {3, 2}, {5, 1}, {6, 1}}},
    {"repeat sees the locals of its block in until",
     "local i = 0\nrepeat\n  local j = i\n  i = i + 1\nuntil j >= 2\nreturn i", "3",
     {{1, 1}, {2, 1}, {3, 3}, {4, 3}, {6, 1}}},
    {"elseif and else",
     "local function f(x)\n  if x == 1 then return 'one'\n  elseif x == 2 then return 'two'\n"
     "  else return 'many' end\nend\nreturn f(1) .. f(2) .. f(3) .. f(3)",
     "onetwomanymany", {{1, 1}, {2, 4}, {3, 3}, {4, 2}, {6, 1}}},
    {"goto to a label at the end of a block",
     "local s = 0\nfor i = 1, 4 do\n  local odd = i % 2 == 1\n  if not odd then goto continue end\n  s = s + i\n"
     "  ::continue::\nend\nreturn s",
     "4", {{1, 1}, {2, 4}, {3, 4}, {4, 4}, {5, 2}, {8, 1}}},
    {"goto as a variable's name, and a statement right after a number",
     "local goto = 1\nlocal t = {goto = 2}\nlocal n = 5(function() n = 6 end)()\nreturn goto + t.goto", "3",
     {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
    {"break and return end their blocks",
     "local n = 0\nwhile true do n = n + 1 if n == 2 then break end end\ndo return n end", "2",
     {{1, 1}, {2, 2}, {3, 1}}},
    {"statements that start with a parenthesis or call with a string",
     "local t = {}\n;(function() t[1] = 'x' end)()\nlocal s = ('a'):rep(2) .. tostring(#t)\nlocal k = type 'x'\n"
     "return s .. k",
     "aa1string", {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
    {"functions inside table constructors",
     "local t = { f = function(a) return a * 2 end, [1+1] = 3; 'x', g = {h = function() return 1 end} }\n"
     "return t.f(t[2]) + t.g.h()",
     "7", {{1, 1}, {2, 1}}},
    {"the main chunk's varargs", "local a = ...\nreturn select('#', ...) .. tostring(a)", "0nil", {{1, 1}, {2, 1}}},
    {"a byte order mark and a #! line", "\xEF\xBB\xBF#!/usr/bin/env luajit\nlocal x = 1\nreturn x", "1",
     {{2, 1}, {3, 1}}},
    {"a call chain over several lines counts on its first",
     "local t = {n = 0}\nfunction t:inc() self.n = self.n + 1 return self end\nt:inc()\n :inc()\nreturn t.n", "2",
     {{1, 1}, {2, 2}, {3, 1}, {5, 1}}},
    {"an assignment to several targets",
     "local t, u = {}, {}\nt.a, u[1], t['b'] = 1, 2\nreturn tostring(t.a) .. tostring(u[1]) .. tostring(t.b)", "12nil",
     {{1, 1}, {2, 1}, {3, 1}}},
    {"a loop's header counts each iteration, once when its body never runs",
     "local n = 0\nfor i = 1, 0 do n = n + 1 end\nwhile n < 3 do\n  n = n + 1\nend\nreturn n", "3",
     {{1, 1}, {2, 1}, {3, 3}, {4, 3}, {6, 1}}},
    {"a for-in loop and nested closures",
     "local out = {}\nfor k, v in ipairs({10, 20}) do\n  out[#out + 1] = (function() return k * v end)()\nend\n"
     "return table.concat(out, '+')",
     "10+40", {{1, 1}, {2, 2}, {3, 2}, {5, 1}}},
};

TEST(StatementCountersTest, RewrittenChunksKeepTheirLinesRunAlikeAndCountEachStatement) {
    for (const Case& c : kCases)
    for (CounterReach reach : {CounterReach::Upvalue, CounterReach::InEachStatement}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(reach == CounterReach::Upvalue ? "through an upvalue" : "in each statement");
        auto plan = InsertCounters(c.source, "COUNTERS", reach);
        ASSERT_TRUE(plan);
        EXPECT_EQ(std::count(c.source.begin(), c.source.end(), '\n'), std::count(plan->text.begin(), plan->text.end(), '\n'));
        Lua plain, counted;
        EXPECT_EQ(c.result, RunChunk(plain.L, c.source));
        EXPECT_EQ(c.result, RunChunk(counted.L, plan->text, plan->slotLines.size())) << plan->text;
        EXPECT_EQ(c.lines, LineCounts(counted.L, *plan)) << plan->text;
    }
}

TEST(StatementCountersTest, EachFunctionCountsItsCallsWhereItIsDefined) {
    const std::string source = "local function never()\n  return 1\nend\nlocal f = function(a,\n  b)\n"
                               "  return a end\nfor i = 1, 3 do f(i) end\n";
    auto plan = InsertCounters(source, "COUNTERS");
    ASSERT_TRUE(plan);
    ASSERT_EQ(2u, plan->functions.size());
    Lua lua;
    EXPECT_EQ("", RunChunk(lua.L, plan->text, plan->slotLines.size()));
    lua_getglobal(lua.L, "COUNTERS");
    std::vector<std::tuple<int, int, long>> functions;
    for (const auto& fn : plan->functions) {
        lua_rawgeti(lua.L, -1, fn.slot);
        functions.emplace_back(fn.line, fn.lastLine, long(lua_tonumber(lua.L, -1)));
        lua_pop(lua.L, 1);
    }
    EXPECT_EQ((std::vector<std::tuple<int, int, long>>{{1, 3, 0}, {4, 6, 3}}), functions);
}

// An if with `elseifs` elseif branches; x picks the last.
std::string ElseifChain(int elseifs) {
    std::string s = "local x, r = " + std::to_string(elseifs) + "\nif x == 0 then r = 0\n";
    for (int i = 1; i <= elseifs; ++i) s += "elseif x == " + std::to_string(i) + " then r = " + std::to_string(i) + "\n";
    return s + "end\nreturn r";
}

TEST(StatementCountersTest, ElseifsCountTheirConditionsUnlessTheChainIsLong) {
    for (int elseifs : {3, 40, 41}) {
        SCOPED_TRACE(elseifs);
        const std::string source = ElseifChain(elseifs);
        auto plan = InsertCounters(source, "COUNTERS");
        ASSERT_TRUE(plan);
        EXPECT_EQ(elseifs <= 40, plan->countsElseif);
        Lua lua;
        EXPECT_EQ(std::to_string(elseifs), RunChunk(lua.L, plan->text, plan->slotLines.size()));
        const auto lines = LineCounts(lua.L, *plan);
        EXPECT_EQ(1, lines.at(elseifs + 2)) << "the branch taken";
        EXPECT_EQ(elseifs <= 40 ? 1 : 0, lines.at(3)) << "the first elseif's condition ran, its branch did not";
    }
}

TEST(StatementCountersTest, TextThatDoesNotReadAsLuaIsLeftAlone) {
    for (const char* text : {"local s = 'unfinished", "x = [[never closed", "--[==[ open comment", "local = 1",
                             "f(", "if x then", "x = [=bad"})
        EXPECT_FALSE(InsertCounters(text, "COUNTERS")) << text;
    auto empty = InsertCounters("-- nothing but a comment\n\n", "COUNTERS");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->slotLines.empty());
    EXPECT_EQ("-- nothing but a comment\n\n", empty->text);
}

} // namespace
