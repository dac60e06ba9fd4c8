# What `cmake --install` puts under the prefix besides the library (cmake/Library.cmake): the
# programs, their man pages and the demo game's sources; and `make deb`: the Debian packages
# velmor (programs, runtime library, man pages) and velmor-dev (headers, static library,
# CMake package, velmor.pc), made by CPack.
set(VELMOR_PROGRAMS velmor-player velmor-bundle velmor-game-server velmor-web-server)
install(TARGETS ${VELMOR_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)

# Man pages are written from each program's --help, which its option table prints; they and
# the Debian changelog are installed compressed, as Debian's policy asks.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELMOR_GZIP gzip REQUIRED)
set(compressed "")
foreach(program ${VELMOR_PROGRAMS})
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/man-page.py $<TARGET_FILE:${program}> ${PROJECT_VERSION} ${page}
    COMMAND ${VELMOR_GZIP} -9nf ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/scripts/man-page.py
    COMMENT "Man page of ${program}" VERBATIM)
  list(APPEND compressed ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endforeach()
set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
  COMMAND sh -c "${VELMOR_GZIP} -9nc ${CMAKE_SOURCE_DIR}/cmake/debian/changelog > ${changelog}"
  DEPENDS ${CMAKE_SOURCE_DIR}/cmake/debian/changelog VERBATIM)
list(APPEND compressed ${changelog})
add_custom_target(man-pages ALL DEPENDS ${compressed})
foreach(component runtime dev)
  set(package velmor)
  if(component STREQUAL "dev")
    set(package velmor-dev)
  endif()
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${changelog}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/demo DESTINATION ${CMAKE_INSTALL_DATADIR}/velmor/examples COMPONENT runtime)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/embed DESTINATION ${CMAKE_INSTALL_DATADIR}/velmor/examples COMPONENT dev)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmor)
set(CPACK_PACKAGE_VENDOR "Velmor")
set(CPACK_PACKAGE_CONTACT "Velmor maintainers <maintainers@velmor.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
# The runtime library's shlibs file and ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME velmor)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME velmor-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "native host for mobile games written in Lua, headless
Velmor runs games whose gameplay is written in Lua 5.1 (LuaJIT) on a
headless engine: in CI, as bot clients against game servers, and as the
base of a native port. This package holds the player, the bundle builder,
the loopback game and web servers, and the embedding library.")
set(CPACK_COMPONENT_DEV_DESCRIPTION "native host for games written in Lua (development files)
Headers, the static library, the CMake package and the pkg-config file
for embedding Velmor in a native program, and an embedding example.")
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
# The player opens its drawing, sound, transfer, font and archive libraries on first use, so
# the binaries' own list of libraries does not name them: they are listed here.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS
  "libcurl4, libssl3, libzip4, libre2-9, libsndfile1, libvorbisfile3, libpng16-16, libturbojpeg0, libegl1, libgles2, libegl-mesa0, libgl1-mesa-dri, libfreetype6, libharfbuzz0b, libstb0, fonts-dejavu-core, lua-cjson")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS "lua-busted, lua-socket")
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "velmor (= ${PROJECT_VERSION}), libluajit2-5.1-dev, pkg-config")
set(CPACK_DEBIAN_DEV_PACKAGE_SUGGESTS
  "libcurl4-openssl-dev, libssl-dev, libzip-dev, libsqlite3-dev, libre2-dev, libstb-dev, libsndfile1-dev, libvorbis-dev, libpng-dev, libturbojpeg0-dev, libegl-dev, libgles-dev, libfreetype-dev, libharfbuzz-dev, lua-cjson-dev")
include(CPack)
