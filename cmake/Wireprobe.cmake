# The project's own build habits, shared by both editions. Where an edition
# differs, the call says so with a condition (CONDITION WIN32, CONDITION NOT
# WIN32, ...), evaluated as if() would, so the folders and sources stay one
# list for both.

include(GoogleTest)

# True in `out` when the condition (the words after CONDITION) holds; an
# empty condition always holds.
function(wireprobe_condition out)
  if("${ARGN}" STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
  elseif(${ARGN})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# A row of the layer table: the folder, the library it builds, the folders it
# may use, and NO_OS where it may include no system header at all. A row with
# a condition is built only where it holds; the include check reads every row.
#   wireprobe_layer(folder library [USES folder...] [NO_OS] [CONDITION cond...])
function(wireprobe_layer folder library)
  cmake_parse_arguments(PARSE_ARGV 2 arg "NO_OS" "" "USES;CONDITION")
  string(JOIN " " uses ${arg_USES})
  set_property(GLOBAL APPEND PROPERTY WIREPROBE_LAYERS "${folder}:${uses}")
  if(arg_NO_OS)
    set_property(GLOBAL APPEND PROPERTY WIREPROBE_NO_OS_FOLDERS ${folder})
  endif()
  wireprobe_condition(built ${arg_CONDITION})
  if(built)
    set_property(GLOBAL PROPERTY WIREPROBE_LIBRARY_${folder} ${library})
  endif()
endfunction()

# Headers that only their own folder may include, however the table runs.
function(wireprobe_internal_headers)
  set_property(GLOBAL APPEND PROPERTY WIREPROBE_INTERNAL_HEADERS ${ARGN})
endfunction()

# Makes `target` the library of `folder`: it links the libraries of the
# folders the table allows (those this edition builds), and its include path
# holds its own folder alone (a link under the build tree), so
# `#include "folder/X.h"` of a folder it may not use is not found.
function(wireprobe_library target folder)
  set(view ${PROJECT_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${view}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${view}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${view}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${view}>)
  get_property(layers GLOBAL PROPERTY WIREPROBE_LAYERS)
  foreach(entry IN LISTS layers)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 name)
    if(name STREQUAL folder)
      list(LENGTH parts n)
      if(n GREATER 1)
        list(GET parts 1 uses)
        string(REPLACE " " ";" uses "${uses}")
        foreach(used IN LISTS uses)
          get_property(library GLOBAL PROPERTY WIREPROBE_LIBRARY_${used})
          if(library)
            target_link_libraries(${target} PUBLIC ${library})
          endif()
        endforeach()
      endif()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${folder} is not in the layer table of the root CMakeLists.txt")
endfunction()

# Sources of `target` that only some editions build.
#   wireprobe_sources(target CONDITION cond... SOURCES file...)
function(wireprobe_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "CONDITION;SOURCES")
  wireprobe_condition(wanted ${arg_CONDITION})
  if(wanted)
    target_sources(${target} PRIVATE ${arg_SOURCES})
  endif()
endfunction()

# Folders that only some editions build.
#   wireprobe_subdirectories(folder... [CONDITION cond...])
function(wireprobe_subdirectories)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "" "CONDITION")
  wireprobe_condition(wanted ${arg_CONDITION})
  if(wanted)
    foreach(folder IN LISTS arg_UNPARSED_ARGUMENTS)
      add_subdirectory(${folder})
    endforeach()
  endif()
endfunction()

# The reading of every #include against the layer table (CheckLayers.cmake),
# as a test of the given name.
function(wireprobe_add_layer_check name)
  get_property(layers GLOBAL PROPERTY WIREPROBE_LAYERS)
  get_property(internal GLOBAL PROPERTY WIREPROBE_INTERNAL_HEADERS)
  get_property(no_os GLOBAL PROPERTY WIREPROBE_NO_OS_FOLDERS)
  add_test(NAME ${name}
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} "-DLAYERS=${layers}"
            "-DINTERNAL=${internal}" "-DNO_OS=${no_os}"
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(${name} PROPERTIES LABELS unit)
endfunction()

# A GoogleTest program's tests in CTest, each case a test of its own, the
# same way on both editions: discovered when ctest starts (PRE_TEST), under
# Wine for the Windows edition, with the labels given; a program labelled unit or window is one of the fast suites'
# (the target fast_tests, which the sanitizer pass builds). A build that runs
# no test program (the 32-bit Windows edition here) registers none.
#   wireprobe_add_gtest(target LABELS label... [TEST_PREFIX p] [TEST_FILTER f]
#                       [DISCOVERY_TIMEOUT s] [ENVIRONMENT var=value]
#                       [PROPERTIES name value...])
# With AS, the whole program (given ARGS) is one test of that name instead,
# and ENVIRONMENT may hold several variables.
#   wireprobe_add_gtest(target AS name LABELS label... [ARGS arg...]
#                       [ENVIRONMENT var=value...] [PROPERTIES name value...])
function(wireprobe_add_gtest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "AS;TEST_PREFIX;TEST_FILTER;DISCOVERY_TIMEOUT"
                        "LABELS;ARGS;ENVIRONMENT;PROPERTIES")
  if(NOT arg_LABELS)
    message(FATAL_ERROR "wireprobe_add_gtest(${target}): every test program carries a label")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "wireprobe_add_gtest(${target}): unknown ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(arg_LABELS MATCHES "(^|;)(unit|window)(;|$)")
    set_property(GLOBAL APPEND PROPERTY WIREPROBE_FAST_TESTS ${target})
  endif()

  if(WIN32 AND NOT WIREPROBE_WINE_PREFIX)
    return()
  endif()
  if(arg_AS)
    add_test(NAME ${arg_AS} COMMAND ${target} ${arg_ARGS})
    set_tests_properties(${arg_AS} PROPERTIES LABELS "${arg_LABELS}" ${arg_PROPERTIES})
    if(arg_ENVIRONMENT)
      set_tests_properties(${arg_AS} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endif()
    return()
  endif()
  list(LENGTH arg_ENVIRONMENT variables)
  if(variables GREATER 1)
    # gtest_discover_tests would keep the first and drop the rest unseen.
    message(FATAL_ERROR "wireprobe_add_gtest(${target}): one ENVIRONMENT variable per program")
  endif()
  set(environment "")
  if(arg_ENVIRONMENT)
    set(environment ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  set(prefix "${arg_TEST_PREFIX}")
  set(timeout ${arg_DISCOVERY_TIMEOUT})
  if(WIN32)
    # Each listing starts a Wine process, and the first of a build tree sets
    # up its Wine prefix (about 25 s).
    set(timeout 120)
  endif()
  set(options DISCOVERY_MODE PRE_TEST)
  if(timeout)
    list(APPEND options DISCOVERY_TIMEOUT ${timeout})
  endif()
  if(NOT prefix STREQUAL "")
    list(APPEND options TEST_PREFIX "${prefix}")
  endif()
  if(DEFINED arg_TEST_FILTER)
    list(APPEND options TEST_FILTER "${arg_TEST_FILTER}")
  endif()
  gtest_discover_tests(${target} ${options}
                       PROPERTIES LABELS "${arg_LABELS}" ${environment} ${arg_PROPERTIES})
endfunction()
