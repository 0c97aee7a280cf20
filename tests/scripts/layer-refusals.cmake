cmake_minimum_required(VERSION 3.25)

# The include check (CHECK, cmake/CheckLayers.cmake) against small trees made
# here in WORK: a tree that keeps every rule passes, and the same tree with one
# crossing more is refused, naming the file and the rule it breaks.
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P layer-refusals.cmake

# The tree: a toolkit-free core; a library with a back end of each kind (one
# of them deeper down), an internal header, and a helper library of Win32
# back ends; a toolkit-free program on both; a tool on the library.
set(layers "core:" "shared/win32:" "lib:core shared/win32" "app:core lib" "tool:lib")
set(no_os core app)
set(internal lib/Backend.h)
set(tree
  "core/Core.h=#include <vector>"
  "shared/win32/Text_win.h=#include <windows.h>"
  "lib/Lib.h=#include \"core/Core.h\""
  "lib/Backend.h=#include <string>"
  "lib/Lib.cpp=#include \"lib/Lib.h\"\n#include \"lib/qt/Native_qt.h\"\n#include \"lib/Backend.h\""
  "lib/qt/Native_qt.h=#include <QWidget>"
  "lib/qt/Widget_qt.cpp=#include \"Native_qt.h\"\n#include <QtWidgets/QLabel>\n#include <unistd.h>"
  "lib/win32/Window_win.cpp=#include <windows.h>\n#include <mmsystem.h>\n#include \"shared/win32/Text_win.h\""
  "lib/sound/posix/Out_posix.h=#include <pulse/pulseaudio.h>"
  "lib/sound/posix/Out_posix.cpp=#include \"lib/sound/posix/Out_posix.h\"\n#include <SDL2/SDL.h>\n#include \"lib/Backend.h\""
  "app/App.cpp=#include \"core/Core.h\"\n#include \"lib/Lib.h\"\n#include <memory>"
  "tool/Tool.cpp=#include \"lib/Lib.h\"\n#include <termios.h>\n#include <sys/ioctl.h>"
  "tool/qt/Dialog_qt.cpp=#include <QDialog>")

# case | file added | its include | what the refusal says
set(cases
  "Qt outside qt/|app/Bad.cpp|<QWidget>|only a qt/ back end may include Qt"
  "Qt in a win32/ back end|lib/win32/Bad_win.cpp|<QtCore/QString>|only a qt/ back end may include Qt"
  "Win32 outside win32/|lib/Bad.cpp|<windows.h>|only a win32/ back end may include the Win32 API"
  "Win32 in a posix/ back end|lib/sound/posix/Bad_posix.cpp|<Windows.h>|only a win32/ back end"
  "Win32 in a qt/ back end|lib/qt/Bad_qt.cpp|<shellapi.h>|only a win32/ back end"
  "sound library outside a back end|lib/Bad.cpp|<SDL2/SDL.h>|may include the system's libraries"
  "back-end header from another folder|tool/Bad.cpp|\"lib/qt/Native_qt.h\"|lib/qt's headers are for lib's own files alone"
  "deeper back-end header from another folder|app/Bad.cpp|\"lib/sound/posix/Out_posix.h\"|lib/sound/posix's headers are for lib's own files alone"
  "back-end header from another kind|lib/win32/Bad_win.cpp|\"lib/qt/Native_qt.h\"|a win32/ back end uses no qt/ one"
  "Win32 helper library outside a win32/ back end|lib/Bad.cpp|\"shared/win32/Text_win.h\"|shared/win32 serves win32/ back ends alone"
  "internal header from outside|tool/Bad.cpp|\"lib/Backend.h\"|lib/Backend.h is for lib alone"
  "folder the table does not name|core/Bad.h|\"lib/Lib.h\"|core may not use lib"
  "folder above the includer|lib/Bad.cpp|\"app/App.h\"|lib may not use app"
  "system header in a toolkit-free folder|app/Bad.cpp|<unistd.h>|app includes no system header"
  "internal header that is gone|-|lib/Gone.h|lib/Gone.h: internal, but there is no such header")

function(make_tree dir)
  file(REMOVE_RECURSE ${dir})
  foreach(entry IN LISTS tree)
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 content)
    string(REPLACE "\\n" "\n" content "${content}")
    file(WRITE ${dir}/${path} "${content}\n")
  endforeach()
endfunction()

function(check dir internal_headers out_result out_output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${dir} "-DLAYERS=${layers}" "-DINTERNAL=${internal_headers}"
            "-DNO_OS=${no_os}" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages; the words are what count.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

set(failures 0)
make_tree(${WORK}/clean)
check(${WORK}/clean "${internal}" result output)
if(NOT result EQUAL 0)
  message(SEND_ERROR "The tree that keeps every rule is refused: ${output}")
  math(EXPR failures "${failures} + 1")
endif()

set(n 0)
foreach(entry IN LISTS cases)
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 header)
  list(GET fields 3 expected)
  math(EXPR n "${n} + 1")
  set(dir ${WORK}/case${n})
  make_tree(${dir})
  set(headers ${internal})
  if(file STREQUAL "-")
    list(APPEND headers ${header})
    set(file ${header})
  else()
    file(WRITE ${dir}/${file} "#include ${header}\n")
  endif()
  check(${dir} "${headers}" result output)
  if(result EQUAL 0)
    message(SEND_ERROR "${name}: let through")
    math(EXPR failures "${failures} + 1")
  else()
    string(FIND "${output}" "${file}: " names_file)
    string(FIND "${output}" "${expected}" names_rule)
    if(names_file EQUAL -1 OR names_rule EQUAL -1)
      message(SEND_ERROR "${name}: refused, but not as \"${file}: ... ${expected}\": ${output}")
      math(EXPR failures "${failures} + 1")
    elseif(NOT output MATCHES " 1 include\\(s\\) cross")
      # The one crossing alone: the rest of the tree is still let through.
      message(SEND_ERROR "${name}: more than the one crossing refused: ${output}")
      math(EXPR failures "${failures} + 1")
    endif()
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the include check went wrong")
endif()
message(STATUS "The include check let the clean tree through and refused ${n} crossings")
