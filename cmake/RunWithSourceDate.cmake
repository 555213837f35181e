# cmake -DSOURCE_DIR=<source tree> -P RunWithSourceDate.cmake -- <command> [<argument>...]
#
# Runs the command with SOURCE_DATE_EPOCH set, so that what it writes carries a date
# that depends on the source only (reproducible builds): the one in the environment
# when the packager gives one, otherwise the time of the commit the tree is checked out
# at. Outside a git checkout and without SOURCE_DATE_EPOCH the command runs as it is.
set(command "")
set(collect FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(collect)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(collect TRUE)
  endif()
endforeach()
if(command STREQUAL "")
  message(FATAL_ERROR "RunWithSourceDate.cmake: no command after --")
endif()

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
      WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE epoch
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(NOT failed AND epoch MATCHES "^[0-9]+$")
      set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
  endif()
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  list(GET command 0 program)
  message(FATAL_ERROR "${program} failed: ${result}")
endif()
