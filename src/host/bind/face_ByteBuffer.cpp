// The scripts' face of ByteBuffer: Velmor.ByteBuffer, members in registration order. New()
// makes an empty write-mode buffer; New(bytes), with a byte array (or a Lua string), a
// read-mode buffer over a copy of those bytes; New(nil) a write-mode one. ReadString pushes
// the string straight from the buffer's bytes.
//
// Under LuaJIT the fixed-width reads and ReadString also get a fast path: a Lua function that
// calls a plain C function through the FFI, which the JIT compiles into the script's own
// trace. It reads only what is certainly there (a live read-mode buffer with enough bytes);
// anything else (the wrong mode, a closed buffer, the end of the data, another object) goes
// to the bound method, which raises the usual error. Results are the bound method's.
#include <lua.hpp>

#include <string>

#include "host/network/ByteBuffer.h"
#include "platform/lua/EmbeddedChunk.h"
#include "platform/lua/ObjectBox.h"
#include "platform/lua/Registry.h"

namespace velmor::embedded {
// Arguments: the class table, the instance metatable, then the C functions in the order the
// script takes them. Does nothing where the FFI is missing (PUC Lua).
extern const platform::lua::EmbeddedChunk ByteBufferFastReads;
} // namespace velmor::embedded

namespace velmor {

namespace lua = platform::lua;

namespace {

// The buffer in a ByteBuffer userdata's payload when `n` bytes can be read from it; the Lua
// side has checked that the userdata is a ByteBuffer (its metatable).
ByteBuffer* Readable(void* payload, std::size_t n) noexcept {
    auto* box = static_cast<lua::ObjectBox*>(payload);
    if (box->magic != lua::ObjectBox::kMagic || !box->IsAlive()) return nullptr;
    auto* buffer = static_cast<ByteBuffer*>(box->ptr);
    return buffer->IsReadMode() && buffer->Remaining() >= n ? buffer : nullptr;
}

// Each returns 1 with the value in *out, or 0 having read nothing. They never throw.
int FastReadByte(void* p, std::int32_t* out) noexcept {
    ByteBuffer* b = Readable(p, 1);
    return b ? (*out = b->ReadByte(), 1) : 0;
}
int FastReadShort(void* p, std::int32_t* out) noexcept {
    ByteBuffer* b = Readable(p, 2);
    return b ? (*out = b->ReadShort(), 1) : 0;
}
int FastReadInt(void* p, std::int32_t* out) noexcept {
    ByteBuffer* b = Readable(p, 4);
    return b ? (*out = b->ReadInt(), 1) : 0;
}
int FastReadFloat(void* p, float* out) noexcept {
    ByteBuffer* b = Readable(p, 4);
    return b ? (*out = b->ReadFloat(), 1) : 0;
}
int FastReadDouble(void* p, double* out) noexcept {
    ByteBuffer* b = Readable(p, 8);
    return b ? (*out = b->ReadDouble(), 1) : 0;
}
int FastReadString(void* p, const char** data, std::size_t* size) noexcept {
    ByteBuffer* b = Readable(p, 2);
    if (!b) return 0;
    const std::string_view s = b->ReadStringView();
    *data = s.data();
    *size = s.size();
    return 1;
}

void InstallFastReads(lua_State* L, const lua::ClassInfo& info) {
    const int top = lua_gettop(L);
    if (lua::LoadEmbedded(L, embedded::ByteBufferFastReads) != 0) {
        lua_settop(L, top);
        return;
    }
    lua::PushRef(L, info.classTable);
    lua::PushRef(L, info.metatable);
    for (void* fn : {reinterpret_cast<void*>(&FastReadByte), reinterpret_cast<void*>(&FastReadShort),
                     reinterpret_cast<void*>(&FastReadInt), reinterpret_cast<void*>(&FastReadFloat),
                     reinterpret_cast<void*>(&FastReadDouble), reinterpret_cast<void*>(&FastReadString)})
        lua_pushlightuserdata(L, fn);
    lua_pcall(L, 8, 0, 0); // a failure leaves the bound methods in place
    lua_settop(L, top);
}

} // namespace

void BindByteBuffer(lua::Registry& r) {
    auto builder = r.Class<ByteBuffer>("Velmor", "ByteBuffer");
    builder.Method("Close", &ByteBuffer::Close)
        .Method("WriteByte", &ByteBuffer::WriteByte)
        .Method("WriteInt", &ByteBuffer::WriteInt)
        .Method("WriteShort", &ByteBuffer::WriteShort)
        .Method("WriteLong", &ByteBuffer::WriteLong)
        .Method("WriteFloat", &ByteBuffer::WriteFloat)
        .Method("WriteDouble", &ByteBuffer::WriteDouble)
        .Method("WriteString", &ByteBuffer::WriteString)
        .Method("WriteBytes",
                [](ByteBuffer& b, const std::optional<ByteArray>& bytes) {
                    if (!bytes) throw NullObjectError("ByteBuffer.WriteBytes: no byte array");
                    b.WriteBytes(*bytes);
                })
        .Method("WriteBuffer", &ByteBuffer::WriteBuffer)
        .Method("ReadByte", &ByteBuffer::ReadByte)
        .Method("ReadInt", &ByteBuffer::ReadInt)
        .Method("ReadShort", &ByteBuffer::ReadShort)
        .Method("ReadLong", &ByteBuffer::ReadLong)
        .Method("ReadFloat", &ByteBuffer::ReadFloat)
        .Method("ReadDouble", &ByteBuffer::ReadDouble)
        .Method("ReadString", &ByteBuffer::ReadStringView)
        .Method("ReadBytes", &ByteBuffer::ReadBytes)
        .Method("ReadBuffer", &ByteBuffer::ReadBuffer)
        .Method("ToBytes", &ByteBuffer::ToBytes)
        .Method("Flush", &ByteBuffer::Flush)
        .Constructor<>()
        .Constructor<std::optional<ByteArray>>()
        .ToString([](const ByteBuffer&) { return std::string("Velmor.ByteBuffer"); });
    builder.OnMembersStored(&InstallFastReads); // the FFI readers replace the bound ones
}

} // namespace velmor
