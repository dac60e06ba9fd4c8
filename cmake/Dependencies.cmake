# Every dependency comes from a Debian package; scripts/install-deps.sh installs them.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
# fmt is used in its header-only form: Debian ships it as a shared library only, and a
# program that loads libfmt.so also loads the shared libstdc++ (see apps/CMakeLists.txt).
add_library(velmor_fmt INTERFACE)
target_link_libraries(velmor_fmt INTERFACE fmt::fmt-header-only)
add_library(velmor::fmt ALIAS velmor_fmt)
find_package(CLI11 CONFIG REQUIRED)
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(RE2 REQUIRED IMPORTED_TARGET re2)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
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
target_link_libraries(velmor_luajit INTERFACE PkgConfig::LUAJIT ${LUA_CJSON_STATIC})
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
