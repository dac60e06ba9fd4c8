# velmor_module(NAME DIR DEPS ... [EXCLUDE SUBDIR ...]): one static library per source
# folder. Sources are globbed, so adding a file to a folder needs no CMake edit; EXCLUDE
# leaves out subfolders that are modules of their own. Headers are included by their path
# below src/: #include "platform/engine/Scene.h".
set(VELMOR_HOST_MODULES "")
set(VELMOR_MODULES "")

function(velmor_module name dir)
  cmake_parse_arguments(M "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  foreach(sub ${M_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${dir}/${sub}/")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS} velmor::fmt Threads::Threads)
  else()
    # A folder with no sources yet: headers only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS} velmor::fmt Threads::Threads)
  endif()
  target_include_directories(${name} SYSTEM INTERFACE ${TWEENY_INCLUDE_DIR})
  # Kept for the layer check: which folder is this module's, and what it may use.
  set_property(GLOBAL PROPERTY VELMOR_DIR_${name} ${dir})
  set_property(GLOBAL PROPERTY VELMOR_DEPS_${name} ${M_DEPS})
  set(VELMOR_MODULES ${VELMOR_MODULES} ${name} PARENT_SCOPE)
  if(name MATCHES "^host_")
    set(VELMOR_HOST_MODULES ${VELMOR_HOST_MODULES} ${name} PARENT_SCOPE)
  endif()
endfunction()

# velmor_widget_lists(MODULE DIR): the widgets in DIR register themselves by file name. Every
# template_<W>.cpp defines Register<W>Templates(ComponentTypes&), every face_<W>.cpp
# Add<W>Faces(WidgetFaces&); the lists that call them, widget_templates.inc and
# widget_faces.inc (one VELMOR_WIDGET(W) line per file, in name order), are made here from the
# folder. A new widget's files are found at the next build (the glob is checked then); a file
# without its function fails the link, naming it, and one without its <W>.h beside it is
# refused here.
function(velmor_widget_lists module dir)
  foreach(kind template face)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/${kind}_*.cpp)
    set(lines "")
    foreach(f ${files})
      get_filename_component(stem ${f} NAME_WE)
      string(REGEX REPLACE "^${kind}_" "" widget ${stem})
      if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${widget}.h)
        message(FATAL_ERROR "${dir}/${stem}.cpp: no ${widget}.h beside it (a widget's files share its name)")
      endif()
      string(APPEND lines "VELMOR_WIDGET(${widget})\n")
    endforeach()
    # Written only when the list changes, so an unchanged folder rebuilds nothing.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/${dir}/widget_${kind}s.inc CONTENT "${lines}" @ONLY)
  endforeach()
  target_include_directories(${module} PRIVATE ${CMAKE_BINARY_DIR}/generated/${dir})
endfunction()

# The modules `name` may use: its DEPS and theirs, all the way down.
function(velmor_module_closure name out)
  set(seen "")
  set(todo ${name})
  while(todo)
    list(POP_FRONT todo m)
    get_property(deps GLOBAL PROPERTY VELMOR_DEPS_${m})
    foreach(d ${deps})
      get_property(known GLOBAL PROPERTY VELMOR_DIR_${d} SET)
      if(known AND NOT d IN_LIST seen)
        list(APPEND seen ${d})
        list(APPEND todo ${d})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Writes the module map that cmake/CheckLayers.cmake reads (the "layering" test): one line
# per module, "name|folder|modules it may include". Call after the last velmor_module.
function(velmor_check_layers)
  set(map "")
  foreach(m ${VELMOR_MODULES})
    get_property(dir GLOBAL PROPERTY VELMOR_DIR_${m})
    velmor_module_closure(${m} allowed)
    string(REPLACE ";" "," allowed "${allowed}")
    string(APPEND map "${m}|${dir}|${allowed}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/velmor-modules.txt "${map}")
endfunction()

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

# velmor_lua_chunk(MODULE FILE CHUNKNAME [SOURCE]): the Lua script FILE (beside the module's
# sources) is compiled to LuaJIT bytecode when the program is built, by tools/lua-chunk, and
# linked into MODULE as the EmbeddedChunk velmor::embedded::<file name without .lua>, loaded
# under CHUNKNAME (platform/lua/EmbeddedChunk.h). Start-up then parses none of the runtime's
# Lua. SOURCE: the chunk keeps its source only, parsed when loaded.
function(velmor_lua_chunk module file chunkname)
  cmake_parse_arguments(C "SOURCE" "" "" ${ARGN})
  get_filename_component(symbol ${file} NAME_WE)
  set(out ${CMAKE_BINARY_DIR}/lua-chunks/${symbol}.cpp)
  set(mode "")
  if(C_SOURCE)
    set(mode --source-only)
  endif()
  add_custom_command(OUTPUT ${out}
    COMMAND velmor-lua-chunk ${mode} ${CMAKE_SOURCE_DIR}/${file} ${chunkname} ${symbol} ${out}
    DEPENDS velmor-lua-chunk ${CMAKE_SOURCE_DIR}/${file}
    COMMENT "Lua bytecode of ${file}" VERBATIM)
  target_sources(${module} PRIVATE ${out})
endfunction()
