# The order of the layers made by hushvale_add_layer (top CMakeLists.txt).
#
# Every layer is recorded with its folder (game/flow), whose headers are included as "game/flow/...".
# A layer that lists the layers it uses is checked:
# - at the end of configuring, each link of it to a layer must be to one it lists, and the lists of
#   the checked layers must not form a cycle;
# - before it builds, each #include of its sources and headers that names a header of a layer must
#   name its own or one it lists (check_layer_includes.cmake, run again when a file changes).

function(hushvale_register_layer name)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set_property(GLOBAL APPEND PROPERTY HUSHVALE_LAYERS ${name})
  set_property(TARGET ${name} PROPERTY HUSHVALE_FOLDER ${folder})
endfunction()

function(hushvale_keep_layer_order name uses)
  hushvale_register_layer(${name})
  set_property(TARGET ${name} PROPERTY HUSHVALE_USES "${uses}")
  set_property(TARGET ${name} PROPERTY HUSHVALE_CHECKED ON)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.hpp
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.hpp)
  set_property(TARGET ${name} PROPERTY HUSHVALE_FILES "${files}")
  # The rules file is written when configuring ends, once every layer is known.
  set(rules ${CMAKE_BINARY_DIR}/layers/${name}.cmake)
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/check_layer_includes.cmake)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DRULES=${rules} -DSTAMP=${stamp} -P ${script}
    DEPENDS ${files} ${rules} ${script}
    COMMENT "Checking which layers ${name} includes"
    VERBATIM)
  add_custom_target(${name}_layer_check DEPENDS ${stamp})
  add_dependencies(${name} ${name}_layer_check)
endfunction()

# A link item as a layer name: hushvale::x and $<LINK_ONLY:x> give x.
function(_hushvale_link_name item out)
  string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
  string(REGEX REPLACE "^hushvale::" "" item "${item}")
  set(${out} "${item}" PARENT_SCOPE)
endfunction()

# Runs once configuring is done (deferred from the top CMakeLists.txt).
function(hushvale_check_layers)
  get_property(layers GLOBAL PROPERTY HUSHVALE_LAYERS)
  set(folders "")
  set(checked "")
  foreach(layer IN LISTS layers)
    get_property(folder TARGET ${layer} PROPERTY HUSHVALE_FOLDER)
    list(APPEND folders ${folder})
    get_property(is_checked TARGET ${layer} PROPERTY HUSHVALE_CHECKED)
    if(is_checked)
      list(APPEND checked ${layer})
    endif()
  endforeach()

  foreach(layer IN LISTS checked)
    get_property(uses TARGET ${layer} PROPERTY HUSHVALE_USES)
    foreach(used IN LISTS uses)
      if(NOT used IN_LIST layers)
        message(SEND_ERROR "${layer} uses ${used}, which is not a layer (hushvale_add_layer)")
      endif()
    endforeach()
    get_property(links TARGET ${layer} PROPERTY LINK_LIBRARIES)
    get_property(interface TARGET ${layer} PROPERTY INTERFACE_LINK_LIBRARIES)
    set(linked "")
    foreach(item IN LISTS links interface)
      _hushvale_link_name("${item}" name)
      list(APPEND linked ${name})
    endforeach()
    list(REMOVE_DUPLICATES linked)
    foreach(name IN LISTS linked)
      if(name IN_LIST layers AND NOT name STREQUAL layer AND NOT name IN_LIST uses)
        message(SEND_ERROR "${layer} may not use ${name} (${layer} links ${name}); "
                           "add it to the layer's USES if the order allows")
      endif()
    endforeach()

    get_property(files TARGET ${layer} PROPERTY HUSHVALE_FILES)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/layers/${layer}.cmake @ONLY CONTENT "\
# Written by hushvale_check_layers; read by check_layer_includes.cmake.
set(ROOT [==[${PROJECT_SOURCE_DIR}]==])
set(LAYER [==[${layer}]==])
set(LAYER_USES [==[${uses}]==])
set(LAYER_FILES [==[${files}]==])
set(LAYERS [==[${layers}]==])
set(LAYER_FOLDERS [==[${folders}]==])
")
  endforeach()

  # Peel off the checked layers whose uses are all peeled; what is left uses itself through others.
  set(left ${checked})
  set(peeled TRUE)
  while(left AND peeled)
    set(peeled FALSE)
    foreach(layer IN LISTS left)
      get_property(uses TARGET ${layer} PROPERTY HUSHVALE_USES)
      set(free TRUE)
      foreach(used IN LISTS uses)
        if(used IN_LIST left)
          set(free FALSE)
        endif()
      endforeach()
      if(free)
        list(REMOVE_ITEM left ${layer})
        set(peeled TRUE)
      endif()
    endforeach()
  endwhile()
  if(left)
    # Each layer left uses one that is left: walking those uses comes back round.
    list(GET left 0 at)
    set(path "")
    while(NOT at IN_LIST path)
      list(APPEND path ${at})
      get_property(uses TARGET ${at} PROPERTY HUSHVALE_USES)
      foreach(used IN LISTS uses)
        if(used IN_LIST left)
          set(at ${used})
          break()
        endif()
      endforeach()
    endwhile()
    list(FIND path ${at} start)
    list(SUBLIST path ${start} -1 cycle)
    list(APPEND cycle ${at})
    list(JOIN cycle " -> " shown)
    message(SEND_ERROR "layers may not use each other in a cycle: ${shown}")
  endif()
endfunction()
