# The English texts of the wizard (orvenna_en.ts) against the Russian texts marked in app/.
#   MODE=update: brings the file up to date (new texts come in unfinished, gone ones go).
#   MODE=check:  fails unless the file is up to date, every text translated, nothing obsolete.
# cmake -DLUPDATE=<lupdate> -DSOURCE_DIR=<app> -DTS=<orvenna_en.ts> -DMODE=check|update
#       [-DWORK_DIR=<scratch folder>] -P translations.cmake
file(GLOB sources ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(SORT sources)
if(MODE STREQUAL "check")
  file(MAKE_DIRECTORY ${WORK_DIR})
  set(target ${WORK_DIR}/orvenna_en.ts)
  configure_file(${TS} ${target} COPYONLY)
else()
  set(target ${TS})
endif()
execute_process(
  COMMAND ${LUPDATE} -silent -locations none -no-obsolete -source-language ru_RU
          -target-language en ${sources} -ts ${target}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${status})")
endif()
if(NOT MODE STREQUAL "check")
  return()
endif()
file(READ ${TS} committed)
file(READ ${target} updated)
if(NOT committed STREQUAL updated)
  message(FATAL_ERROR "${TS} is not up to date with the sources: build the target "
                      "orvenna_update_translations and translate the new texts")
endif()
string(REGEX MATCHALL "type=\"(unfinished|obsolete|vanished)\"" open "${committed}")
list(LENGTH open count)
if(count GREATER 0)
  message(FATAL_ERROR "${TS}: ${count} texts unfinished or obsolete")
endif()
message(STATUS "${TS}: up to date, every text translated")
