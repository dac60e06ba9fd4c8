// The script API as registered, walked and compared with its reference table
// (ScriptSurface.txt), the reference page (docs/script-api.md), and every registered function
// called with arguments of the wrong kinds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/core/AppFacade.h"
#include "host/core/LaunchSettings.h"
#include "host/core/ManagerName.h"
#include "host/scripting/LuaManager.h"
#include "host/startup/FirstScene.h"
#include "platform/lua/Errors.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Surface.h"
#include "support/AppFixture.h"

namespace velmor {
namespace {

namespace lua = platform::lua;
using lua::MemberKind;
using lua::TypeRecord;

// One type as the reference table states it. base is "-" for none, "engine" for some type of the
// Engine table, or the full name of the base class. widget marks a type that may still be missing
// from the registration without failing the test. members keep the order of the file, because that
// order is compared too.
struct ExpectedType {
    std::string keyword; // class, library, enum
    std::string fullName, base;
    bool widget = false;
    std::vector<std::pair<std::string, std::string>> members; // kind, name
};
struct Reference {
    std::vector<ExpectedType> types;
    // Short names without their table, as they are compared with the name of each registered type
    // and not with its full name.
    std::set<std::string> hidden;
};

// A file that cannot be opened gives an empty string and no error. The callers notice it
// themselves, by the expected number of types and by the check that the page is not empty.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads one record per line. A line that starts at the margin opens a type, as in "class
// Velmor.Util : -", and a line indented by a space adds a member, kind first and then name, to the
// type opened last.
Reference ReadReference() {
    Reference ref;
    std::istringstream in(ReadText(VELMOR_SOURCE_DIR "/tests/host/scripting/ScriptSurface.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        // Skips blank lines and comments. The first word is read before the indentation is looked
        // at, so an indented # works as well.
        if (!(words >> first) || first[0] == '#') continue;
        // Tested before the indentation, so "hidden" cannot serve as a keyword or a member kind.
        // Several such lines add up.
        if (first == "hidden") {
            for (std::string name; words >> name;) ref.hidden.insert(name);
        } else if (line[0] != ' ') {
            // The margin test looks for a space alone: a line indented with a tab would be read as
            // a new type.
            ExpectedType t;
            std::string colon, flag;
            t.keyword = first;
            words >> t.fullName >> colon >> t.base;
            // The flag is an optional fifth word. When it is absent the read fails and widget
            // becomes false.
            t.widget = (words >> flag) && flag == "widget";
            ref.types.push_back(t);
        } else {
            std::string name;
            words >> name;
            // Relies on a type line having come before; a member line at the top of the file would
            // have no type to go to.
            ref.types.back().members.emplace_back(first, name);
        }
    }
    return ref;
}

// Cuts at the last dot: "Velmor.Util" gives "Velmor", and a top-level name such as "AdManager"
// gives the empty string, which then stands for the global table.
std::string TableOf(const std::string& fullName) {
    auto dot = fullName.rfind('.');
    return dot == std::string::npos ? "" : fullName.substr(0, dot);
}
bool IsFunction(const std::string& kind) { return kind == "function"; }

class ScriptSurfaceTest : public test::AppTest {
protected:
    // Builds the application's first scene without booting the game, starts the Lua state and
    // takes a snapshot of what is registered. The tests compare this snapshot with the reference
    // or use it as the list of functions to call.
    void SetUp() override {
        MakeApp();
        // Has to be set before the scene is built and stepped, since the flag is meant for the
        // startup that follows.
        app->State<LaunchSettings>().bootGame = false;
        BuildFirstScene(scene());
        engine().Step();
        luaMgr = AppFacade::Instance().GetManager<LuaManager>(ManagerName::Lua);
        ASSERT_TRUE(luaMgr && luaMgr->GetLuaState());
        luaMgr->GetLuaState()->Start();
        engine().Step();
        registered = lua::DescribeRegistration(luaMgr->GetLuaState()->Core());
        // byName points into registered, so that vector must not grow or be reassigned after this
        // loop.
        for (const auto& t : registered) byName[t.fullName] = &t;
    }
    lua::LuaState& State() { return *luaMgr->GetLuaState(); }
    // Turns every outcome into text: the first result, an empty string when nothing is returned,
    // or "error: " and the message. A test can therefore expect a Lua error with the same
    // comparison as a value.
    std::string Run(const std::string& code) {
        try {
            auto r = State().DoString(code);
            return r.empty() ? std::string() : r[0].ToDisplayString();
        } catch (const lua::LuaException& e) {
            std::string m = e.Message(); // without the chunk's "(string):1: "
            // For "(string):1: text" the first ": " is the one after the line number, since the
            // colon after "(string)" is followed by a digit. Cutting two characters past it leaves
            // "text".
            if (m.rfind("(string):", 0) == 0) m = m.substr(m.find(": ") + 2);
            return "error: " + m;
        }
    }

    LuaManager* luaMgr = nullptr;
    std::vector<TypeRecord> registered;
    std::map<std::string, const TypeRecord*> byName;
    Reference ref = ReadReference();
};

TEST_F(ScriptSurfaceTest, ClassesMembersAndKindsMatchTheReference) {
    // Fatal and first: it also catches a reference file that was not found, which would otherwise
    // leave nothing to compare. Adding a type to the table means changing this number.
    ASSERT_EQ(ref.types.size(), 30u);
    std::map<std::string, std::vector<std::string>> expectedOrder, registeredOrder;
    std::vector<std::string> pending;
    for (const auto& want : ref.types) {
        auto it = byName.find(want.fullName);
        if (it == byName.end()) {
            // A missing widget class is noted and the loop goes on, so that the other types are
            // still checked in full before the test is reported as skipped.
            if (want.widget) pending.push_back(want.fullName);
            else ADD_FAILURE() << want.fullName << " is not registered";
            continue;
        }
        // Filled only for types that were found, so a missing one does not also show up as a wrong
        // order.
        expectedOrder[TableOf(want.fullName)].push_back(want.fullName);
        const TypeRecord& got = *it->second;
        const char* kindWord = got.kind == TypeRecord::Kind::Class     ? "class"
                               : got.kind == TypeRecord::Kind::Library ? "library"
                                                                       : "enum";
        EXPECT_EQ(kindWord, want.keyword) << want.fullName;
        // Base: an own class by path, some engine type, or none.
        if (want.base == "-") EXPECT_EQ(got.base, "") << want.fullName;
        else if (want.base == "engine") EXPECT_TRUE(!got.base.empty() && TableOf(got.base) == "Engine") << want.fullName << " base " << got.base;
        else EXPECT_EQ(got.base, want.base) << want.fullName;
        // __eq on components only; plain classes and the library compare by identity.
        if (got.kind == TypeRecord::Kind::Class) {
            // Checks both directions: a class with a base must have the equality handler and a
            // class without one must not.
            EXPECT_EQ(got.hasEq, want.base != "-") << want.fullName;
        }
        // Members: the same names and kinds; functions, and properties with constants, each
        // in the reference's order.
        for (bool functions : {true, false}) {
            // Two passes, because functions are compared among themselves and so are the other
            // kinds. A property registered between two functions is thus no difference, but a swap
            // of two functions is. Each entry holds kind and name, so a changed kind fails as
            // well.
            std::vector<std::string> w, g;
            for (const auto& [kind, name] : want.members)
                if (IsFunction(kind) == functions) w.push_back(kind + " " + name);
            for (const auto& m : got.members)
                if ((m.kind == MemberKind::Function) == functions) g.push_back(std::string(lua::KindName(m.kind)) + " " + m.name);
            EXPECT_EQ(g, w) << want.fullName << (functions ? " functions" : " properties");
        }
    }
    // The relative order of the own classes within each table.
    for (const auto& t : registered)
        if (expectedOrder.count(TableOf(t.fullName)) && std::find_if(ref.types.begin(), ref.types.end(), [&](auto& e) { return e.fullName == t.fullName; }) != ref.types.end())
            registeredOrder[TableOf(t.fullName)].push_back(t.fullName);
    // Registered types that the reference lacks were left out above, so they do not disturb the
    // order. They are not reported either, unless their short name is among the hidden ones.
    EXPECT_EQ(registeredOrder, expectedOrder);
    for (const auto& t : registered) EXPECT_EQ(ref.hidden.count(t.name), 0u) << t.fullName << " must not be visible to scripts";
    if (!pending.empty()) {
        std::string list;
        for (const auto& p : pending) list += " " + p;
        GTEST_SKIP() << "widget classes not registered yet:" << list;
    }
}

TEST_F(ScriptSurfaceTest, NewToStringEqualityAndBaseMembers) {
    // New on the plain classes: no arguments makes an instance, a wrong argument fails.
    for (const char* cls : {"Velmor.Util", "Velmor.AppConst", "Velmor.ByteBuffer", "HttpDownloader", "AdManager", "LogWriter"}) {
        std::string c = cls;
        // The instance must be a userdata and its text form a string; what the text says is left
        // open.
        EXPECT_EQ(Run("local o = " + c + ".New() return type(o) == 'userdata' and type(tostring(o)) == 'string'"), "true") << c;
        // The message carries the full Lua path of the class, so it also shows that the
        // constructor was registered under the right name.
        EXPECT_EQ(Run(c + ".New({})"), "error: invalid arguments to ctor method: " + c + ".New") << c;
    }
    // ByteBuffer.New also takes the bytes to read; nil makes a write-mode buffer.
    EXPECT_EQ(Run("return Velmor.ByteBuffer.New('\\2\\0'):ReadShort()"), "2");
    // Exactly one byte after one WriteByte: the nil argument counts as no input and does not end
    // up in the buffer.
    EXPECT_EQ(Run("local b = Velmor.ByteBuffer.New(nil) b:WriteByte(7) return #b:ToBytes()"), "1");
    EXPECT_EQ(Run("Velmor.ByteBuffer.New(5)"), "error: invalid arguments to ctor method: Velmor.ByteBuffer.New");
    // Managers: text form, engine equality, base members reached through the derived class.
    EXPECT_EQ(Run(R"(
        local h = Velmor.LuaHelper
        local rm, pm = h.GetResManager(), h.GetPanelManager()
        return tostring(rm ~= nil and rm == h.GetResManager() and rm ~= pm and type(tostring(rm)) == 'string'
            and rm.sceneObject ~= nil and rm.enabled and getmetatable(h) == getmetatable(h))
    )"), "true");
    for (const auto& t : registered) {
        // Bases that are not registered themselves are passed over, which is also what makes the
        // at() below sure to find its entry.
        if (t.base.empty() || !byName.count(t.base)) continue;
        for (const auto& m : byName.at(t.base)->members)
            if (m.kind == MemberKind::Function && m.name != "New") {
                // Only looks the function up in the derived class's table and does not call it.
                // New is left out because a constructor belongs to its own class.
                EXPECT_EQ(Run("return tostring(" + t.fullName + "['" + m.name + "'] ~= nil)"), "true") << t.fullName << "." << m.name;
            }
    }
}

TEST_F(ScriptSurfaceTest, ConstantsAndReadOnlyPropertiesRefuseWrites) {
    // Writes go through the class table here, without an instance, and the error names the full
    // path of the property.
    EXPECT_EQ(Run("Velmor.AppConst.UpdateMode = true"), "error: attempt to write read-only property: Velmor.AppConst.UpdateMode");
    EXPECT_EQ(Run("Velmor.AppConst.GameFrameRate = 1"), "error: attempt to write read-only property: Velmor.AppConst.GameFrameRate");
    EXPECT_EQ(Run("Velmor.AppConst.AppName = 'x'"), "error: attempt to write read-only property: Velmor.AppConst.AppName");
    // Runs after the refused writes, so the values also show that those changed nothing. The last
    // one reads the constant through an instance instead of the class table.
    EXPECT_EQ(Run("return tostring(Velmor.AppConst.UpdateMode) .. ' ' .. Velmor.AppConst.GameFrameRate .. ' ' .. "
                  "tostring(Velmor.AppConst.New().UpdateMode)"),
              "false 30 false");
    // A property with a setter takes the write, in contrast to the three above.
    EXPECT_EQ(Run("Velmor.AppConst.UserId = 'u7' return Velmor.AppConst.UserId"), "u7");
    // A name that was not registered is no error: the class table simply takes it as a new field.
    EXPECT_EQ(Run("WrapScroll = WrapScroll or {} Velmor.AppConst.Custom = 1 return Velmor.AppConst.Custom"), "1");
}

TEST_F(ScriptSurfaceTest, RegistrationTimeIsLoggedOnce) {
    int lines = 0;
    for (const auto& line : Logged(platform::LogType::Log))
        if (line.rfind("Register lua type cost time: ", 0) == 0) ++lines;
    // SetUp has registered the types and started the state by now; a second registration would
    // make this 2.
    EXPECT_EQ(lines, 1);
}

TEST_F(ScriptSurfaceTest, LuaStateIsAnOpaqueHandle) {
    // pcall stands last in the return list, so its status and its error message both arrive, after
    // the type and the comparison. The comparison shows that two calls hand out equal handles.
    auto r = State().DoString(R"(
        local m = Velmor.LuaHelper.GetGameManager().sceneObject:GetComponent('LuaManager')
        local s = m:GetLuaState()
        return type(s), s == m:GetLuaState(), pcall(function() return s.x end))");
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(r[0].AsString(), "userdata");
    EXPECT_TRUE(r[1].AsBool());
    EXPECT_FALSE(r[2].AsBool()); // a light userdata cannot be indexed
}

// Every registered function, called through its class table with nil, a number, a string
// or a table (once and twice), either runs or raises a Lua error; a wrong first argument
// where an instance belongs gives the invalid-arguments or nil-index text.
TEST_F(ScriptSurfaceTest, WrongArgumentsRaiseErrorsNeverCrash) {
    // Functions that write files by a relative name write them here, or in the engine's data
    // folder (Engine.Screenshot("s")): both inside the test's folder.
    struct WorkIn {
        // The member initializer saves the current directory before the constructor's body changes
        // it. The directory belongs to the whole process, so the destructor has to put it back for
        // later tests; it does so even when an ASSERT leaves the test early.
        std::filesystem::path old = std::filesystem::current_path();
        explicit WorkIn(const std::string& dir) { std::filesystem::current_path(dir); }
        ~WorkIn() { std::filesystem::current_path(old); }
    } workIn(dir.Str());
    // Makes eight calls per function: four values, each passed once and twice. The call is
    // compiled from text, for example "return f(1, 1)", so the function sees exactly that number
    // of arguments. Errors are expected and caught. For an instance function, an error after a
    // value other than nil must contain the invalid-arguments text; after nil another text is
    // accepted. The result lists the calls that broke this rule.
    State().DoString(R"(
        function sweep(cls, name, instance)
          local f, bad = cls[name], {}
          for _, a in ipairs({ 'nil', '1', '"s"', '{}' }) do
            for _, args in ipairs({ a, a .. ', ' .. a }) do
              local ok, err = pcall(loadstring('local f = ... return f(' .. args .. ')'), f)
              if not ok and instance and a ~= 'nil' and not tostring(err):find('invalid arguments to method: ', 1, true) then
                bad[#bad + 1] = args .. ' -> ' .. tostring(err)
              end
            end
          end
          return table.concat(bad, '; ')
        end)");
    int swept = 0;
    for (const auto& t : registered) {
        if (t.kind == TypeRecord::Kind::Enumeration) continue;
        for (const auto& m : t.members) {
            if (m.kind != MemberKind::Function) continue;
            if (t.fullName == "Engine.Application" && m.name == "Quit") continue; // ends the run by design
            // For a static function the third argument is false, which switches off the check of
            // the message: its first argument is an ordinary one, not an instance.
            std::string call = "return sweep(" + t.fullName + ", '" + m.name + "', " + (m.isStatic ? "false" : "true") + ")";
            // An empty string means no complaint. An error outside the pcall would come back from
            // Run as "error: ..." and fail here too.
            EXPECT_EQ(Run(call), "") << t.fullName << "." << m.name;
            ++swept;
        }
    }
    // A lower bound, so that an empty or badly cut registration cannot pass by sweeping nothing.
    EXPECT_GT(swept, 200);

    // Instance functions on live instances: each call runs or raises a Lua error.
    Run("Velmor.AppConst.SocketAddress = '127.0.0.1' Velmor.AppConst.SocketPort = 1"); // connects stay on loopback
    // The same idea with a real object in first place. The empty entry stands for a call without
    // arguments and is made once, because the nil second element ends ipairs; the other four are
    // made once and twice, nine calls in all. The message is free here, but the error must be a
    // string and not some other Lua value.
    State().DoString(R"(
        function sweepInstance(obj, name)
          local f = obj[name]
          for _, a in ipairs({ '', 'nil', '1', '"s"', '{}' }) do
            for _, args in ipairs({ a, a ~= '' and (a .. ', ' .. a) or nil }) do
              local ok, err = pcall(loadstring('local f, o = ... return f(o' .. (args ~= '' and ', ' .. args or '') .. ')'), f, obj)
              if not ok and type(err) ~= 'string' then return args .. ' -> a ' .. type(err) .. ' error' end
            end
          end
          return ''
        end)");
    // Maps a type to the Lua expression that yields an instance. The expression is put into each
    // call and evaluated again, so New() gives every function a fresh object, while the managers
    // are the running ones and carry the effects of earlier calls.
    const std::map<std::string, std::string> instances = {
        {"Velmor.Util", "Velmor.Util.New()"}, {"Velmor.AppConst", "Velmor.AppConst.New()"},
        {"Velmor.ByteBuffer", "Velmor.ByteBuffer.New()"}, {"HttpDownloader", "HttpDownloader.New()"},
        {"AdManager", "AdManager.New()"}, {"LogWriter", "LogWriter.New()"},
        {"Velmor.PanelManager", "Velmor.LuaHelper.GetPanelManager()"},
        {"Velmor.ResourceManager", "Velmor.LuaHelper.GetResManager()"},
        {"Velmor.NetworkManager", "Velmor.LuaHelper.GetNetManager()"},
        {"Velmor.SoundManager", "Velmor.LuaHelper.GetSoundManager()"},
        {"Velmor.GameManager", "Velmor.LuaHelper.GetGameManager()"},
        {"Velmor.LuaManager", "Velmor.LuaHelper.GetGameManager().sceneObject:GetComponent('LuaManager')"},
        {"Velmor.TimerManager", "Velmor.LuaHelper.GetGameManager().sceneObject:GetComponent('TimerManager')"},
        {"Velmor.ThreadManager", "Velmor.LuaHelper.GetGameManager().sceneObject:GetComponent('ThreadManager')"},
        {"Engine.SceneObject", "Engine.CreateObject('swept')"},
    };
    int instanceSwept = 0;
    for (const auto& t : registered) {
        auto it = instances.find(t.fullName);
        // A registered type without an entry in the map is skipped silently, so a new class needs
        // its line there to be swept on an instance.
        if (it == instances.end()) continue;
        // Fatal, as an expression that gives no object would make every call below fail for the
        // wrong reason.
        ASSERT_EQ(Run("return type(" + it->second + ")"), "userdata") << it->second;
        for (const auto& m : t.members) {
            // Static functions were covered by the first sweep and take no instance.
            if (m.kind != MemberKind::Function || m.isStatic) continue;
            EXPECT_EQ(Run("return sweepInstance(" + it->second + ", '" + m.name + "')"), "") << t.fullName << ":" << m.name;
            ++instanceSwept;
        }
    }
    EXPECT_GT(instanceSwept, 60);
    // One more frame lets work that the calls have left behind run, before the state is asked
    // again.
    engine().Step();
    EXPECT_EQ(Run("return type(Velmor.LuaHelper.GetResManager())"), "userdata"); // the state still serves
}

// The reference page for game developers lists every own class and member registered: a
// class table per heading "## <Lua path>", each member in backticks in its section.
TEST_F(ScriptSurfaceTest, ReferencePageCoversEveryRegisteredMember) {
    const std::string page = ReadText(VELMOR_SOURCE_DIR "/docs/script-api.md");
    ASSERT_FALSE(page.empty());
    int checked = 0;
    for (const auto& t : registered) {
        const std::string table = TableOf(t.fullName);
        // Own are the types in Velmor and WrapScroll, and the top-level ones other than libraries.
        // AdManager, for instance, has an empty table name and is a class, so it needs a section.
        const bool own = table == "Velmor" || table == "WrapScroll" || (table.empty() && t.kind != TypeRecord::Kind::Library);
        if (!own) continue; // Engine, Input, Tween: script-engine-api.md
        // The line breaks on both sides make the match exact: a heading that merely begins with
        // this name does not count. They also mean that a section heading cannot be the very first
        // line of the page.
        const std::string heading = "\n## " + t.fullName + "\n";
        auto at = page.find(heading);
        if (at == std::string::npos) {
            // Not fatal, so one run names all missing sections.
            ADD_FAILURE() << "docs/script-api.md has no section " << t.fullName;
            continue;
        }
        // The section ends at the next heading of the same level or at the end of the page. A
        // "###" heading does not match, so subsections stay inside. Without the cut, a member
        // described under another class would pass.
        auto end = page.find("\n## ", at + heading.size());
        const std::string section = page.substr(at, end == std::string::npos ? std::string::npos : end - at);
        for (const auto& m : t.members) {
            // With the backticks the whole name must match: `ShowInterstitial` does not cover
            // `Show`.
            EXPECT_NE(section.find("`" + m.name + "`"), std::string::npos) << t.fullName << "." << m.name << " is not in docs/script-api.md";
            ++checked;
        }
    }
    // Guards against a filter that lets nothing through, in which case no member would have been
    // compared.
    EXPECT_GT(checked, 140);
}

} // namespace
} // namespace velmor
