# cmake -DTEMPLATE=file -P CheckLauncherTemplate.cmake
# Fails unless the file holds the marker "<START>" exactly once, followed by
# zeros up to the end of its 32 KiB command room.
file(READ "${TEMPLATE}" bytes HEX)
set(marker "3c53544152543e")
string(REGEX MATCHALL "${marker}" found "${bytes}")
list(LENGTH found count)
string(FIND "${bytes}" "${marker}" position)
math(EXPR odd "${position} % 2")
if(NOT count EQUAL 1 OR NOT odd EQUAL 0)
  file(REMOVE "${TEMPLATE}")
  message(FATAL_ERROR "${TEMPLATE} holds the marker <START> ${count} times; it must hold it once.")
endif()
# 32768 bytes of room are 65536 hex digits, of which the marker takes 14.
math(EXPR roomStart "${position} + 14")
string(SUBSTRING "${bytes}" ${roomStart} 65522 room)
string(LENGTH "${room}" roomLength)
string(REGEX MATCH "^0+$" zeros "${room}")
if(NOT zeros OR NOT roomLength EQUAL 65522)
  file(REMOVE "${TEMPLATE}")
  message(FATAL_ERROR "${TEMPLATE}: the marker is not followed by a zero-filled 32 KiB room.")
endif()
