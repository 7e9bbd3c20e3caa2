# morva_add_library(NAME EXPORT_MACRO_PREFIX ... LIBS <deps>)
# One shared library from every source under src/, public headers under include/,
# an export header generated into the build tree, warnings on.
include(GenerateExportHeader)

function(morva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wno-unused-parameter)
endfunction()

function(morva_add_library name)
  cmake_parse_arguments(ARG "" "" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cxx ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hxx)
  if(NOT sources)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  string(TOUPPER ${name} upper)
  # The code is compiled once into an object library; the shared library is made of
  # it, and the tests link the objects directly so that they can reach internals.
  add_library(${name}_obj OBJECT ${sources} ${headers})
  target_compile_definitions(${name}_obj PRIVATE ${name}_EXPORTS PUBLIC POINTERHOLDER_TRANSITION=4)
  target_include_directories(${name}_obj
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name}_obj PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  morva_warnings(${name}_obj)
  generate_export_header(${name}_obj BASE_NAME ${name} EXPORT_MACRO_NAME ${upper}_EXPORT
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/include/${name}/${name}_Export.hxx)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_obj>)
  add_library(Morva::${name} ALIAS ${name})
  target_compile_definitions(${name} PUBLIC POINTERHOLDER_TRANSITION=4)
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/include>
           $<BUILD_INTERFACE:${CMAKE_CURRENT_BINARY_DIR}/include>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  install(TARGETS ${name} EXPORT MorvaTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/include/ ${CMAKE_CURRENT_BINARY_DIR}/include/
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# morva_add_tests(NAME LIBS <deps>): one GoogleTest program from every tests/*.cxx.
function(morva_add_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  if(NOT MORVA_BUILD_TESTS)
    return()
  endif()
  foreach(lib IN LISTS ARG_LIBS)
    if(lib MATCHES "^Morva[A-Za-z0-9]*(_obj)?$" AND NOT TARGET ${lib})
      return()
    endif()
  endforeach()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cxx)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE POINTERHOLDER_TRANSITION=4)
  target_compile_definitions(${name} PRIVATE
    MORVA_SAMPLES_DIR="${MORVA_SAMPLES_DIR}"
    MORVA_REFERENCE_DIR="${MORVA_REFERENCE_DIR}"
    MORVA_TOOLS_DIR="${MORVA_TOOLS_DIR}")
  morva_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
