# Game code reaches the engine through platform/ only: no file of a game folder, and no public
# header, includes anything from engine/ or packages/ (where the engine-side operations live).
#   cmake -DROOT=<source folder> -P tests/app/include_check.cmake
set(folders gameplay ui frontend heroes world services platform)
set(bad "")
foreach(folder ${folders})
  file(GLOB_RECURSE files "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
  foreach(f ${files})
    file(STRINGS "${f}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](engine|packages)/")
    foreach(line ${lines})
      file(RELATIVE_PATH rel "${ROOT}" "${f}")
      string(STRIP "${line}" line)
      string(APPEND bad "  ${rel}: ${line}\n")
    endforeach()
  endforeach()
endforeach()
if(bad)
  message(FATAL_ERROR "game code and public headers include only platform/ headers:\n${bad}")
endif()
