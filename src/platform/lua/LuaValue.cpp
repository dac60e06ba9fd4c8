/*
 * Moves values between a Lua stack and a C++ variant whose index doubles as the kind. FromStack
 * picks the alternative from the Lua type: simple values and byte arrays are copied, while tables,
 * functions and whatever has no C++ form stay live handles. PushOther goes the other way for what
 * the inline Push does not handle itself. Handles and objects read from a script are tied to one
 * StateCore, so pushing them into another state gives nil. The typed accessors return a neutral
 * default on a kind mismatch, and equality largely builds on them.
 */
#include "platform/lua/LuaValue.h"

#include <cstdio>

#include "platform/lua/ByteArray.h"
#include "platform/lua/Enum.h"
#include "platform/lua/Errors.h"
#include "platform/lua/Int64.h"
#include "platform/lua/ObjectBox.h"
#include "platform/lua/StateCore.h"

namespace velmor::platform::lua {

namespace {
// Fallbacks for the accessors that return by reference: a default built inside the accessor would
// dangle once it returned.
const std::string kEmptyString;
const std::vector<uint8_t> kEmptyBytes;
const LuaValue::Array kEmptyArray;

// get_if matches the exact alternative only, so asking for LuaReference finds nothing while a
// LuaTable is held, although a LuaTable pointer converts to a LuaReference one.
template <class T, class V>
const T* Alt(const V& v) {
    return std::get_if<T>(&v);
}
} // namespace

bool LuaValue::IsTruthy() const {
    if (IsNil()) return false;
    if (auto b = Alt<bool>(m_Value)) return *b;
    return true;
}

bool LuaValue::AsBool() const {
    auto b = Alt<bool>(m_Value);
    return b && *b;
}

// Slow path of AsNumber, reached when no double is held. Beyond 2^53 the result is rounded:
// 9007199254740993 gives 9007199254740992.
double LuaValue::IntegerAsNumber() const {
    if (auto i = Alt<int64_t>(m_Value)) return static_cast<double>(*i);
    return 0;
}

int64_t LuaValue::AsInteger() const {
    if (auto i = Alt<int64_t>(m_Value)) return *i;
    if (auto d = Alt<double>(m_Value)) {
        // Converting a double outside the int64 range is undefined behaviour, hence the test. The
        // upper bound is exclusive because 2^63 itself does not fit, and NaN fails both
        // comparisons and ends up as 0. Fractions are cut toward zero: -2.7 gives -2.
        if (*d >= -9223372036854775808.0 && *d < 9223372036854775808.0) return static_cast<int64_t>(*d);
    }
    return 0;
}

const std::string& LuaValue::AsString() const {
    auto s = Alt<std::string>(m_Value);
    return s ? *s : kEmptyString;
}

LuaTable LuaValue::AsTable() const {
    auto t = Alt<LuaTable>(m_Value);
    return t ? *t : LuaTable();
}

LuaFunction LuaValue::AsFunction() const {
    auto f = Alt<LuaFunction>(m_Value);
    return f ? *f : LuaFunction();
}

const std::vector<uint8_t>& LuaValue::AsBytes() const {
    auto b = Alt<std::vector<uint8_t>>(m_Value);
    return b ? *b : kEmptyBytes;
}

const LuaValue::Array& LuaValue::AsArray() const {
    auto a = Alt<std::shared_ptr<Array>>(m_Value);
    // Copies of an array value share one vector through the shared_ptr, so the items returned here
    // are the shared ones.
    return a && *a ? **a : kEmptyArray;
}

const ObjectValue* LuaValue::AsObjectValue() const { return Alt<ObjectValue>(m_Value); }

std::string LuaValue::ToDisplayString() const {
    char buf[64];
    switch (GetKind()) {
    case Kind::Nil: return "nil";
    case Kind::Boolean: return AsBool() ? "true" : "false";
    // Fourteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, and 3.0 as 3.
    case Kind::Number: std::snprintf(buf, sizeof buf, "%.14g", AsNumber()); return buf;
    case Kind::Integer: return std::to_string(AsInteger());
    case Kind::String: return AsString();
    case Kind::Table: return "table";
    case Kind::Function: return "function";
    case Kind::Reference: return "reference";
    case Kind::Bytes: return "byte array (" + std::to_string(AsBytes().size()) + ")";
    case Kind::Array: return "array (" + std::to_string(AsArray().size()) + ")";
    case Kind::Object: return AsObjectValue()->IsAlive() ? "object" : "null";
    }
    return {};
}

// Reached from Push once a double is ruled out. What cannot be represented in this state is pushed
// as nil rather than skipped, so callers such as the array loop below still find a value to
// consume.
void LuaValue::PushOther(lua_State* L, StateCore& core) const {
    switch (GetKind()) {
    case Kind::Nil: lua_pushnil(L); return;
    case Kind::Boolean: lua_pushboolean(L, *std::get_if<bool>(&m_Value)); return;
    case Kind::Number: lua_pushnumber(L, *std::get_if<double>(&m_Value)); return;
    case Kind::Integer: PushInt64(L, core, *std::get_if<int64_t>(&m_Value)); return;
    case Kind::String: {
        const std::string& str = *std::get_if<std::string>(&m_Value);
        // The explicit length keeps embedded zero bytes, which a C-string push would cut off.
        lua_pushlstring(L, str.data(), str.size());
        return;
    }
    case Kind::Table:
    case Kind::Function:
    case Kind::Reference: {
        // For these three kinds exactly one of the lookups matches, so r is set by the time it is
        // dereferenced.
        const LuaReference* r = Alt<LuaReference>(m_Value);
        if (auto t = Alt<LuaTable>(m_Value)) r = t;
        if (auto f = Alt<LuaFunction>(m_Value)) r = f;
        if (r->Core().get() == &core)
            r->PushValue(L);
        else
            lua_pushnil(L); // a handle of another state
        return;
    }
    case Kind::Bytes: PushByteArray(L, core, AsBytes().data(), AsBytes().size()); return;
    case Kind::Array: {
        const Array& items = AsArray();
        lua_createtable(L, static_cast<int>(items.size()), 0);
        for (size_t i = 0; i < items.size(); ++i) {
            // Recurses for nested arrays. lua_rawseti then pops the item, leaving the table on top
            // for the next round; items[0] lands at index 1, and a nil item leaves a hole.
            items[i].Push(L, core);
            lua_rawseti(L, -2, static_cast<int>(i + 1));
        }
        return;
    }
    case Kind::Object: {
        const ObjectValue& o = *AsObjectValue();
        // `info` belongs to the state the object was read from, so the box route needs the same
        // core. An object made in C++ has no info and goes through its push function; one read
        // from another state has neither route and becomes nil.
        if (!o.IsAlive())
            lua_pushnil(L);
        else if (o.info && o.core.get() == &core)
            PushObjectBox(L, core, *o.info, o.ptr, o.identity, o.token, o.owner);
        else if (o.push)
            o.push(L, core, o);
        else
            lua_pushnil(L);
        return;
    }
    }
}

LuaValue LuaValue::FromStack(lua_State* L, StateCore& core, int idx) {
    // Makes a relative index absolute so that it still names the same slot after a push: with 5
    // values on the stack, -2 becomes 4. Pseudo-indices such as the registry are left as they are.
    idx = idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
    switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL: return {};
    case LUA_TBOOLEAN: return LuaValue(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER: return LuaValue(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
        size_t n = 0;
        // The type is already known to be a string, so lua_tolstring does not convert the slot in
        // place. The bytes are copied because Lua may free them once the string is collected.
        const char* s = lua_tolstring(L, idx, &n);
        return LuaValue(std::string(s, n));
    }
    case LUA_TTABLE: return LuaValue(LuaTable(core.shared_from_this(), L, idx));
    case LUA_TFUNCTION: return LuaValue(LuaFunction(core.shared_from_this(), L, idx));
    case LUA_TUSERDATA: {
        // The C++ side may keep this value and push it again later, so a handed-over box has to
        // enter the identity cache now; otherwise that push would create a second userdata for the
        // same object.
        if (ObjectBox* box = UseObjectBox(L, idx)) {
            ObjectValue o;
            o.ptr = box->ptr;
            o.identity = box->identity;
            o.token = box->token;
            o.owner = box->owner;
            o.info = box->info;
            o.core = core.shared_from_this();
            o.key = box->info->key;
            return LuaValue(std::move(o));
        }
        bool isBytes = false;
        auto bytes = ToByteArray(L, idx, &isBytes);
        if (isBytes) return LuaValue(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        int64_t e = 0;
        // Only the numeric value of an enum survives: it comes back as an Integer.
        if (ToAnyEnum(L, idx, &e)) return LuaValue(e);
        break;
    }
    default:
        if (lua_type(L, idx) == kLuaTypeCData) {
            // Other cdata makes ToInt64 throw; swallowing ArgumentError lets it fall through to
            // the plain reference below.
            try {
                return LuaValue(ToInt64(L, core, idx));
            } catch (const ArgumentError&) {
            }
        }
        break;
    }
    return LuaValue(LuaReference(core.shared_from_this(), L, idx));
}

bool operator==(const LuaValue& a, const LuaValue& b) {
    using K = LuaValue::Kind;
    K ka = a.GetKind(), kb = b.GetKind();
    bool numeric = (ka == K::Number || ka == K::Integer) && (kb == K::Number || kb == K::Integer);
    if (numeric) {
        // Two integers are compared exactly, since as doubles 2^53 and 2^53 + 1 would look equal.
        // A mixed pair goes through double, so 3 equals 3.0.
        if (ka == K::Integer && kb == K::Integer) return a.AsInteger() == b.AsInteger();
        return a.AsNumber() == b.AsNumber();
    }
    if (ka != kb) return false;
    switch (ka) {
    case K::Nil: return true;
    case K::Boolean: return a.AsBool() == b.AsBool();
    case K::String: return a.AsString() == b.AsString();
    case K::Table: return a.AsTable() == b.AsTable();
    case K::Function: return a.AsFunction() == b.AsFunction();
    case K::Reference: return std::get<LuaReference>(a.m_Value) == std::get<LuaReference>(b.m_Value);
    case K::Bytes: return a.AsBytes() == b.AsBytes();
    case K::Array: return a.AsArray() == b.AsArray();
    case K::Object: {
        const ObjectValue* oa = a.AsObjectValue();
        const ObjectValue* ob = b.AsObjectValue();
        // Follows ObjectEq: a dead object counts as null, so two dead ones are equal, and live
        // ones match by complete-object address whatever their static types.
        const void* ia = oa->IsAlive() ? oa->identity : nullptr;
        const void* ib = ob->IsAlive() ? ob->identity : nullptr;
        return ia == ib;
    }
    default: return false;
    }
}

} // namespace velmor::platform::lua
