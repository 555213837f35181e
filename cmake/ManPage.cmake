# dx_add_man_page(<target> NAME <page> DESCRIPTION <one line> [SECTION <n>] [INCLUDE <file>])
#
# A manual page made by help2man from the program's own --help (so the page never
# disagrees with the program), compressed as Debian wants it (gzip -9n) and installed
# into <prefix>/share/man/man<n>/<page>.<n>.gz. NAME is the command as users type it
# (help2man runs the program through a link of that name), DESCRIPTION the line after it
# in the page's NAME section, INCLUDE a help2man include file with sections of its own
# (EXAMPLES, SEE ALSO ...). The version is the project's, without the commit, and the
# page's date is SOURCE_DATE_EPOCH, or the commit's time: two builds of one commit give
# the same bytes. The COPYRIGHT section is the project's (cmake/copyright.h2m). The page
# is the program's text under the C locale.
find_program(DX_HELP2MAN help2man REQUIRED)
find_program(DX_GZIP gzip REQUIRED)

function(dx_add_man_page target)
  cmake_parse_arguments(M "" "NAME;DESCRIPTION;SECTION;INCLUDE" "" ${ARGN})
  if(NOT M_NAME OR NOT M_DESCRIPTION)
    message(FATAL_ERROR "dx_add_man_page(${target}): NAME and DESCRIPTION are needed")
  endif()
  if(NOT M_SECTION)
    set(M_SECTION 1)
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${M_NAME}.${M_SECTION})
  set(command ${CMAKE_BINARY_DIR}/man/bin/${M_NAME})
  set(include_args "")
  set(include_depends "")
  if(M_INCLUDE)
    set(include_args --include=${M_INCLUDE})
    set(include_depends ${M_INCLUDE})
  endif()
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/bin
    COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:${target}> ${command}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/RunWithSourceDate.cmake --
            ${DX_HELP2MAN} --no-info --locale=C.UTF-8 --section=${M_SECTION}
            --name=${M_DESCRIPTION} --version-string=${PROJECT_VERSION}
            "--source=${PROJECT_NAME} ${PROJECT_VERSION}"
            --include=${CMAKE_SOURCE_DIR}/cmake/copyright.h2m ${include_args}
            --output=${page} ${command}
    COMMAND ${DX_GZIP} -9nf ${page}
    DEPENDS ${target} ${include_depends} ${CMAKE_SOURCE_DIR}/cmake/RunWithSourceDate.cmake
            ${CMAKE_SOURCE_DIR}/cmake/copyright.h2m
    COMMENT "Manual page ${M_NAME}(${M_SECTION})"
    VERBATIM)
  add_custom_target(man_${M_NAME} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${M_SECTION})
endfunction()

# dx_add_written_man_page(<target> NAME <page> SOURCE <page.in> [SECTION <n>] [LANGUAGE en])
#
# A manual page written by hand (for a program whose --help help2man cannot read into
# a proper page), with the project's version and the source's date filled in
# (cmake/DatedManPage.cmake), compressed and installed as dx_add_man_page does. It is
# remade when the target is, so that a test can hold it against the program's --help.
# LANGUAGE cs (or en) is a page in that language: it goes to <build>/man/<language>/ and
# <prefix>/share/man/<language>/man<n>/, where man finds it for readers of that language
# (man -L cs, or a Czech locale); the target is man_<page>_<language>. Without LANGUAGE
# the page is the default one, which man gives under every other locale: English.
function(dx_add_written_man_page target)
  cmake_parse_arguments(M "" "NAME;SOURCE;SECTION;LANGUAGE" "" ${ARGN})
  if(NOT M_NAME OR NOT M_SOURCE)
    message(FATAL_ERROR "dx_add_written_man_page(${target}): NAME and SOURCE are needed")
  endif()
  if(NOT M_SECTION)
    set(M_SECTION 1)
  endif()
  set(subdir "")
  set(suffix "")
  if(M_LANGUAGE MATCHES "^(cs|en)$")
    set(subdir ${M_LANGUAGE}/)
    set(suffix _${M_LANGUAGE})
  elseif(M_LANGUAGE)
    message(FATAL_ERROR "dx_add_written_man_page(${target}): LANGUAGE is cs, en or nothing")
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${subdir}${M_NAME}.${M_SECTION})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man/${subdir}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_SOURCE_DIR}/cmake/RunWithSourceDate.cmake --
            ${CMAKE_COMMAND} -DIN=${M_SOURCE} -DOUT=${page} -DVERSION=${PROJECT_VERSION}
            -P ${CMAKE_SOURCE_DIR}/cmake/DatedManPage.cmake
    COMMAND ${DX_GZIP} -9nkf ${page}
    DEPENDS ${target} ${M_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/RunWithSourceDate.cmake
            ${CMAKE_SOURCE_DIR}/cmake/DatedManPage.cmake
    COMMENT "Manual page ${subdir}${M_NAME}(${M_SECTION})"
    VERBATIM)
  add_custom_target(man_${M_NAME}${suffix} ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${subdir}man${M_SECTION})
endfunction()
