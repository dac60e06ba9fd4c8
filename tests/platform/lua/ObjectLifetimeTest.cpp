// Objects across the boundary: engine handles that die with their object, identity,
// dynamic classes, and ownership of plain objects.
#include <gmock/gmock.h>

#include "LuaTestSupport.h"
#include "TestClasses.h"

namespace velmor::test {
namespace {

using lua::LuaValue;

// Sends engine components and plain buffers back and forth between C++ and Lua, then checks which
// userdata stands for them and how long they live. The constructor registers the classes and a
// Host library whose functions cover the ways an object can cross: as a shared_ptr, a reference, a
// copy, a base pointer or an engine handle. Components belong to the scene and can die while Lua
// still holds their userdata; buffers live as long as Lua or C++ holds a share.
class ObjectLifetimeTest : public EngineLuaTest {
protected:
    ObjectLifetimeTest() {
        lua::Registry r(state);
        // The most derived class is registered first, so each base is named here before its own
        // registration.
        r.Class<PanelManager, ManagerComponent>("Velmor", "PanelManager")
            .Property("Interval", &PanelManager::Interval, &PanelManager::SetInterval);
        r.Class<ManagerComponent, BaseComponent>("", "Manager");
        r.Class<BaseComponent>("", "Base").Method("Greet", &BaseComponent::Greet);
        r.Class<Buffer>("Velmor", "ByteBuffer")
            .Constructor<>()
            .Method("WriteByte", &Buffer::WriteByte)
            .Method("Length", &Buffer::Length);
        r.Library("", "Host")
            .Method("Keep", [this](std::shared_ptr<Buffer> b) { kept = std::move(b); })
            .Method("Give", [this]() { return given; })
            .Method("GiveKept", [this]() { return kept; })
            .Method("Itself", [](Buffer& b) -> Buffer& { return b; })
            .Method("Copy", [](const Buffer& b) { return b; })
            .Method("AsComponent", [this]() -> platform::Component* { return first; })
            .Method("First", [this]() { return Ref<PanelManager>(first); });
        auto* gm = scene().CreateObject("GameManager");
        first = gm->AddComponent<PanelManager>();
        second = gm->AddComponent<PanelManager>();
        state.SetGlobal("first", LuaValue::Object(first));
        state.SetGlobal("second", LuaValue::Object(second));
    }
    PanelManager* first = nullptr;
    PanelManager* second = nullptr;
    // Filled by Host.Keep: the C++ share in an object that came from Lua.
    std::shared_ptr<Buffer> kept;
    // Created before the constructor body runs, so each test starts with one live Buffer already.
    std::shared_ptr<Buffer> given = std::make_shared<Buffer>();
};

// rawequal and table lookup both ignore an __eq metamethod, so they pass only if the second push
// yields the very same userdata. Plain == would also accept two userdata for one object.
TEST_F(ObjectLifetimeTest, TheSameObjectIsTheSameUserdata) {
    EXPECT_TRUE(Eval("rawequal(first, Host.First())").AsBool());
    EXPECT_TRUE(Eval("(function() local t = {[first] = 1} return t[Host.First()] end)()").AsNumber() == 1);
    EXPECT_FALSE(Eval("first == second").AsBool());
}

// AsComponent returns a plain Component pointer, yet Interval is declared on PanelManager, so the
// class must come from the object and not from the return type. Greet is found two bases further
// up.
TEST_F(ObjectLifetimeTest, ObjectsReachLuaAsTheirMostDerivedDeclaredClass) {
    EXPECT_EQ(Eval("Host.AsComponent().Interval").AsNumber(), 1);
    EXPECT_EQ(Eval("Host.AsComponent():Greet('x')").AsString(), "hello x");
}

// The globals keep their userdata after the components are gone. Reading, writing and calling a
// member then each raise a catchable Lua error that names the member, as if the variable held nil.
TEST_F(ObjectLifetimeTest, ADestroyedObjectCountsAsNone) {
    Exec("held = first; alsoHeld = Host.First()");
    scene().DestroyImmediate(first);
    scene().DestroyImmediate(second);

    EXPECT_TRUE(Eval("LuaRuntime.IsNone(held)").AsBool());
    EXPECT_TRUE(Eval("held == second").AsBool()); // both dead: equal under engine equality
    EXPECT_EQ(Eval("tostring(held)").AsString(), "null");
    EXPECT_TRUE(Eval("Host.First()").IsNil()); // a dead handle is pushed as nil
    EXPECT_EQ(ErrorOf("return held.Interval"), "test:1: attempt to index Interval on a nil value");
    EXPECT_EQ(ErrorOf("held.Interval = 3"), "test:1: attempt to index Interval on a nil value");
    EXPECT_EQ(ErrorOf("held:Greet('x')"), "test:1: attempt to index Greet on a nil value");
    // C++ sees the handle as none too.
    EXPECT_EQ(state.GetGlobal("held").As<PanelManager>(), nullptr);
}

// Being none must not spread: only two dead handles compare equal, and a live one stays different
// from a dead one.
TEST_F(ObjectLifetimeTest, ALiveObjectDiffersFromADeadOne) {
    Exec("held = first");
    scene().DestroyImmediate(first);
    EXPECT_FALSE(Eval("held == second").AsBool());
    EXPECT_FALSE(Eval("LuaRuntime.IsNone(second)").AsBool());
    EXPECT_TRUE(Eval("LuaRuntime.IsNone(nil)").AsBool());
}

// As follows the registered base links, here two levels up to BaseComponent, and gives null for an
// unrelated class instead of throwing.
TEST_F(ObjectLifetimeTest, ObjectsReadBackIntoCppCastThroughRegisteredBases) {
    LuaValue v = state.GetGlobal("first");
    EXPECT_EQ(v.As<PanelManager>(), first);
    EXPECT_EQ(v.As<BaseComponent>(), static_cast<BaseComponent*>(first));
    EXPECT_EQ(v.As<Buffer>(), nullptr);
}

// Counts are compared with the value at the start, since the fixture's own buffer is alive too.
TEST_F(ObjectLifetimeTest, ObjectsMadeByNewAreOwnedByLuaUntilCollected) {
    int before = Buffer::alive;
    Exec("b = Velmor.ByteBuffer.New() b:WriteByte(1)");
    EXPECT_EQ(Buffer::alive, before + 1);
    // Assigning nil only drops the reference; the object goes when its userdata is finalized. The
    // second collection picks up what the first one's finalizers let go.
    Exec("b = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(Buffer::alive, before);
}

TEST_F(ObjectLifetimeTest, OwnershipIsSharedWithCpp) {
    int before = Buffer::alive;
    Exec("Host.Keep(Velmor.ByteBuffer.New()) collectgarbage() collectgarbage()");
    ASSERT_TRUE(kept);
    EXPECT_EQ(Buffer::alive, before + 1); // C++ still holds it

    // A weak_ptr watches the buffer without adding a share that would keep it alive.
    std::weak_ptr<Buffer> weakGiven = given;
    Exec("g = Host.Give()");
    given.reset();
    EXPECT_FALSE(weakGiven.expired()); // the userdata holds it now
    Exec("g = nil collectgarbage() collectgarbage()");
    EXPECT_TRUE(weakGiven.expired());
}

// A handed-over object's userdata stays out of the identity cache only until a script gives
// the object to C++: from then on C++ may push it again, and it must come back as the same
// userdata, never as a second (borrowed) one that could outlive the owner.
TEST_F(ObjectLifetimeTest, AHandedOverObjectKeepsOneUserdataOnceCppHasSeenIt) {
    struct Case {
        const char* name;
        const char* script; // `h` is the handed-over object; returns true when identity held
    };
    // The two Keep cases leave a share in C++, the others do not. The copy case creates a second
    // Buffer, so the closing count checks the release of both.
    const Case cases[] = {
        {"kept as shared_ptr, pushed again", "Host.Keep(h) return rawequal(h, Host.GiveKept())"},
        {"a table key survives the round trip", "local t = {[h] = 1} Host.Keep(h) return t[Host.GiveKept()] == 1"},
        {"a method returning its argument by reference", "return rawequal(Host.Itself(h), h)"},
        {"self of a method returning a reference", "h:WriteByte(7) return rawequal(Host.Itself(h), h) and h:Length() == 1"},
        {"a value copy is another object", "local c = Host.Copy(h) return not rawequal(c, h) and rawequal(Host.Itself(c), c)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kept.reset();
        // Read after kept is cleared and before the new buffer is made, so it counts neither the
        // previous case's object nor this one's.
        const int before = Buffer::alive;
        state.SetGlobal("h", LuaValue::HandOver(std::make_shared<Buffer>()));
        Exec(std::string("ok = (function() ") + c.script + " end)()");
        EXPECT_TRUE(Eval("ok").AsBool());
        // First the userdata go while C++ may still hold its share, then that share is dropped,
        // and a last collection catches any userdata left over. Only after all three must the
        // count be back at its start.
        Exec("h = nil collectgarbage() collectgarbage()");
        kept.reset();
        Exec("collectgarbage() collectgarbage()");
        EXPECT_EQ(Buffer::alive, before) << "every userdata released its object";
    }
}

// The global g still refers to the buffer and no collection is requested, so it is closing the
// state that must finalize the userdata and drop the last share.
TEST_F(ObjectLifetimeTest, ClosingTheStateReleasesOwnedObjects) {
    std::weak_ptr<Buffer> weakGiven = given;
    Exec("g = Host.Give()");
    given.reset();
    state.Dispose();
    EXPECT_TRUE(weakGiven.expired());
}

} // namespace
} // namespace velmor::test
