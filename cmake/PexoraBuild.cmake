# Build rules shared by every module: output layout, warnings, floating point, sanitizers,
# exported-symbol control and test registration.

set(PEXORA_SANITIZE "" CACHE STRING "Sanitizers for this build (address;undefined or thread)")

# A build of the programs alone leaves out the tests and the benchmarks, and with them the
# packages only they need (GoogleTest, Google Benchmark and the oracles of scripts/packages-test.txt).
option(PEXORA_TESTS "Build the tests and the benchmarks" ON)
if(NOT PEXORA_TESTS)
  set(CMAKE_DISABLE_FIND_PACKAGE_benchmark ON)   # every benchmark is built only when it is found
endif()

# The programs find their libraries next to them: bin/ for programs and test hosts,
# lib/ for shared libraries, Exporter/ for the plug-ins.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/archive)
set(PEXORA_EXPORTER_DIR ${CMAKE_BINARY_DIR}/Exporter)

set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_C_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_SKIP_BUILD_RPATH OFF)

# Warnings and bit-exact arithmetic everywhere: colour and image results must be the same on
# every x86-64 machine, so no contraction into FMA, no fast-math, no host-specific tuning.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)

if(PEXORA_SANITIZE)
  list(JOIN PEXORA_SANITIZE "," _pexora_san)
  add_compile_options(-fsanitize=${_pexora_san} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${_pexora_san})
  # The sanitizer builds run the whole test suite, full-size frames included: optimised a little, as
  # the sanitizers' makers advise, they run it about three times faster and still see every fault.
  add_compile_options(-O1)
endif()

# The sanitizer builds are there to run the tests, and a sanitizer's report needs functions, files
# and lines, inlined frames included: line tables give all of that. Full debug information (every
# variable and type) made these builds markedly slower to compile and link; a developer who steps
# through a sanitized build in a debugger turns it back on with PEXORA_FULL_DEBUG_INFO.
option(PEXORA_FULL_DEBUG_INFO "Full debug information in the sanitizer builds, not line tables only" OFF)
if(PEXORA_SANITIZE AND NOT PEXORA_FULL_DEBUG_INFO)
  foreach(lang C CXX)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_${lang}_FLAGS_DEBUG "${CMAKE_${lang}_FLAGS_DEBUG}")
  endforeach()
endif()

# LLVM's linker, where it is installed, links the many sanitized test programs several times
# faster than the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld PEXORA_HAVE_LLD)
if(PEXORA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Shared libraries and programs look for their neighbours relative to themselves.
set(CMAKE_BUILD_RPATH "\$ORIGIN/../lib;\$ORIGIN")

# Restrict a shared library's dynamic symbols to exactly the named entry points.
function(pexora_export_only target)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  list(JOIN ARGN ";\n    " body)
  file(WRITE ${script} "{\n  global:\n    ${body};\n  local: *;\n};\n")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
endfunction()

# A module's folder of tests, in builds that have tests.
macro(pexora_add_tests folder)
  if(PEXORA_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/CMakeLists.txt)
    add_subdirectory(${folder})
  endif()
endmacro()

# The test programs' own code is compiled unoptimised, so that the many test sources build
# quickly; the code under test keeps the build's optimisation. Every test source starts with
# GoogleTest's headers, precompiled once for all of them. A precompiled header serves only
# sources compiled with the same code model, and Qt asks its users for -fPIC: so every test
# source, with Qt or without, is compiled -fPIC, and the one header serves them all.
set(PEXORA_TEST_COMPILE_OPTIONS $<$<COMPILE_LANGUAGE:CXX>:-O0> $<$<COMPILE_LANGUAGE:CXX>:-fPIC>)
function(_pexora_gtest_headers)
  if(TARGET pexora_gtest_headers)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/pexora_gtest_headers.cpp)
  file(WRITE ${source} "int main() { return 0; }\n")
  add_executable(pexora_gtest_headers ${source})
  target_link_libraries(pexora_gtest_headers PRIVATE GTest::gtest GTest::gmock)
  target_compile_options(pexora_gtest_headers PRIVATE ${PEXORA_TEST_COMPILE_OPTIONS})
  target_precompile_headers(pexora_gtest_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

option(PEXORA_UNITY_TESTS "Compile each test program's sources together in batches" ON)

# The sanitizer build that runs every test compiles the libraries' and programs' sources together in
# batches as well (most of a source's compile time is the headers it reads). The other builds compile
# each source alone, so a source that forgets an include still fails to build somewhere.
option(PEXORA_UNITY "Compile the sources of each library and program together in batches" OFF)
# GCC takes a source compiled inside a batch for a header and warns of every class that holds a
# file-local type; in a batch the warning means nothing, so batched builds turn it off.
set(PEXORA_UNITY_WARNINGS $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
if(PEXORA_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)
  add_compile_options(${PEXORA_UNITY_WARNINGS})
endif()

# The main of the Qt tests: an application on the off-screen platform with the pinned style and font.
set(PEXORA_QT_TEST_MAIN ${CMAKE_SOURCE_DIR}/app/qt/tests/qt_test_main.cpp)
function(_pexora_qt_test_main)
  if(TARGET pexora_qt_test_main)
    return()
  endif()
  add_library(pexora_qt_test_main OBJECT ${PEXORA_QT_TEST_MAIN})
  target_link_libraries(pexora_qt_test_main PUBLIC Qt6::Widgets GTest::gtest)
  target_compile_options(pexora_qt_test_main PRIVATE ${PEXORA_TEST_COMPILE_OPTIONS})
endfunction()

# Register a GoogleTest executable; every test case gets the module's label (and any extra
# labels such as threads or slow).
function(pexora_add_gtest name)
  if(NOT PEXORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "EACH_CASE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  # The Qt tests' main, listed by most windowed test programs, is compiled once for all of them.
  set(sources "")
  set(qt_main FALSE)
  foreach(source IN LISTS T_SOURCES)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(path STREQUAL PEXORA_QT_TEST_MAIN)
      set(qt_main TRUE)
    else()
      list(APPEND sources ${source})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  if(qt_main)
    _pexora_qt_test_main()
    target_link_libraries(${name} PRIVATE pexora_qt_test_main)
  endif()
  target_compile_options(${name} PRIVATE ${PEXORA_TEST_COMPILE_OPTIONS})
  _pexora_gtest_headers()
  target_precompile_headers(${name} REUSE_FROM pexora_gtest_headers)
  # A test program's sources are compiled together in batches, so that the headers they share are
  # read once a batch instead of once a source. A source whose file-local names clash with another's
  # of the same program is kept out with the source property SKIP_UNITY_BUILD_INCLUSION.
  if(PEXORA_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${name} PRIVATE ${PEXORA_UNITY_WARNINGS})
  endif()
  foreach(source IN LISTS T_SOURCES)
    if(source MATCHES "\\.c$")
      set_source_files_properties(${source} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY PEXORA_GTESTS ${name})
  if("threads" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY PEXORA_THREAD_GTESTS ${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  # Tests labelled slow start first, so that no long one is left running alone at the end.
  set(cost 0)
  if("slow" IN_LIST T_LABELS)
    set(cost 1000)
  endif()
  if(NOT T_EACH_CASE)
    # A program of quick cases is one test: started once, it runs them all in a fraction of the
    # time that starting it again for every case takes (sanitizer and toolkit start-up, the leak
    # check at exit).
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" COST ${cost})
    return()
  endif()
  # A program with long cases (EACH_CASE) is a test per case, so that its cases spread over the
  # cores.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS)
  # A label list does not survive test discovery as a property (only its first item arrives), so
  # the labels are set on the discovered tests once they are known.
  set(labels_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
  file(WRITE ${labels_script}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\" COST ${cost})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()

# Sources of targets that use the toolkit's widgets spend half their compile time reading its
# headers: they start with them precompiled too, once for the programs' code and once for the
# tests (the two are compiled with different optimisation, which a precompiled header must
# match). Called once every target is known.
function(pexora_precompile_widget_headers)
  find_package(Qt6 QUIET COMPONENTS Widgets)
  if(NOT TARGET Qt6::Widgets)
    return()
  endif()
  _pexora_collect_targets(${CMAKE_SOURCE_DIR} all)
  get_property(gtests GLOBAL PROPERTY PEXORA_GTESTS)
  set(code "")
  set(tests "")
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY)$" OR own)
      continue()
    endif()
    _pexora_links_widgets(${t} windowed)
    if(NOT windowed)
      continue()
    elseif(t IN_LIST gtests)
      list(APPEND tests ${t})
    else()
      list(APPEND code ${t})
    endif()
  endforeach()

  set(source ${CMAKE_BINARY_DIR}/pexora_widget_headers.cpp)
  file(WRITE ${source} "int pexora_widget_headers() { return 0; }\n")
  if(code)
    add_library(pexora_widget_headers STATIC ${source})
    target_link_libraries(pexora_widget_headers PRIVATE Qt6::Widgets)
    target_precompile_headers(pexora_widget_headers PRIVATE <QtWidgets>)
    foreach(t IN LISTS code)
      set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM pexora_widget_headers)
      add_dependencies(${t} pexora_widget_headers)
    endforeach()
  endif()
  if(tests)
    add_library(pexora_widget_test_headers STATIC ${source})
    target_link_libraries(pexora_widget_test_headers PRIVATE Qt6::Widgets GTest::gtest GTest::gmock)
    target_compile_options(pexora_widget_test_headers PRIVATE ${PEXORA_TEST_COMPILE_OPTIONS})
    target_precompile_headers(pexora_widget_test_headers PRIVATE <gtest/gtest.h> <gmock/gmock.h> <QtWidgets>)
    foreach(t IN LISTS tests)
      set_property(TARGET ${t} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM pexora_widget_test_headers)
      add_dependencies(${t} pexora_widget_test_headers)
    endforeach()
  endif()
endfunction()

# The target `threads-tests` builds what the tests labelled `threads` need: their executables,
# what they name as dependencies, every shared library and plug-in they may load, and the
# programs they may run, but none of the other test executables. The ThreadSanitizer build builds
# only this. Programs with windows are left out unless a threaded test names them: no threaded
# test runs one, and they are the costliest programs to build.
function(_pexora_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _pexora_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Whether `target` links the toolkit's widgets, directly or through the libraries it links.
function(_pexora_links_widgets target out)
  get_property(known GLOBAL PROPERTY _PEXORA_WIDGETS_${target} SET)
  if(known)
    get_property(answer GLOBAL PROPERTY _PEXORA_WIDGETS_${target})
    set(${out} ${answer} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY _PEXORA_WIDGETS_${target} FALSE)  # a cycle counts as no
  set(answer FALSE)
  get_target_property(type ${target} TYPE)
  set(libs "")
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND libs ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND libs ${interface})
  endif()
  foreach(lib IN LISTS libs)
    if(lib MATCHES "^Qt6?::Widgets$")
      set(answer TRUE)
      break()
    endif()
    if(TARGET ${lib} AND NOT lib MATCHES "::")
      _pexora_links_widgets(${lib} sub)
      if(sub)
        set(answer TRUE)
        break()
      endif()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _PEXORA_WIDGETS_${target} ${answer})
  set(${out} ${answer} PARENT_SCOPE)
endfunction()

function(pexora_add_threads_tests_target)
  if(NOT PEXORA_TESTS)
    return()
  endif()
  _pexora_collect_targets(${CMAKE_SOURCE_DIR} all)
  get_property(gtests GLOBAL PROPERTY PEXORA_GTESTS)
  get_property(threaded GLOBAL PROPERTY PEXORA_THREAD_GTESTS)
  set(needed ${threaded})
  foreach(t IN LISTS threaded)
    get_target_property(named ${t} MANUALLY_ADDED_DEPENDENCIES)
    if(named)
      list(APPEND needed ${named})
    endif()
  endforeach()
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND needed ${t})
    elseif(type STREQUAL "EXECUTABLE" AND NOT t IN_LIST gtests AND NOT t MATCHES "bench")
      _pexora_links_widgets(${t} windowed)
      if(NOT windowed)
        list(APPEND needed ${t})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES needed)
  add_custom_target(threads-tests)
  add_dependencies(threads-tests ${needed})
endfunction()
