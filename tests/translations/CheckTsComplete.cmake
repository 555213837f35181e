# Fails when the .ts file has an unfinished, vanished or obsolete entry, or when lupdate
# over today's sources would add one (a text marked in code but not translated yet).
foreach(v LUPDATE TS_FILE SOURCE_LIST WORK_DIR)
  if(NOT ${v})
    message(FATAL_ERROR "CheckTsComplete.cmake needs -D${v}=...")
  endif()
endforeach()

function(dx_check_ts file what)
  file(READ ${file} text)
  foreach(kind unfinished vanished obsolete)
    string(REGEX MATCHALL "<source>[^<]*</source>[ \t\r\n]*(<comment>[^<]*</comment>[ \t\r\n]*)?<translation type=\"${kind}\"" hits "${text}")
    list(LENGTH hits n)
    if(n GREATER 0)
      list(JOIN hits "\n" shown)
      message(SEND_ERROR "${what}: ${n} ${kind} entries:\n${shown}")
    endif()
  endforeach()
endfunction()

dx_check_ts(${TS_FILE} "translations/w_dx610_en.ts")

set(copy ${WORK_DIR}/w_dx610_en.check.ts)
file(COPY_FILE ${TS_FILE} ${copy})
string(REPLACE " " ";" options "${OPTIONS}")
execute_process(COMMAND ${LUPDATE} ${options} @${SOURCE_LIST} -ts ${copy}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lupdate failed (${result}):\n${out}\n${err}")
endif()
dx_check_ts(${copy} "the sources (run: cmake --build build --target update_translations, then translate)")
