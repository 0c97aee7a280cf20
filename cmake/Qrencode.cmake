# libqrencode as the target Qrencode::qrencode. Linux has Debian's; for the
# Windows edition Debian ships none, so it is built here from Debian's source
# package with the same cross compiler, as a static library: the programs
# still need only system DLLs.
if(TARGET Qrencode::qrencode)
  return()
endif()
if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET GLOBAL libqrencode)
  add_library(Qrencode::qrencode ALIAS PkgConfig::QRENCODE)
  return()
endif()
set(deps ${PROJECT_BINARY_DIR}/deps)
file(GLOB source LIST_DIRECTORIES true ${deps}/src/qrencode-*)
if(NOT source)
  execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/install-deps.sh --source qrencode ${deps}
                  RESULT_VARIABLE fetched)
  file(GLOB source LIST_DIRECTORIES true ${deps}/src/qrencode-*)
  if(NOT fetched EQUAL 0 OR NOT source)
    message(FATAL_ERROR "Debian's source package qrencode could not be had (scripts/install-deps.sh --source)")
  endif()
endif()
get_filename_component(toolchain ${CMAKE_TOOLCHAIN_FILE} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
set(prefix ${deps}/qrencode)
include(ExternalProject)
ExternalProject_Add(qrencode_cross
  SOURCE_DIR ${source}
  BINARY_DIR ${deps}/qrencode-build
  INSTALL_DIR ${prefix}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${toolchain} -DCMAKE_BUILD_TYPE=Release
             -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR> -DCMAKE_INSTALL_LIBDIR=lib
             -DBUILD_SHARED_LIBS=NO -DWITH_TOOLS=NO -DWITH_TESTS=NO -DWITHOUT_PNG=YES
  BUILD_BYPRODUCTS ${prefix}/lib/libqrencode.a)
file(MAKE_DIRECTORY ${prefix}/include)
add_library(Qrencode::qrencode STATIC IMPORTED GLOBAL)
set_target_properties(Qrencode::qrencode PROPERTIES IMPORTED_LOCATION ${prefix}/lib/libqrencode.a
                                                    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${prefix}/include
                                                    INTERFACE_INCLUDE_DIRECTORIES ${prefix}/include)
add_dependencies(Qrencode::qrencode qrencode_cross)
