# cmake -DIMAGES=<a.png|b.png|...> -DOUTPUT=<table.inc> -P embedimages.cmake
#
# Writes the table of the built-in pictures: one {"<name>", <bytes>} entry per
# PNG file, named after the file, its bytes as one string of \x escapes (each
# ends where the next begins, so no digit that follows can lengthen it).
cmake_minimum_required(VERSION 3.20)
string(REPLACE "|" ";" IMAGES "${IMAGES}")
set(table "")
foreach(image ${IMAGES})
  get_filename_component(name "${image}" NAME_WE)
  file(READ "${image}" hex HEX)
  string(LENGTH "${hex}" digits)
  if(digits EQUAL 0)
    message(FATAL_ERROR "${image} is empty")
  endif()
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  # 32 bytes to a line.
  string(REGEX REPLACE "((\\\\x[0-9a-f][0-9a-f]){32})" "\\1\"\n        \"" escaped "${escaped}")
  string(APPEND table "    {\"${name}\",\n     std::string_view(\"${escaped}\",\n                      ${size})},\n")
endforeach()
file(WRITE "${OUTPUT}" "${table}")
