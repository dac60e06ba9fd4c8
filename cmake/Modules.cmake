# velmor_module(NAME DIR DEPS ...): one static library per source folder.
# Sources are globbed, so adding a file to a folder needs no CMake edit.
# Headers are included by their path below src/: #include "platform/engine/Scene.h".
set(VELMOR_HOST_MODULES "")

function(velmor_module name dir)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS} fmt::fmt Threads::Threads)
  else()
    # A folder with no sources yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS} fmt::fmt Threads::Threads)
  endif()
  target_include_directories(${name} SYSTEM INTERFACE ${TWEENY_INCLUDE_DIR})
  if(name MATCHES "^host_")
    set(VELMOR_HOST_MODULES ${VELMOR_HOST_MODULES} ${name} PARENT_SCOPE)
  endif()
endfunction()

# velmor_host: every host subsystem together; static libraries may refer to
# each other in a cycle, which CMake resolves by repeating them on the link line.
macro(velmor_link_host_cycle)
  foreach(m ${VELMOR_HOST_MODULES})
    get_target_property(kind ${m} TYPE)
    if(kind STREQUAL "STATIC_LIBRARY")
      set(others ${VELMOR_HOST_MODULES})
      list(REMOVE_ITEM others ${m})
      target_link_libraries(${m} PUBLIC ${others})
    endif()
  endforeach()
  add_library(velmor_host INTERFACE)
  target_link_libraries(velmor_host INTERFACE ${VELMOR_HOST_MODULES})
endmacro()

# velmor_test(NAME DIR DEPS ...): one GoogleTest program for a test folder.
function(velmor_test name dir)
  cmake_parse_arguments(T "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE VELMOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VELMOR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
