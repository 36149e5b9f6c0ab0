# The release, from debian/changelog's newest entry, "helloworld (<version>)
# ..." and its trailer " -- <maintainer>  <date>": HELLOWORLD_VERSION, and for
# the manual page and the archives HELLOWORLD_RELEASE_EPOCH (the trailer's
# time, as dpkg's SOURCE_DATE_EPOCH) and HELLOWORLD_RELEASE_DATE (its UTC day).
set(changelog "${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${changelog}")
file(STRINGS "${changelog}" heading REGEX "^helloworld \\(" LIMIT_COUNT 1)
file(STRINGS "${changelog}" trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
if(NOT heading MATCHES "^helloworld \\(([0-9.]+)\\)" OR trailer STREQUAL "")
  message(FATAL_ERROR "debian/changelog does not begin with an entry "
                      "\"helloworld (<version>)\", numbers and dots, and its trailer")
endif()
set(HELLOWORLD_VERSION "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^ -- .*>  " "" date "${trailer}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C date -u -d "${date}" "+%F;%s"
  OUTPUT_VARIABLE date
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
list(GET date 0 HELLOWORLD_RELEASE_DATE)
list(GET date 1 HELLOWORLD_RELEASE_EPOCH)
