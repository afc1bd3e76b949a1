# Builds the launcher template, exe_template.exe, with mingw-w64 - the same
# way in the native and the Windows build, so both ship the same file - and
# checks that the built file holds the marker exactly once.

find_program(TAVO_MINGW_CXX NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++)
find_program(TAVO_MINGW_WINDRES NAMES x86_64-w64-mingw32-windres)
if(NOT TAVO_MINGW_CXX OR NOT TAVO_MINGW_WINDRES)
  message(FATAL_ERROR "The launcher template needs mingw-w64 (Debian package "
          "g++-mingw-w64-x86-64-posix); scripts/install-dependencies.sh installs it. "
          "Configure with -DTAVO_LAUNCHER_TEMPLATE=OFF to use a small test template instead.")
endif()

set(TAVO_LAUNCHER_SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/products/launcher)
set(TAVO_LAUNCHER_BUILD_DIR ${CMAKE_BINARY_DIR}/launcher)
set(TAVO_LAUNCHER_MANIFEST ${TAVO_LAUNCHER_BUILD_DIR}/launcher.manifest)
set(TAVO_LAUNCHER_TEMPLATE_FILE ${TAVO_LAUNCHER_BUILD_DIR}/exe_template.exe)
file(MAKE_DIRECTORY ${TAVO_LAUNCHER_BUILD_DIR})
# The default description, written once in a header that the resource
# script includes; the manifest, which no preprocessor reads, gets it here.
set(TAVO_DEFAULT_DESCRIPTION_HEADER ${CMAKE_SOURCE_DIR}/src/products/DefaultDescription.h)
file(STRINGS ${TAVO_DEFAULT_DESCRIPTION_HEADER} descriptionLine
     REGEX "^#define TAVO_DEFAULT_DESCRIPTION \"[^\"]+\"$")
string(REGEX MATCH "\"([^\"]+)\"" found "${descriptionLine}")
set(TAVO_DEFAULT_DESCRIPTION "${CMAKE_MATCH_1}")
if(NOT TAVO_DEFAULT_DESCRIPTION)
  message(FATAL_ERROR "${TAVO_DEFAULT_DESCRIPTION_HEADER} does not define the default description.")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVO_DEFAULT_DESCRIPTION_HEADER})
configure_file(${TAVO_LAUNCHER_SOURCE_DIR}/launcher.manifest.in ${TAVO_LAUNCHER_MANIFEST} @ONLY)
configure_file(${TAVO_LAUNCHER_SOURCE_DIR}/launcher.rc.in ${TAVO_LAUNCHER_BUILD_DIR}/launcher.rc
               @ONLY)

add_custom_command(
  OUTPUT ${TAVO_LAUNCHER_BUILD_DIR}/launcher_res.o
  COMMAND ${TAVO_MINGW_WINDRES} -O coff -I${CMAKE_SOURCE_DIR}/src -i launcher.rc -o launcher_res.o
  DEPENDS ${TAVO_LAUNCHER_BUILD_DIR}/launcher.rc ${TAVO_LAUNCHER_MANIFEST}
          ${TAVO_DEFAULT_DESCRIPTION_HEADER}
  WORKING_DIRECTORY ${TAVO_LAUNCHER_BUILD_DIR}
  COMMENT "Compiling the launcher template's resources"
  VERBATIM)

# The launcher's parts, which its unit tests compile too, and the template:
# the entry point and the parts, in the order the linker lays them out.
set(TAVO_LAUNCHER_PARTS CommandRoom.cpp Expansion.cpp JarLaunch.cpp JavaSearch.cpp OptionsFile.cpp
    JavaChoice.cpp RuntimeArch.cpp JavaRun.cpp ServiceControl.cpp ServiceRun.cpp WriteAccess.cpp
    InProcess.cpp Process.cpp JavaLog.cpp JavaFailure.cpp SingleInstance.cpp InstanceSender.cpp
    InstanceServer.cpp InstanceQueue.cpp PipeIo.cpp Identity.cpp SystemLibrary.cpp
    DebugLog.cpp Messages.cpp Text.cpp)
list(TRANSFORM TAVO_LAUNCHER_PARTS PREPEND ${TAVO_LAUNCHER_SOURCE_DIR}/)
set(TAVO_LAUNCHER_SOURCES ${TAVO_LAUNCHER_SOURCE_DIR}/launcher.cpp ${TAVO_LAUNCHER_PARTS})
file(GLOB TAVO_LAUNCHER_HEADERS ${TAVO_LAUNCHER_SOURCE_DIR}/*.h)
# What the launcher shares with tavo.
set(TAVO_SHARED_HEADERS ${CMAKE_SOURCE_DIR}/src/products/CommandRoomFormat.h
    ${CMAKE_SOURCE_DIR}/src/products/JavaVersion.h ${CMAKE_SOURCE_DIR}/src/products/CommandLineWords.h
    ${CMAKE_SOURCE_DIR}/src/products/InstanceMessageFormat.h
    ${CMAKE_SOURCE_DIR}/src/util/Coding.h ${CMAKE_SOURCE_DIR}/src/windows/pe/PeFormat.h
    ${TAVO_DEFAULT_DESCRIPTION_HEADER})
# Compiler settings shared with the launcher's unit tests.
set(TAVO_LAUNCHER_DEFINITIONS WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
list(TRANSFORM TAVO_LAUNCHER_DEFINITIONS PREPEND -D OUTPUT_VARIABLE TAVO_LAUNCHER_DEFINE_FLAGS)

# No time stamp, so that every build of the same sources gives the same
# bytes; the linker sets the checksum. Small: functions that nothing calls
# are left out, and the C runtime's start-up code too (launcherEntry is the
# entry point).
add_custom_command(
  OUTPUT ${TAVO_LAUNCHER_TEMPLATE_FILE}
  COMMAND ${TAVO_MINGW_CXX} -std=c++17 -Os -s -fno-exceptions -fno-rtti -fno-ident
          -fno-asynchronous-unwind-tables -fno-inline-functions-called-once -ffunction-sections
          -Wl,--gc-sections -nostartfiles -Wl,-e,launcherEntry -Wall -Wextra -Werror -static
          ${TAVO_LAUNCHER_DEFINE_FLAGS} -I${CMAKE_SOURCE_DIR}/src
          -Wl,--no-insert-timestamp -Wl,-Map,exe_template.map
          -o exe_template.exe ${TAVO_LAUNCHER_SOURCES} launcher_res.o -ladvapi32
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=exe_template.exe
          -DFORMAT=${CMAKE_SOURCE_DIR}/src/products/CommandRoomFormat.h -P ${CMAKE_SOURCE_DIR}/cmake/CheckLauncherTemplate.cmake
  DEPENDS ${TAVO_LAUNCHER_SOURCES} ${TAVO_LAUNCHER_HEADERS} ${TAVO_SHARED_HEADERS}
          ${TAVO_LAUNCHER_BUILD_DIR}/launcher_res.o
          ${CMAKE_SOURCE_DIR}/cmake/CheckLauncherTemplate.cmake
  WORKING_DIRECTORY ${TAVO_LAUNCHER_BUILD_DIR}
  COMMENT "Building the launcher template exe_template.exe"
  VERBATIM)

add_custom_target(launcher_template ALL DEPENDS ${TAVO_LAUNCHER_TEMPLATE_FILE})
