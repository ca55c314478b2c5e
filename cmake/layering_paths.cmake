# An include path with a ".." component reaches past the include tree of its
# layer (the compiler resolves it from the including file's own folder), so
# the layering guard of the build cannot see it. Usage:
#   cmake -DSOURCE_DIR=<repository>/src -P cmake/layering_paths.cmake
file(GLOB_RECURSE files ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.hpp)
list(SORT files)
set(found "")
foreach(f ${files})
  file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*\\.\\.")
  foreach(line ${lines})
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    string(APPEND found "  src/${rel}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "includes with a \"..\" path bypass the layer include trees:\n${found}")
endif()
