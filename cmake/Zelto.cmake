# Shared settings for every target of our own.

set(ZELTO_PCH_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QVariant> <QtCore/QDateTime>
  <QtCore/QByteArray> <QtCore/QHash> <QtCore/QList> <QtCore/QMap> <QtCore/QPointer>
  <nlohmann/json.hpp> <functional> <memory> <optional> <string> <vector>)

# One precompiled header serves every target: it is built once, in the
# zelto_pch object library, and the other targets reuse it. Reuse needs the
# same compile options everywhere, which zelto_defaults gives.
function(zelto_common_options target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  if(CMAKE_UNITY_BUILD)
    # In a unity build each source is included into a batch file, so g++
    # takes a file's own anonymous-namespace types for a header's.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ZELTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZELTO_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(${target} PUBLIC -fsanitize=address,undefined)
  endif()
endfunction()

if(NOT ZELTO_FUZZ)
  file(WRITE ${CMAKE_BINARY_DIR}/zelto_pch.cpp "// The shared precompiled header's own translation unit.\n")
  add_library(zelto_pch OBJECT ${CMAKE_BINARY_DIR}/zelto_pch.cpp)
  zelto_common_options(zelto_pch)
  set_target_properties(zelto_pch PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(zelto_pch PRIVATE Qt6::Core nlohmann_json::nlohmann_json)
  target_precompile_headers(zelto_pch PRIVATE ${ZELTO_PCH_HEADERS})
endif()

function(zelto_defaults target)
  zelto_common_options(${target})
  get_target_property(_type ${target} TYPE)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    target_precompile_headers(${target} REUSE_FROM zelto_pch)
  endif()
endfunction()

# Collect the sources of a package: every .cpp below DIR except tests/.
function(zelto_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _all EXCLUDE REGEX "/tests/")
  list(FILTER _all EXCLUDE REGEX "_win\\.cpp$")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# A gtest executable made of every *_test.cpp below DIR's tests/ folders.
# CTest runs it as one process (starting a process per case costs more than
# most cases): tests must not depend on their order. ISOLATE names gtest
# filters whose cases need a process of their own; each becomes its own CTest
# entry and the main entry leaves them out. SHARDS splits the main entry into
# that many CTest entries (gtest's own sharding), so a large suite can use
# several cores.
function(zelto_test_suite name dir)
  cmake_parse_arguments(ARG "" "SHARDS" "LIBS;ISOLATE" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _tests INCLUDE REGEX "/tests/[^/]+$")
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  zelto_defaults(${name})
  target_link_libraries(${name} PRIVATE zelto_testing_main ${ARG_LIBS})

  set(_env "QT_QPA_PLATFORM=offscreen")
  set(_exclude "")
  set(_i 0)
  foreach(_filter ${ARG_ISOLATE})
    add_test(NAME ${name}.isolated.${_i} COMMAND ${name} --gtest_filter=${_filter})
    set_tests_properties(${name}.isolated.${_i} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600)
    string(APPEND _exclude ":${_filter}")
    math(EXPR _i "${_i} + 1")
  endforeach()
  set(_args "")
  if(_exclude)
    string(SUBSTRING "${_exclude}" 1 -1 _exclude)
    set(_args "--gtest_filter=-${_exclude}")
  endif()
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND ${name} ${_args})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 900)
  else()
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_s RANGE ${_last})
      add_test(NAME ${name}.${_s} COMMAND ${name} ${_args})
      set_tests_properties(${name}.${_s} PROPERTIES
        ENVIRONMENT "${_env};GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_s}" TIMEOUT 900)
    endforeach()
  endif()
endfunction()
