# Read by cpack: archive members carry SOURCE_DATE_EPOCH, else the release
# date, not the time of packing, and a ZIP's local DOS time is UTC's.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_HELLOWORLD_RELEASE_EPOCH}")
endif()
set(ENV{TZ} UTC0)
