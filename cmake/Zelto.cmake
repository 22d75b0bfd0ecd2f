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
  if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a unity build each source is included into a batch file, so g++
    # takes a file's own anonymous-namespace types for a header's.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ZELTO_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZELTO_SANITIZE)
    if(ARGV1 STREQUAL "TEST_CODE")
      # Test code (tests, fakes, the demo servers, the screenshot tool) is
      # checked for memory faults only and carries no debug info: UBSan's and
      # the debug info's code generation more than doubles what a test source
      # costs to compile, while the faults they find are the product's, which
      # keeps both. (UBSan's checks are not macros, so the one precompiled
      # header serves both.)
      target_compile_options(${target} PRIVATE -fsanitize=address -fno-omit-frame-pointer -g0)
    else()
      # UBSan's null and alignment checks go out: ASan already stops at a null
      # dereference with its stack, an x86 load never faults on alignment, and
      # a check at every pointer use costs a third of a product source's
      # compile time.
      target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize=null,alignment
                                                -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    endif()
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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A clang header records the time of each file it read, which ccache then
    # refuses to reuse, and the absolute path of the checkout that built it;
    # with the files embedded, a header taken from the cache still works once
    # that checkout is gone.
    target_compile_options(zelto_pch PRIVATE "SHELL:-Xclang -fno-pch-timestamp"
                                             "SHELL:-Xclang -fmodules-embed-all-files")
  endif()
endif()

# Unity batches of our own. CMake's batches include each source by its absolute
# path, so two checkouts of one commit never share a cached object. These
# include each source by its path from the repository top, which is on every
# target's include path; with ccache's base directory the command lines are
# relative too, so a fresh clone reuses what another checkout compiled.
#
# Sources are batched per folder, so adding a file reshuffles only its own
# folder's batches; a folder's sources are spread evenly over as few batches
# as the size allows. A folder with fewer than ZELTO_UNITY_SMALL_FOLDER sources
# joins the other small folders under the same two top folders (all the
# one-screen folders below zelto/screens, say): each batch repeats the code
# generation of every inline function and template its sources use, which a
# batch of one or two files pays almost in full. A source with compile
# definitions of its own, or marked SKIP_UNITY_BUILD_INCLUSION, is compiled
# alone. Files batched together share one translation unit, so file-local
# helpers need names of their own.
set(ZELTO_UNITY_BATCH_SIZE 12 CACHE STRING "Sources per unity batch")
set(ZELTO_UNITY_SMALL_FOLDER 4 CACHE STRING "Folders with fewer sources are batched with their neighbours")

# Qt's test library hands every target that links it the absolute build and
# source folders (for QFINDTESTDATA, which no test here uses). They would make
# every test source's command line differ between checkouts.
if(TARGET Qt6::Test)
  get_target_property(_qt_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _qt_test_defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_qt_test_defs}")
endif()

function(zelto_unity target)
  get_target_property(_srcs ${target} SOURCES)
  if(NOT _srcs)
    return()
  endif()
  set(_dirs "")
  foreach(_src IN LISTS _srcs)
    if(NOT _src MATCHES "\\.cpp$" OR _src MATCHES "^\\$<")
      continue()
    endif()
    get_filename_component(_abs "${_src}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    file(RELATIVE_PATH _rel "${PROJECT_SOURCE_DIR}" "${_abs}")
    string(FIND "${_abs}" "${CMAKE_BINARY_DIR}/" _in_build)
    if(_rel MATCHES "^\\.\\./" OR _in_build EQUAL 0)
      continue()  # generated sources stay as they are
    endif()
    get_source_file_property(_defs "${_abs}" COMPILE_DEFINITIONS)
    get_source_file_property(_skip "${_abs}" SKIP_UNITY_BUILD_INCLUSION)
    if(_defs OR _skip)
      continue()
    endif()
    set_source_files_properties("${_abs}" PROPERTIES HEADER_FILE_ONLY ON)
    get_filename_component(_dir "${_rel}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "d_${_dir}" _key)
    if(NOT DEFINED _files_${_key})
      list(APPEND _dirs "${_key}")
      set(_name_${_key} "${_dir}")
    endif()
    list(APPEND _files_${_key} "${_rel}")
  endforeach()

  # Small folders move into a group named after their two top folders.
  set(_groups "")
  foreach(_key IN LISTS _dirs)
    list(LENGTH _files_${_key} _count)
    set(_group "${_key}")
    if(_count LESS ZELTO_UNITY_SMALL_FOLDER)
      string(REGEX MATCH "^[^/]*(/[^/]*)?" _top "${_name_${_key}}")
      string(MAKE_C_IDENTIFIER "s_${_top}" _group)
      set(_name_${_group} "${_top}_small")
    endif()
    if(NOT DEFINED _group_files_${_group})
      list(APPEND _groups "${_group}")
      set(_group_files_${_group} "")
    endif()
    list(APPEND _group_files_${_group} ${_files_${_key}})
  endforeach()

  set(_out "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity")
  set(_batches "")
  foreach(_group IN LISTS _groups)
    set(_files ${_group_files_${_group}})
    list(SORT _files)
    list(LENGTH _files _count)
    math(EXPR _nbatches "(${_count} + ${ZELTO_UNITY_BATCH_SIZE} - 1) / ${ZELTO_UNITY_BATCH_SIZE}")
    string(REPLACE "/" "_" _stem "${_name_${_group}}")
    if(_stem STREQUAL "")
      set(_stem "top")
    endif()
    math(EXPR _last "${_nbatches} - 1")
    foreach(_n RANGE ${_last})
      # Batch _n takes the sources from _count*_n/_nbatches up to the next one's start.
      math(EXPR _from "${_count} * ${_n} / ${_nbatches}")
      math(EXPR _to "${_count} * (${_n} + 1) / ${_nbatches} - 1")
      set(_content "")
      foreach(_i RANGE ${_from} ${_to})
        list(GET _files ${_i} _rel)
        string(APPEND _content "#include \"${_rel}\"\n")
      endforeach()
      set(_batch "${_out}/${_stem}_${_n}.cpp")
      file(CONFIGURE OUTPUT "${_batch}" CONTENT "// Generated unity batch.\n${_content}" @ONLY)
      list(APPEND _batches "${_batch}")
    endforeach()
  endforeach()
  target_sources(${target} PRIVATE ${_batches})
  set_source_files_properties(${_batches} PROPERTIES SKIP_AUTOGEN ON)
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# Moc reads every header a header includes, for the macros it may define, and
# is handed the compiler's own include folders too. Reading the C and C++
# libraries through Qt's headers is most of what moc spends (more than two
# minutes of a cold build, before any of the target's sources can compile),
# and no macro of theirs changes what moc writes for a header of ours. The
# wrapper drops those folders and runs the real moc; Qt's folders stay, as moc
# names the Qt header that declares a property's type in what it writes.
if(TARGET Qt6::moc)
  get_target_property(_zelto_moc Qt6::moc IMPORTED_LOCATION_NONE)
  if(NOT _zelto_moc)
    get_target_property(_zelto_moc Qt6::moc IMPORTED_LOCATION_RELEASE)
  endif()
  if(NOT _zelto_moc)
    get_target_property(_zelto_moc Qt6::moc LOCATION)
  endif()
  set(_skip_includes "")
  foreach(_dir IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    string(APPEND _skip_includes "|-I${_dir}")
  endforeach()
  string(SUBSTRING "${_skip_includes}" 1 -1 _skip_includes)
  set(ZELTO_MOC "${CMAKE_BINARY_DIR}/zelto-moc")
  file(CONFIGURE OUTPUT "${ZELTO_MOC}" CONTENT [=[#!/bin/sh
# Generated: runs moc without the compiler's own include folders.
for arg do
  shift
  case $arg in
    @_skip_includes@) ;;
    *) set -- "$@" "$arg" ;;
  esac
done
exec "@_zelto_moc@" "$@"
]=] @ONLY)
  file(CHMOD "${ZELTO_MOC}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

function(zelto_defaults target)
  get_target_property(_dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH _dir "${PROJECT_SOURCE_DIR}" "${_dir}")
  if(ZELTO_TEST_CODE OR _dir MATCHES "^(testing|tools)(/|$)")
    zelto_common_options(${target} TEST_CODE)
  else()
    zelto_common_options(${target})
  endif()
  get_target_property(_type ${target} TYPE)
  if(ZELTO_MOC AND NOT _type STREQUAL "INTERFACE_LIBRARY")
    set_target_properties(${target} PROPERTIES AUTOMOC_EXECUTABLE "${ZELTO_MOC}")
  endif()
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    target_precompile_headers(${target} REUSE_FROM zelto_pch)
    if(CMAKE_UNITY_BUILD)
      zelto_unity(${target})
    endif()
  endif()
endfunction()

# Collect the sources of a package: every .cpp below DIR except tests/.
function(zelto_sources out dir)
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _all EXCLUDE REGEX "/tests/")
  list(FILTER _all EXCLUDE REGEX "_win\\.cpp$")
  # A *_module.cpp is a module of its own (zelto_module), not part of the package.
  list(FILTER _all EXCLUDE REGEX "_module\\.cpp$")
  # The plain Win32 layer is built with mingw-w64 on its own (scripts/test).
  list(FILTER _all EXCLUDE REGEX "/platform/win32/")
  set(${out} ${_all} PARENT_SCOPE)
endfunction()

# A module loaded at its first use (platform/on_demand.h): one source and the
# libraries it alone needs, built beside libzelto_app, where the loader looks.
function(zelto_module name source)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_library(${name} MODULE ${source})
  zelto_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/zelto")
endfunction()

# A gtest executable made of every *_test.cpp below DIR's tests/ folders.
# CTest runs it as one process (starting a process per case costs more than
# most cases): tests must not depend on their order. ISOLATE names gtest
# filters whose cases need a process of their own; each becomes its own CTest
# entry and the main entry leaves them out. SHARDS splits the main entry into
# that many CTest entries (gtest's own sharding), so a large suite can use
# several cores. SERIAL is as ISOLATE, and its entries also run while no other
# test does: cases whose bound holds only while the machine has a core for
# them (the network thread must keep up with a fast local server). MAIN replaces the test main (zelto_testing_main, with an
# offscreen QApplication), e.g. by zelto_testing_core_main for code that runs
# without a GUI.
function(zelto_test_suite name dir)
  cmake_parse_arguments(ARG "" "SHARDS;MAIN" "LIBS;ISOLATE;SERIAL" ${ARGN})
  file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  list(FILTER _tests INCLUDE REGEX "/tests/[^/]+$")
  list(FILTER _tests EXCLUDE REGEX "/platform/win32/")
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  set(ZELTO_TEST_CODE ON)
  zelto_defaults(${name})
  if(NOT ARG_MAIN)
    set(ARG_MAIN zelto_testing_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_MAIN} ${ARG_LIBS})

  set(_env "QT_QPA_PLATFORM=offscreen")
  set(_exclude "")
  set(_i 0)
  foreach(_filter ${ARG_ISOLATE})
    add_test(NAME ${name}.isolated.${_i} COMMAND ${name} --gtest_filter=${_filter})
    set_tests_properties(${name}.isolated.${_i} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600)
    string(APPEND _exclude ":${_filter}")
    math(EXPR _i "${_i} + 1")
  endforeach()
  foreach(_filter ${ARG_SERIAL})
    add_test(NAME ${name}.serial.${_i} COMMAND ${name} --gtest_filter=${_filter})
    set_tests_properties(${name}.serial.${_i} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT 600 RUN_SERIAL TRUE)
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
