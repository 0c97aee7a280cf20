# Packs the zip a Windows user gets: the two programs, README.txt and
# LICENSE.txt, all at the top, so that the folder the zip is unpacked into is
# the program's folder (and the voice pack's).
#   cmake -DPROGRAM=wireprobe.exe -DDEMO=wireprobe-demo.exe -DREADME=README.txt
#         -DLICENSE=LICENSE -DVERSION=0.1.0 -DZIP=out.zip -P pack-zip.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var PROGRAM DEMO README LICENSE VERSION ZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "pack-zip.cmake wants -D${var}=...")
  endif()
endforeach()

set(stage ${ZIP}.stage)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${stage})
file(COPY_FILE ${PROGRAM} ${stage}/wireprobe.exe)
file(COPY_FILE ${DEMO} ${stage}/wireprobe-demo.exe)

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
write_for_notepad(${LICENSE} ${stage}/LICENSE.txt)

# Written aside and renamed, so that a failed run leaves no zip that the
# build would take for done.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP}.part --format=zip
          wireprobe.exe wireprobe-demo.exe README.txt LICENSE.txt
  WORKING_DIRECTORY ${stage}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${ZIP}.part)
  message(FATAL_ERROR "packing ${ZIP} failed: ${status}")
endif()
file(RENAME ${ZIP}.part ${ZIP})
file(REMOVE_RECURSE ${stage})
