/*
 * Supplies the C++ side for binding checks: an enum, a chain of three components and a byte
 * container. The components inherit from one another down to PanelManager, giving inherited
 * methods, a public field, a static function, a getter and setter pair and a method that throws.
 * CreatePanel stores what it was given, so the values that crossed can be read afterwards. Buffer
 * holds its bytes apart from one signed and one unsigned 64-bit number, and a static count goes up
 * in its constructors and down in its destructor.
 */
#pragma once
// Small host-like classes the binder tests bind: an engine-component hierarchy (registered
// with its bases after the derived classes, as the host does) and a plain buffer class.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/SceneObject.h"
#include "platform/lua/LuaReference.h"
#include "platform/lua/LuaValue.h"

namespace velmor::test {

namespace lua = platform::lua;
using platform::Ref;
using platform::SceneObject;

class BaseComponent : public platform::Component {
public:
    const char* KindName() const override { return "BaseComponent"; }
    std::string Greet(const std::string& who) const { return "hello " + who; }
    int baseValue = 5;
};

class ManagerComponent : public BaseComponent {
public:
    const char* KindName() const override { return "ManagerComponent"; }
    static int Instances() { return 3; }
};

// Two call forms of CreatePanel: (name, parent, table [, function = none]).
class PanelManager : public ManagerComponent {
public:
    const char* KindName() const override { return "PanelManager"; }
    struct Created {
        std::string name;
        Ref<SceneObject> parent;
        lua::LuaTable table;
        lua::LuaFunction done;
    };
    void CreatePanel(const std::string& name, Ref<SceneObject> parent, lua::LuaTable table, lua::LuaFunction done) {
        // Stores copies of the handles, so the table and the function stay referenced from C++ for
        // as long as the entry exists; done may be a none handle.
        created.push_back({name, parent, table, done});
    }
    std::vector<Created> created;
    int Interval() const { return m_Interval; }
    void SetInterval(int v) { m_Interval = v; }
    void Fail(const std::string& why) { throw std::runtime_error(why); }

private:
    int m_Interval = 1;
};

enum class AnimateType { None = 0, Golf = 1 };

// A plain class: made by scripts with New, owned through shared_ptr.
class Buffer {
public:
    Buffer() { ++alive; }
    explicit Buffer(std::vector<uint8_t> bytes) : m_Bytes(std::move(bytes)) { ++alive; }
    Buffer(const Buffer& other) : m_Bytes(other.m_Bytes) { ++alive; }
    ~Buffer() { --alive; }
    static inline int alive = 0;

    // Keeps the low eight bits: 300 is stored as 44 and -1 as 255.
    void WriteByte(int v) { m_Bytes.push_back(static_cast<uint8_t>(v)); }
    // Replaces the one stored number and adds nothing to the bytes, so Length doesn't change.
    void WriteLong(int64_t v) { m_Long = v; }
    int64_t ReadLong() const { return m_Long; }
    void WriteULong(uint64_t v) { m_ULong = v; }
    uint64_t ReadULong() const { return m_ULong; }
    void WriteBytes(const std::vector<uint8_t>& bytes) { m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end()); }
    std::vector<uint8_t> ToBytes() const { return m_Bytes; }
    void WriteBuffer(const std::string& raw) { m_Bytes.insert(m_Bytes.end(), raw.begin(), raw.end()); }
    std::string ReadBuffer() const { return std::string(m_Bytes.begin(), m_Bytes.end()); }
    size_t Length() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
    int64_t m_Long = 0;
    uint64_t m_ULong = 0;
};

} // namespace velmor::test
