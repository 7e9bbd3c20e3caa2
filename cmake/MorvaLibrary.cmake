# morva_add_library(NAME
#     [HEADER_ROOT <dir>]               folder the include names start from (default: include)
#     [INSTALLED_HEADERS <globs>...]    headers under HEADER_ROOT that users get (default: all)
#     [INTERNAL_HEADERS <names>...]     headers that the layers of this tree share but users do not get
#     [SOURCES <files>...]              generated sources besides every src/*.cxx
#     [DEFINITIONS <defs>...]           private compile definitions
#     [PUBLIC_LIBS <deps>...] [PRIVATE_LIBS <deps>...])
# One shared library from every source under src/, with an export header generated into
# the build tree, the project's version (SONAME of the major version), warnings on.
# Headers whose names end in Impl.hxx describe implementation objects and are never installed.
include(GenerateExportHeader)

function(morva_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wno-unused-parameter)
endfunction()

function(morva_add_library name)
  cmake_parse_arguments(ARG "" "HEADER_ROOT"
    "INSTALLED_HEADERS;INTERNAL_HEADERS;SOURCES;DEFINITIONS;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(NOT ARG_HEADER_ROOT)
    set(ARG_HEADER_ROOT ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  if(NOT ARG_INSTALLED_HEADERS)
    set(ARG_INSTALLED_HEADERS "*.hxx")
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cxx ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${ARG_HEADER_ROOT}/*.hxx)
  string(TOUPPER ${name} upper)
  set(generated_include ${CMAKE_CURRENT_BINARY_DIR}/include)

  # The code is compiled once into an object library; the shared library is made of
  # it, and the tests link the objects directly so that they can reach internals. The
  # object library is never installed, so it passes every dependency on to the tests.
  add_library(${name}_obj OBJECT ${sources} ${ARG_SOURCES} ${headers})
  target_compile_definitions(${name}_obj PRIVATE ${ARG_DEFINITIONS})
  target_include_directories(${name}_obj
    PUBLIC ${ARG_HEADER_ROOT} ${generated_include}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name}_obj PUBLIC ${ARG_PUBLIC_LIBS} ${ARG_PRIVATE_LIBS})
  morva_warnings(${name}_obj)
  generate_export_header(${name}_obj BASE_NAME ${name} EXPORT_MACRO_NAME ${upper}_EXPORT
    EXPORT_FILE_NAME ${generated_include}/${name}/${name}_Export.hxx)

  add_library(${name} SHARED $<TARGET_OBJECTS:${name}_obj>)
  add_library(Morva::${name} ALIAS ${name})
  target_include_directories(${name}
    PUBLIC $<BUILD_INTERFACE:${ARG_HEADER_ROOT}>
           $<BUILD_INTERFACE:${generated_include}>
           $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
  # Installed next to each other, the libraries find one another through $ORIGIN
  # without LD_LIBRARY_PATH.
  set_target_properties(${name} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${name} EXPORT MorvaTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  morva_install_headers(${ARG_HEADER_ROOT} "${ARG_INSTALLED_HEADERS}" "${ARG_INTERNAL_HEADERS}")
  install(DIRECTORY ${generated_include}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endfunction()

# Installs the headers under `root` that match `globs`, keeping their folders, except
# implementation headers (*Impl.hxx) and the file names listed in `internal`.
function(morva_install_headers root globs internal)
  foreach(glob IN LISTS globs)
    file(GLOB_RECURSE matched CONFIGURE_DEPENDS RELATIVE ${root} ${root}/${glob})
    foreach(header IN LISTS matched)
      get_filename_component(file_name ${header} NAME)
      get_filename_component(folder ${header} DIRECTORY)
      if(file_name MATCHES "Impl\\.hxx$" OR file_name IN_LIST internal)
        continue()
      endif()
      install(FILES ${root}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
    endforeach()
  endforeach()
endfunction()

# morva_add_tests(NAME LIBS <deps> [DEFINITIONS <defs>...] [DEPENDS <targets>...]):
# one GoogleTest program from every tests/*.cxx, with the shared test-support header.
function(morva_add_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;DEFINITIONS;DEPENDS" ${ARGN})
  if(NOT MORVA_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cxx)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/testsupport)
  target_compile_definitions(${name} PRIVATE
    MORVA_SAMPLES_DIR="${MORVA_SAMPLES_DIR}"
    MORVA_REFERENCE_DIR="${MORVA_REFERENCE_DIR}"
    MORVA_TOOLS_DIR="${MORVA_TOOLS_DIR}"
    ${ARG_DEFINITIONS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  morva_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
endfunction()
