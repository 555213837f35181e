# cmake -DIN=<page.in> -DOUT=<page> -DVERSION=<version> -P DatedManPage.cmake
#
# Fills in a hand-written manual page: @PROJECT_VERSION@, and @DX_PAGE_DATE@, the date of
# SOURCE_DATE_EPOCH (set by RunWithSourceDate.cmake; CMake's TIMESTAMP takes it for
# "now"), or today without one.
string(TIMESTAMP DX_PAGE_DATE "%Y-%m-%d" UTC)
set(PROJECT_VERSION "${VERSION}")
configure_file("${IN}" "${OUT}" @ONLY)
