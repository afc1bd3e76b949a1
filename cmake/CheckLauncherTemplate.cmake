# cmake -DTEMPLATE=file -DFORMAT=src/products/CommandRoomFormat.h -P CheckLauncherTemplate.cmake
# Fails, and removes the file, unless it holds the command room's marker
# exactly once, followed by zeros up to the end of the room. The marker and
# the room's size are read from the format header that tavo and the
# launcher share.
file(STRINGS "${FORMAT}" markerLine REGEX "constexpr char marker\\[\\] = \"[^\"]+\";")
file(STRINGS "${FORMAT}" sizeLine REGEX "constexpr size_t roomSize = [0-9]+;")
# file(STRINGS) escapes the semicolons: match the values alone.
string(REGEX MATCH "\"([^\"]+)\"" found "${markerLine}")
set(marker "${CMAKE_MATCH_1}")
string(REGEX MATCH "= ([0-9]+)" found "${sizeLine}")
set(roomSize "${CMAKE_MATCH_1}")
if(NOT marker OR NOT roomSize)
  message(FATAL_ERROR "${FORMAT} does not name the marker and the room size.")
endif()

file(READ "${TEMPLATE}" bytes HEX)
string(HEX "${marker}" markerHex)
string(TOLOWER "${markerHex}" markerHex)
string(LENGTH "${markerHex}" markerDigits)
string(REGEX MATCHALL "${markerHex}" found "${bytes}")
list(LENGTH found count)
string(FIND "${bytes}" "${markerHex}" position)
math(EXPR odd "${position} % 2")
if(NOT count EQUAL 1 OR NOT odd EQUAL 0)
  file(REMOVE "${TEMPLATE}")
  message(FATAL_ERROR "${TEMPLATE} holds the marker ${marker} ${count} times; it must hold it once.")
endif()
# Each byte is two hex digits.
math(EXPR roomStart "${position} + ${markerDigits}")
math(EXPR zeroDigits "2 * ${roomSize} - ${markerDigits}")
string(SUBSTRING "${bytes}" ${roomStart} ${zeroDigits} room)
string(LENGTH "${room}" roomLength)
string(REGEX MATCH "^0+$" zeros "${room}")
if(NOT zeros OR NOT roomLength EQUAL zeroDigits)
  file(REMOVE "${TEMPLATE}")
  message(FATAL_ERROR "${TEMPLATE}: the marker is not followed by a zero-filled room of "
          "${roomSize} bytes.")
endif()
