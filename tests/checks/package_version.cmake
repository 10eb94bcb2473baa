# Fails unless the newest entry of CHANGELOG (debian/changelog) carries the
# project's one version, VERSION.
file(STRINGS ${CHANGELOG} first_line LIMIT_COUNT 1)
if(NOT first_line MATCHES "^quiz \\(${VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog's newest entry is not version ${VERSION}: ${first_line}")
endif()
