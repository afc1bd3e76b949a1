# cmake -DJAVAC=... -DJAR=... -DJAVAC_FLAGS=... -DDATE=ISO-8601 -DSOURCE_DIR=dir
#       -DSOURCES=a/B.java;... -DMANIFEST=file -DCLASSES=dir -DOUTPUT=x.jar
#       -DSOURCES_OUTPUT=x-sources.jar -P MakeJars.cmake
# Compiles SOURCES (relative to SOURCE_DIR) into CLASSES, emptied first, and
# packs the classes into OUTPUT with MANIFEST's attributes, the sources
# without a manifest into SOURCES_OUTPUT. The same sources give the same
# bytes: javac writes no time or path, every entry carries DATE, and the
# entries are named one by one in sorted order, since jar takes a folder's
# files in the order the file system lists them.

file(REMOVE_RECURSE "${CLASSES}")
file(MAKE_DIRECTORY "${CLASSES}")
list(TRANSFORM SOURCES PREPEND "${SOURCE_DIR}/" OUTPUT_VARIABLE sourceFiles)
execute_process(COMMAND "${JAVAC}" ${JAVAC_FLAGS} -d "${CLASSES}" ${sourceFiles}
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "javac failed")
endif()

# jar's -C applies to the one name after it. file(GLOB) sorts the names.
function(entries folder names result)
  set(arguments "")
  foreach(name IN LISTS names)
    list(APPEND arguments -C "${folder}" "${name}")
  endforeach()
  set(${result} "${arguments}" PARENT_SCOPE)
endfunction()
file(GLOB_RECURSE classes RELATIVE "${CLASSES}" "${CLASSES}/*")
entries("${CLASSES}" "${classes}" classEntries)
list(SORT SOURCES)
entries("${SOURCE_DIR}" "${SOURCES}" sourceEntries)

function(make_jar file)
  file(REMOVE "${file}")
  execute_process(COMMAND "${JAR}" --create "--date=${DATE}" "--file=${file}" ${ARGN}
                  RESULT_VARIABLE failed)
  if(failed)
    file(REMOVE "${file}")
    message(FATAL_ERROR "jar could not make ${file}")
  endif()
endfunction()
make_jar("${OUTPUT}" "--manifest=${MANIFEST}" ${classEntries})
make_jar("${SOURCES_OUTPUT}" --no-manifest ${sourceEntries})
