# The resources every program of the Windows edition carries, compiled with
# mingw-w64's windres: the window's icon (its XPM pictures made into an .ico
# at build time), the version and licence that Explorer's Properties show,
# and the manifest (the systems it is made for, and no DPI awareness).
#   wireprobe_windows_resources(TARGET "File description")
#   wireprobe_windows_dll_version(TARGET "File description")
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(WIREPROBE_RESOURCES ${PROJECT_SOURCE_DIR}/install/windows/resources)
set(WIREPROBE_ICON ${PROJECT_BINARY_DIR}/resources/wireprobe.ico)
set(icon_pictures ${PROJECT_SOURCE_DIR}/window/icon/wireprobe16.xpm
                  ${PROJECT_SOURCE_DIR}/window/icon/wireprobe32.xpm)
add_custom_command(OUTPUT ${WIREPROBE_ICON}
  COMMAND Python3::Interpreter ${WIREPROBE_RESOURCES}/xpm2ico.py ${WIREPROBE_ICON} ${icon_pictures}
  DEPENDS ${WIREPROBE_RESOURCES}/xpm2ico.py ${icon_pictures}
  COMMENT "Making the program icon from its XPM pictures"
  VERBATIM)
add_custom_target(wp_windows_icon DEPENDS ${WIREPROBE_ICON})

# The copyright line and the licence's name, as LICENSE has them.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines LIMIT_COUNT 3)
list(GET licence_lines 0 WIREPROBE_LICENCE)
list(FILTER licence_lines INCLUDE REGEX "^Copyright ")
list(GET licence_lines 0 WIREPROBE_COPYRIGHT)

# The version resource alone, for a DLL (`file_type` VFT_DLL) or as part of a
# program's resources (VFT_APP); its path in `out`.
function(wireprobe_version_resource target description file_type out)
  set(dir ${PROJECT_BINARY_DIR}/resources/${target})
  set(name ${target})
  if(file_type STREQUAL "VFT_DLL")
    set(file_name ${target}.dll)
  else()
    set(file_name ${target}.exe)
  endif()
  set(copyright ${WIREPROBE_COPYRIGHT})
  set(licence ${WIREPROBE_LICENCE})
  configure_file(${WIREPROBE_RESOURCES}/version.rc.in ${dir}/${target}-version.rc @ONLY)
  set(${out} ${dir}/${target}-version.rc PARENT_SCOPE)
endfunction()

function(wireprobe_windows_resources target description)
  set(dir ${PROJECT_BINARY_DIR}/resources/${target})
  set(name ${target})
  set(icon ${WIREPROBE_ICON})
  set(manifest ${dir}/${target}.manifest)
  wireprobe_version_resource(${target} "${description}" VFT_APP version_rc)
  configure_file(${WIREPROBE_RESOURCES}/program.manifest.in ${manifest} @ONLY)
  configure_file(${WIREPROBE_RESOURCES}/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # windres reads the icon, the manifest and the version itself: CMake sees
  # none of them.
  set_property(SOURCE ${dir}/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY
               OBJECT_DEPENDS ${WIREPROBE_ICON} ${manifest} ${version_rc})
  add_dependencies(${target} wp_windows_icon)
endfunction()

# What Explorer shows of a DLL: its version, with no icon or manifest.
#   wireprobe_windows_dll_version(TARGET "File description")
function(wireprobe_windows_dll_version target description)
  wireprobe_version_resource(${target} "${description}" VFT_DLL version_rc)
  target_sources(${target} PRIVATE ${version_rc})
endfunction()

# The program's icon alone, for a test program that is to show the window as
# the programs do.
#   wireprobe_windows_icon(TARGET)
function(wireprobe_windows_icon target)
  set(rc ${PROJECT_BINARY_DIR}/resources/${target}/${target}-icon.rc)
  file(CONFIGURE OUTPUT ${rc} CONTENT "1 ICON \"${WIREPROBE_ICON}\"\n")
  target_sources(${target} PRIVATE ${rc})
  set_property(SOURCE ${rc} TARGET_DIRECTORY ${target} APPEND PROPERTY
               OBJECT_DEPENDS ${WIREPROBE_ICON})
  add_dependencies(${target} wp_windows_icon)
endfunction()
