# Fails when a folder of the source tree SOURCE_DIR is missing from the
# Layout section of its README.md: every folder must be named there by its
# path from the top with a slash at the end (`platform/stop/static/`), but
# the parts every module has (src/, include/, internal/, tests/, fuzz/ and
# what is below them), the builds, the npm packages and hidden folders. Run
# by CTest with cmake -P.
file(READ "${SOURCE_DIR}/README.md" readme)
string(FIND "${readme}" "\n## Layout\n" start)
if(start EQUAL -1)
  message(FATAL_ERROR "README.md has no Layout section")
endif()
string(SUBSTRING "${readme}" ${start} -1 layout)
string(SUBSTRING "${layout}" 1 -1 layout)
string(FIND "${layout}" "\n## " end)
if(NOT end EQUAL -1)
  string(SUBSTRING "${layout}" 0 ${end} layout)
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(missing)
foreach(entry IN LISTS entries)
  if(NOT IS_DIRECTORY "${SOURCE_DIR}/${entry}")
    continue()
  endif()
  if(entry MATCHES "(^|/)(src|include|internal|tests|fuzz|node_modules)(/|$)"
     OR entry MATCHES "(^|/)[.]" OR entry MATCHES "^(build|out|Testing)")
    continue()
  endif()
  string(FIND "${layout}" "`${entry}/`" at)
  if(at EQUAL -1)
    list(APPEND missing "${entry}/")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "README.md's Layout names no `FOLDER/` for:\n  ${missing}")
endif()
