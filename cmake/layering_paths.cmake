# An include path with a ".." component, or an absolute one, reaches past the
# include tree of its layer (the compiler resolves the first from the including
# file's own folder), so the include trees cannot stop it. Stops with the list
# of such includes. Usage:
#   cmake -DSOURCE_DIR=<repository>/src -P cmake/layering_paths.cmake
file(GLOB_RECURSE files ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
list(SORT files)
set(found "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](/|[^\">]*\\.\\.)")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    string(APPEND found "  src/${rel}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "these includes bypass the include tree of their layer (a \"..\" or absolute path):\n${found}")
endif()
