# Fails when a file of a layer includes a header of a layer that the layer does not list in USES.
# Run by the build for each checked layer (hushvale_layers.cmake):
#   cmake -DRULES=<the layer's rules file> -DSTAMP=<touched when all is well> -P check_layer_includes.cmake
cmake_minimum_required(VERSION 3.25)
include(${RULES})

# The layer a header belongs to: the one whose folder is the longest start of its path.
function(owner_of header out)
  set(best "")
  set(best_length 0)
  foreach(layer folder IN ZIP_LISTS LAYERS LAYER_FOLDERS)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${header}" 0 ${length} start)
    if(start STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${layer})
      set(best_length ${length})
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

set(errors "")
foreach(file IN LISTS LAYER_FILES)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
    owner_of("${header}" owner)
    if(owner AND NOT owner STREQUAL LAYER AND NOT owner IN_LIST LAYER_USES)
      file(RELATIVE_PATH shown ${ROOT} ${file})
      list(APPEND errors "${LAYER} may not use ${owner} (${shown} includes ${header})")
    endif()
  endforeach()
endforeach()

if(errors)
  list(JOIN errors "\n" shown)
  message(FATAL_ERROR "${shown}\nA layer includes only its own headers and those of the layers in its USES.")
endif()
file(TOUCH ${STAMP})
