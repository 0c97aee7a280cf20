# Packs the zip a Windows user gets: the two programs, the far-end page's
# DLL and its starter, README.txt and LICENSE.txt, all at the top, so that the folder the zip is unpacked into is
# the program's folder (and the voice pack's). The programs go in stripped:
# most of a built one is the compiler's debugging information, of no use to
# a user.
#   cmake -DPROGRAM=wireprobe.exe -DDEMO=wireprobe-demo.exe -DFAREND=wireprobe-farend.dll
#         -DREADME=README.txt
#         -DLICENSE=LICENSE -DVERSION=0.1.0 -DSTRIP=x86_64-w64-mingw32-strip
#         -DZIP=out.zip -P pack-zip.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM DEMO FAREND README LICENSE VERSION STRIP ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack-zip.cmake wants -D${var}=...")
  endif()
endforeach()

set(stage ${ZIP}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
function(strip_into from to)
  execute_process(COMMAND ${STRIP} --strip-all -o ${to} ${from} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "stripping ${from} failed: ${status}")
  endif()
endfunction()
strip_into(${PROGRAM} ${stage}/wireprobe.exe)
strip_into(${DEMO} ${stage}/wireprobe-demo.exe)
strip_into(${FAREND} ${stage}/wireprobe-farend.dll)

# Notepad before Windows 10 shows bare LF line ends as one long line, and
# reads a UTF-8 file without a byte order mark as the ANSI code page, which
# garbles the Russian captions.
string(ASCII 239 187 191 byte_order_mark)
function(write_for_notepad from to)
  file(READ ${from} text)
  string(CONFIGURE "${text}" text @ONLY)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${byte_order_mark}${text}")
endfunction()
write_for_notepad(${README} ${stage}/README.txt)
# A double click starts the tester with the page for a phone; `start` lets
# the console go at once.
file(WRITE ${stage}/wireprobe-far-end.cmd "@start \"\" \"%~dp0wireprobe.exe\" --far-end\r\n")
write_for_notepad(${LICENSE} ${stage}/LICENSE.txt)

# Written aside and renamed, so that a failed run leaves no zip that the
# build would take for done.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP}.part --format=zip
          wireprobe.exe wireprobe-demo.exe wireprobe-farend.dll wireprobe-far-end.cmd README.txt
          LICENSE.txt
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${ZIP}.part)
  message(FATAL_ERROR "packing ${ZIP} failed: ${status}")
endif()
file(RENAME ${ZIP}.part ${ZIP})
file(REMOVE_RECURSE ${stage})
