#include "platform/lua/ValueGlue.h"

#include "platform/lua/EmbeddedChunk.h"

namespace velmor::embedded {
extern const platform::lua::EmbeddedChunk ValueTypes;
} // namespace velmor::embedded

namespace velmor::platform::lua {

void OpenValueTypes(lua_State* L) {
    if (LoadEmbedded(L, embedded::ValueTypes) != 0) lua_error(L);
    lua_call(L, 0, 5); // Vector2, Vector3, Vector4, Color, Quaternion; also made globals
    lua_pop(L, 1);     // no native type is a rotation
    lua_setfield(L, LUA_REGISTRYINDEX, ValueShape<Color>::kMeta);
    lua_setfield(L, LUA_REGISTRYINDEX, ValueShape<Vec4>::kMeta);
    lua_setfield(L, LUA_REGISTRYINDEX, ValueShape<Vec3>::kMeta);
    lua_setfield(L, LUA_REGISTRYINDEX, ValueShape<Vec2>::kMeta);
}

} // namespace velmor::platform::lua
