# Fails unless every path of the tree SOURCE that the maintainers' documents
# (README.md and docs/) name in backquotes exists: a name that starts with
# one of the tree's own folders, written out (no wildcard, and no placeholder:
# NAME, PLATFORM, VERSION, ARCHITECTURE or KIND). Paths in the build tree
# (build/) are the build's, and npm makes web/node_modules.
file(GLOB documents RELATIVE ${SOURCE} ${SOURCE}/README.md ${SOURCE}/docs/*.md)
file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/*)
list(FILTER folders EXCLUDE REGEX "^(build|\\.git)$")
list(JOIN folders "|" folders)
set(missing "")
foreach(document IN LISTS documents)
  file(READ ${SOURCE}/${document} text)
  string(REGEX MATCHALL "`[^`\n]+`" spans "${text}")
  foreach(span IN LISTS spans)
    string(REGEX REPLACE "^`(.*)`$" "\\1" path "${span}")
    if(NOT path MATCHES "^(\\./)?(${folders})(/[A-Za-z0-9_.+-]+)*/?$" OR
       path MATCHES "(NAME|PLATFORM|VERSION|ARCHITECTURE|KIND)|node_modules")
      continue()
    endif()
    string(REGEX REPLACE ":[0-9]+$" "" path "${path}")
    if(NOT EXISTS ${SOURCE}/${path})
      list(APPEND missing "${document}: ${path}")
    endif()
  endforeach()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "the documents name paths that do not exist:\n  ${missing}")
endif()
