# Builds tavo-instance.jar, the Java library through which an application
# receives the starts that a single-instance launcher forwards, and
# tavo-instance-sources.jar, its sources. Both go beside the tool; the jar is
# the same bytes in every build of the same sources (see MakeJars.cmake).

find_package(Java 17 COMPONENTS Runtime Development)
if(NOT Java_FOUND OR NOT Java_JAR_EXECUTABLE)
  message(FATAL_ERROR "tavo-instance.jar needs a JDK 17 or later (javac and jar; Debian package "
          "openjdk-17-jdk-headless); scripts/install-dependencies.sh installs it.")
endif()

set(TAVO_JAVA_SOURCE_DIR ${CMAKE_SOURCE_DIR}/src/java)
# Relative to src/java: the names inside the sources jar.
set(TAVO_INSTANCE_SOURCES tavo/instance/SingleInstance.java)
list(TRANSFORM TAVO_INSTANCE_SOURCES PREPEND ${TAVO_JAVA_SOURCE_DIR}/
     OUTPUT_VARIABLE TAVO_INSTANCE_SOURCE_FILES)
set(TAVO_INSTANCE_JAR ${CMAKE_BINARY_DIR}/tavo-instance.jar)
set(TAVO_INSTANCE_SOURCES_JAR ${CMAKE_BINARY_DIR}/tavo-instance-sources.jar)

# Every entry of both jars carries this time: SOURCE_DATE_EPOCH's when it is
# set at configure time (as the release sets it), else the earliest time a
# jar takes, as for a time before it.
set(TAVO_JAR_EARLIEST 315532802)  # 1980-01-01T00:00:02Z
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$"
   AND "$ENV{SOURCE_DATE_EPOCH}" GREATER_EQUAL TAVO_JAR_EARLIEST)
  # string(TIMESTAMP) reads SOURCE_DATE_EPOCH in place of the clock.
  string(TIMESTAMP TAVO_JAR_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
else()
  set(TAVO_JAR_DATE 1980-01-01T00:00:02Z)
endif()

# The manifest's attributes beyond those jar writes: the module name for
# the module path, and the version.
set(TAVO_INSTANCE_MANIFEST ${CMAKE_BINARY_DIR}/tavo-instance.mf)
file(CONFIGURE OUTPUT ${TAVO_INSTANCE_MANIFEST} CONTENT
"Automatic-Module-Name: tavo.instance
Implementation-Title: tavo-instance
Implementation-Version: ${PROJECT_VERSION}
")

# Java 8 classes from a newer JDK: --release checks the API against Java 8's
# too. "options" would warn that 8 is old in JDKs after 17.
set(TAVO_JAVAC_FLAGS --release 8 -encoding UTF-8 -Xlint:all,-options -implicit:none)
if(TAVO_WARNINGS_AS_ERRORS)
  list(APPEND TAVO_JAVAC_FLAGS -Werror)
endif()

add_custom_command(
  OUTPUT ${TAVO_INSTANCE_JAR} ${TAVO_INSTANCE_SOURCES_JAR}
  COMMAND ${CMAKE_COMMAND} "-DJAVAC=${Java_JAVAC_EXECUTABLE}" "-DJAR=${Java_JAR_EXECUTABLE}"
          "-DJAVAC_FLAGS=${TAVO_JAVAC_FLAGS}" -DDATE=${TAVO_JAR_DATE}
          -DSOURCE_DIR=${TAVO_JAVA_SOURCE_DIR} "-DSOURCES=${TAVO_INSTANCE_SOURCES}"
          -DMANIFEST=${TAVO_INSTANCE_MANIFEST}
          -DCLASSES=${CMAKE_BINARY_DIR}/java-classes -DOUTPUT=${TAVO_INSTANCE_JAR}
          -DSOURCES_OUTPUT=${TAVO_INSTANCE_SOURCES_JAR}
          -P ${CMAKE_SOURCE_DIR}/cmake/MakeJars.cmake
  DEPENDS ${TAVO_INSTANCE_SOURCE_FILES} ${TAVO_INSTANCE_MANIFEST}
          ${CMAKE_SOURCE_DIR}/cmake/MakeJars.cmake
  COMMENT "Building tavo-instance.jar"
  VERBATIM)
add_custom_target(instance_library ALL DEPENDS ${TAVO_INSTANCE_JAR} ${TAVO_INSTANCE_SOURCES_JAR})
