# Every dependency comes from a Debian package; scripts/install-deps.sh installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
# fmt compiled once, into a static library of our own from Debian's headers: Debian ships
# it as a shared library only, and a program that loads libfmt.so also loads the shared
# libstdc++ (see apps/CMakeLists.txt). Units include fmt without FMT_HEADER_ONLY.
add_library(velmor_fmt STATIC ${CMAKE_CURRENT_LIST_DIR}/FmtLibrary.cpp)
get_target_property(VELMOR_FMT_INCLUDES fmt::fmt-header-only INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(velmor_fmt SYSTEM PUBLIC ${VELMOR_FMT_INCLUDES})
add_library(velmor::fmt ALIAS velmor_fmt)
find_package(CLI11 CONFIG REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
# Decoders of outside images and Ogg Vorbis sound: built for hostile input.
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# The renderer: EGL (surfaceless Mesa) and OpenGL ES 3, linked at build time; no driver
# loads until the first picture is asked for.
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)

# LuaJIT plus the static lua-cjson, whose lua_* symbols resolve against LuaJIT.
# Never let -llua5.1 into this link: it would silently replace LuaJIT.
find_library(LUA_CJSON_STATIC NAMES liblua5.1-cjson.a REQUIRED)
add_library(velmor_luajit INTERFACE)
# LuaJIT is linked in: every call of the binder and the handles into the VM is then a direct
# call instead of one through the procedure linkage table, which costs more here than the
# work of the small API functions themselves. The API stays exported for the C modules that
# scripts load (busted's lfs, term and system).
find_library(LUAJIT_STATIC NAMES libluajit-5.1.a)
# A target with the property VELMOR_DYNAMIC_LUAJIT (the shared embedding library) links the
# system's shared LuaJIT and lua-cjson instead.
find_library(LUA_CJSON_SHARED NAMES liblua5.1-cjson.so REQUIRED)
set(dynamic_luajit "$<BOOL:$<TARGET_PROPERTY:VELMOR_DYNAMIC_LUAJIT>>")
if(LUAJIT_STATIC)
  target_include_directories(velmor_luajit SYSTEM INTERFACE ${LUAJIT_INCLUDE_DIRS})
  target_link_libraries(velmor_luajit INTERFACE
    "$<${dynamic_luajit}:PkgConfig::LUAJIT;${LUA_CJSON_SHARED}>"
    "$<$<NOT:${dynamic_luajit}>:${LUA_CJSON_STATIC};${LUAJIT_STATIC};${CMAKE_DL_LIBS};m>")
  foreach(api lua_ luaL_ luaopen_ luaJIT_)
    target_link_options(velmor_luajit INTERFACE "$<$<NOT:${dynamic_luajit}>:LINKER:--export-dynamic-symbol=${api}*>")
  endforeach()
else()
  target_link_libraries(velmor_luajit INTERFACE PkgConfig::LUAJIT ${LUA_CJSON_STATIC})
endif()
add_library(velmor::luajit ALIAS velmor_luajit)

# Standalone Asio is header-only and ships no CMake config.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(velmor_asio INTERFACE)
target_include_directories(velmor_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(velmor_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(velmor_asio INTERFACE Threads::Threads)
add_library(asio::asio ALIAS velmor_asio)

# tweeny: header-only, no CMake config.
find_path(TWEENY_INCLUDE_DIR tweeny/tweeny.h REQUIRED)

if(VELMOR_TESTS)
  find_package(GTest REQUIRED)
endif()
if(VELMOR_BENCH)
  find_package(benchmark REQUIRED)
endif()
