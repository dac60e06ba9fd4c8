// The scripts' face of ByteBuffer: Velmor.ByteBuffer, members in registration order. New
// makes an empty write-mode buffer and takes no arguments. ReadString pushes the string
// straight from the buffer's bytes.
#include "host/network/ByteBuffer.h"
#include "platform/lua/Registry.h"

namespace velmor {

namespace lua = platform::lua;

// Chains one registration per script-visible member. The quoted name is what scripts call and the
// pointer is what runs, so a C++ rename leaves scripts alone while a changed string breaks them.
// The two agree except for ReadString, which runs ReadStringView, and WriteBytes, which goes
// through a lambda.
void BindByteBuffer(lua::Registry& r) {
    r.Class<ByteBuffer>("Velmor", "ByteBuffer")
        .Method("Close", &ByteBuffer::Close)
        .Method("WriteByte", &ByteBuffer::WriteByte)
        .Method("WriteInt", &ByteBuffer::WriteInt)
        .Method("WriteShort", &ByteBuffer::WriteShort)
        .Method("WriteLong", &ByteBuffer::WriteLong)
        .Method("WriteFloat", &ByteBuffer::WriteFloat)
        .Method("WriteDouble", &ByteBuffer::WriteDouble)
        .Method("WriteString", &ByteBuffer::WriteString)
        .Method("WriteBytes",
                [](ByteBuffer& b, const std::optional<ByteArray>& bytes) {
                    // The argument is optional, so a call without an array gets an error naming
                    // the method. Dereferencing an optional that holds no value would be undefined
                    // behaviour. An array of zero bytes still counts as a value and passes on to
                    // WriteBytes.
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
        .ToString([](const ByteBuffer&) { return std::string("Velmor.ByteBuffer"); });
}

} // namespace velmor
