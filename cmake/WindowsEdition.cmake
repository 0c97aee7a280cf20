# The Windows edition: the same tester, window and simulated box over the
# Win32 back ends of platform/, cross-built with mingw-w64
# (cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake). Qt, SDL2 and
# libsndfile belong to the Linux back ends and are not used here.

# Texts are UTF-8 in our sources and UTF-16 at the API: the W functions are
# called by name, and the A ones must not be picked up by accident.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
# A Release build has no debugging information of its own, only the runtime
# libraries', and that was two thirds of a program's file, which Wine reads
# in at every start (the sections are aligned to less than a page): stripped,
# what is measured is what users run.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)

add_subdirectory(tester)
add_subdirectory(platform/win32)
add_subdirectory(platform/serial)
add_subdirectory(platform/media)
add_subdirectory(platform/app)
add_subdirectory(sim)
add_subdirectory(window)
add_subdirectory(demo)
include(cmake/WindowsResources.cmake)
wireprobe_windows_resources(wireprobe "wireprobe, the cable continuity tester")
wireprobe_windows_resources(wireprobe-demo "wireprobe demo, the tester window on a simulated box")

# What ./run.sh windows builds: the programs and the zip they are given out in.
add_subdirectory(install/windows)
add_custom_target(windows-edition)
add_dependencies(windows-edition wireprobe wireprobe-demo wp_windows_zip)
# What bench/run measures under Wine; not part of the edition.
add_subdirectory(bench/win)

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
    # windows have a prefix of their own (tests/window/win sets it up).
    set(WIREPROBE_HEADLESS_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix-headless)
    # Every test runs in the Wine sandbox; the wineserver stays up for a few
    # seconds after each, so that the next one does not pay for its start.
    set(CMAKE_CROSSCOMPILING_EMULATOR
        ${CMAKE_SOURCE_DIR}/scripts/wine-sandbox --prefix ${WIREPROBE_WINE_PREFIX} --keep-server 15 -- wine)
    enable_testing()
  endif()
  include(GoogleTest)
  if(WIREPROBE_WINE_PREFIX)
    # The test list is read by running the program under Wine when ctest
    # starts (not at build time), and the first run of a build tree sets up
    # its Wine prefix (about 25 s).
    function(gtest_discover_tests target)
      _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 DISCOVERY_MODE PRE_TEST ${ARGN})
    endfunction()
  else()
    function(gtest_discover_tests target)
    endfunction()
  endif()
  # The sanitizer pass that collects these is the Linux edition's.
  function(wireprobe_fast_tests)
  endfunction()
  add_subdirectory(tests/support)
  add_subdirectory(tests/tester)
  add_subdirectory(tests/platform/app)
  add_subdirectory(tests/platform/serial/win)
  add_subdirectory(tests/platform/media/win)
  add_subdirectory(tests/window/win)
  add_subdirectory(tests/robust/win)
  if(WIREPROBE_WINE_PREFIX)
    add_subdirectory(tests/e2e/win)
  endif()
  # The Wine sandbox refuses every state that would let Wine reach a serial
  # line of this machine (runs no Wine).
  add_test(NAME win.sandbox.refusals COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/wine-sandbox-refusals)
  set_tests_properties(win.sandbox.refusals PROPERTIES LABELS unit)
  # What a command leaves running with the server kept holds no stderr of the
  # sandbox's (runs Wine's server and services).
  add_test(NAME win.sandbox.kept-stderr COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/wine-sandbox-kept-stderr
                                                ${CMAKE_BINARY_DIR}/wine-prefix-sandbox)
  set_tests_properties(win.sandbox.kept-stderr PROPERTIES LABELS window)
  # The layers, read against every #include with the Windows edition's table.
  add_test(NAME layers.includes.win
    COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} "-DLAYERS=${WIREPROBE_LAYERS}"
            "-DQT_FOLDERS=${WIREPROBE_QT_FOLDERS}" -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayers.cmake)
  set_tests_properties(layers.includes.win PROPERTIES LABELS unit)
  # What Explorer shows of the two programs, and the zip's stripped copies.
  add_test(NAME win.resources
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-binaries --resources ${PROJECT_VERSION}
            ${CMAKE_SYSTEM_PROCESSOR} $<TARGET_FILE:wireprobe> $<TARGET_FILE:wireprobe-demo>)
  add_test(NAME win.zip.stripped
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-windows-binaries --resources ${PROJECT_VERSION}
            --stripped ${CMAKE_SYSTEM_PROCESSOR} ${WIREPROBE_WINDOWS_ZIP})
  set_tests_properties(win.resources win.zip.stripped PROPERTIES LABELS unit)
endif()
