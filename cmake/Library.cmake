# Velmor as a library for native ports: libvelmor.a and libvelmor.so.0 made of every module,
# the public headers (include/velmor/ and the binder's headers they include), a CMake package
# (find_package(Velmor CONFIG) -> Velmor::velmor) and velmor.pc, all relocatable.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VELMOR_GENERATED_INCLUDE ${CMAKE_BINARY_DIR}/include)
configure_file(${CMAKE_SOURCE_DIR}/include/velmor/Version.h.in ${VELMOR_GENERATED_INCLUDE}/velmor/Version.h @ONLY)
target_include_directories(velmor_embed PUBLIC ${CMAKE_SOURCE_DIR}/include ${VELMOR_GENERATED_INCLUDE})

# The engine headers that velmor/Bindings.h includes (the binder's), found by the compiler at
# each build so the list cannot fall behind; installed under include/velmor/ with their paths
# (velmor.pc and the CMake package add that folder to the search path).
set(VELMOR_PUBLIC_ENGINE_HEADERS ${CMAKE_BINARY_DIR}/public-engine-headers.txt)
add_custom_target(public-headers ALL
  COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          "-DINCLUDES=${VELMOR_GENERATED_INCLUDE};${LUAJIT_INCLUDE_DIRS}" -DOUT=${VELMOR_PUBLIC_ENGINE_HEADERS}
          -P ${CMAKE_SOURCE_DIR}/cmake/PublicHeaders.cmake
  BYPRODUCTS ${VELMOR_PUBLIC_ENGINE_HEADERS} VERBATIM)

# What a program linking the static library also links (the shared library names them itself).
set(VELMOR_STATIC_LIBS
  -lluajit-5.1 -llua5.1-cjson -lcurl -lssl -lcrypto -lzip -lsqlite3 -lre2 -lstb -lsndfile -lvorbisfile -lvorbis -logg -lpng16 -lturbojpeg
  -lEGL -lGLESv2 -lfreetype -lharfbuzz -lz -lpthread -ldl -lm)

# fmt is compiled once into a library of our own: the port gets it with the modules.
set(module_archives velmor_fmt)
foreach(m ${VELMOR_MODULES})
  get_target_property(type ${m} TYPE)
  if(type STREQUAL "STATIC_LIBRARY")
    list(APPEND module_archives ${m})
  endif()
endforeach()

# The shared library: every module whole, linked against the system's shared libraries
# (LuaJIT too: a port and the C modules its scripts load share one VM library). Calls inside
# it are bound at link time.
file(WRITE ${CMAKE_BINARY_DIR}/velmor-shared.cpp "// The shared library is its modules, linked whole.\n")
add_library(velmor_shared SHARED ${CMAKE_BINARY_DIR}/velmor-shared.cpp)
set(whole "")
foreach(m ${module_archives})
  string(APPEND whole " $<TARGET_FILE:${m}>")
endforeach()
target_link_options(velmor_shared PRIVATE "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
target_link_libraries(velmor_shared PRIVATE ${module_archives})
target_include_directories(velmor_shared PUBLIC
  $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}/include> $<BUILD_INTERFACE:${VELMOR_GENERATED_INCLUDE}>)
set_target_properties(velmor_shared PROPERTIES OUTPUT_NAME velmor VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR} VELMOR_DYNAMIC_LUAJIT ON)
target_link_options(velmor_shared PRIVATE LINKER:-Bsymbolic-functions LINKER:--no-undefined)

# The static library: the module archives joined into one.
set(velmor_static ${CMAKE_BINARY_DIR}/lib/libvelmor.a)
set(mri "create ${velmor_static}\n")
foreach(m ${module_archives})
  string(APPEND mri "addlib $<TARGET_FILE:${m}>\n")
endforeach()
string(APPEND mri "save\nend\n")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/velmor-static.mri CONTENT "${mri}")
add_custom_command(OUTPUT ${velmor_static}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/lib
  COMMAND ${CMAKE_COMMAND} -E rm -f ${velmor_static}
  COMMAND ${CMAKE_AR} -M < ${CMAKE_BINARY_DIR}/velmor-static.mri
  DEPENDS ${module_archives} ${CMAKE_BINARY_DIR}/velmor-static.mri COMMENT "Joining the modules into libvelmor.a" VERBATIM)
add_custom_target(velmor_static ALL DEPENDS ${velmor_static})
add_custom_target(velmor-library DEPENDS velmor_shared velmor_static)

# Installation: programs (apps/), then the library, headers, package files and man pages.
install(TARGETS velmor_shared EXPORT VelmorTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/velmor)
install(FILES ${velmor_static} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# A stripped install (cmake --install --strip, the Debian package) drops the archive's debug
# information too; its symbols stay.
install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND ${CMAKE_STRIP} --strip-debug \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/libvelmor.a\")
endif()" COMPONENT dev)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/velmor DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT dev FILES_MATCHING PATTERN "*.h")
install(FILES ${VELMOR_GENERATED_INCLUDE}/velmor/Version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/velmor COMPONENT dev)
install(CODE "file(STRINGS \"${VELMOR_PUBLIC_ENGINE_HEADERS}\" headers)
foreach(h \${headers})
  get_filename_component(dir \${h} DIRECTORY)
  file(INSTALL \"${CMAKE_SOURCE_DIR}/src/\${h}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_INCLUDEDIR}/velmor/\${dir}\")
endforeach()" COMPONENT dev)

set(VELMOR_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Velmor)
install(EXPORT VelmorTargets NAMESPACE Velmor:: DESTINATION ${VELMOR_CMAKE_DIR} COMPONENT dev)
string(REPLACE ";" " " VELMOR_STATIC_LIBS_TEXT "${VELMOR_STATIC_LIBS}")
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/VelmorConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VelmorConfig.cmake INSTALL_DESTINATION ${VELMOR_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VelmorConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VelmorConfig.cmake ${CMAKE_BINARY_DIR}/VelmorConfigVersion.cmake
  DESTINATION ${VELMOR_CMAKE_DIR} COMPONENT dev)
configure_file(${CMAKE_SOURCE_DIR}/cmake/velmor.pc.in ${CMAKE_BINARY_DIR}/velmor.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/velmor.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
