# What only the Windows edition has: the Win32 API's settings, the programs'
# resources, and for the tests GoogleTest built from source and Wine to run
# them. Qt, SDL2 and libsndfile belong to the Linux back ends and are not
# used here.

# Texts are UTF-8 in our sources and UTF-16 at the API: the W functions are
# called by name, and the A ones must not be picked up by accident.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# A Release build has no debugging information of its own, only the runtime
# libraries', and that was two thirds of a program's file, which Wine reads
# in at every start (the sections are aligned to less than a page): stripped,
# what is measured is what users run.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)

include(${CMAKE_CURRENT_LIST_DIR}/WindowsResources.cmake)

if(WIREPROBE_TESTS)
  # GoogleTest from Debian's source package, built once per build tree with
  # this tree's compiler; gmock is not needed.
  set(GOOGLETEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources")
  if(NOT EXISTS ${GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing (scripts/install-deps.sh --windows)")
  endif()
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

  # Only the 64-bit edition runs here (no 32-bit execution on these
  # machines): the 32-bit test programs are built and checked, not run. A
  # machine that runs 32-bit code under Wine turns the option on for the
  # i686 tree and gets the same tests, wired as the 64-bit ones are.
  set(wine_runs_tests OFF)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    set(wine_runs_tests ON)
  endif()
  option(WIREPROBE_WINE_TESTS "Register the test programs with CTest, to run under Wine"
         ${wine_runs_tests})
  if(WIREPROBE_WINE_TESTS)
    set(WIREPROBE_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
    # Wine's null display driver: windows, GDI and the message queue as on a
    # screen, with no X server and without waiting for a window manager (Wine
    # waits up to 2 s for one at each hidden window). It is the prefix's
    # setting, read when Wine's desktop starts, so the programs that make
    # windows have a prefix of their own (tests/window/win32 sets it up).
    set(WIREPROBE_HEADLESS_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix-headless)
    # Every test runs in the Wine sandbox; the wineserver stays up for a few
    # seconds after each, so that the next one does not pay for its start.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_SOURCE_DIR}/scripts/wine-sandbox --prefix ${WIREPROBE_WINE_PREFIX} --keep-server 15 -- wine)
  endif()
endif()
