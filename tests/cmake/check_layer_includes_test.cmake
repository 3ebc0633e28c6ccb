# The include check of the layers on three made-up ones: "low" (folder low) uses "mid" (folder
# low/mid, inside low's, so the longest folder decides) but not "top". Each case is one file of low.
#   cmake -DCHECKER=<check_layer_includes.cmake> -DWORK=<scratch folder> -P check_layer_includes_test.cmake
cmake_minimum_required(VERSION 3.25)

set(lines
    "#include \"low/own.hpp\""
    "#include \"low/mid/used.hpp\""
    "#include <vector>"
    "#include \"fmt/format.h\""
    "#include \"top/above.hpp\""
    "  #  include <top/above.hpp>"
    "#include \"lowest/other.hpp\""
    "// #include \"top/above.hpp\"")
set(expected
    ok
    ok
    ok
    ok
    "low may not use top (src/case.cpp includes top/above.hpp)"
    "low may not use top (src/case.cpp includes top/above.hpp)"
    ok
    ok)

set(failures "")
foreach(line outcome IN ZIP_LISTS lines expected)
  file(REMOVE_RECURSE ${WORK})
  file(WRITE ${WORK}/src/case.cpp "${line}\n")
  file(WRITE ${WORK}/rules.cmake "\
set(ROOT [==[${WORK}]==])
set(LAYER low)
set(LAYER_USES mid)
set(LAYER_FILES [==[${WORK}/src/case.cpp]==])
set(LAYERS low mid top)
set(LAYER_FOLDERS low low/mid top)
")
  execute_process(COMMAND ${CMAKE_COMMAND} -DRULES=${WORK}/rules.cmake -DSTAMP=${WORK}/stamp -P ${CHECKER}
                  RESULT_VARIABLE result ERROR_VARIABLE error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  if(outcome STREQUAL "ok")
    if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/stamp)
      list(APPEND failures "'${line}' was refused: ${error}")
    endif()
  else()
    string(FIND "${error}" "${outcome}" at)
    if(result EQUAL 0 OR at EQUAL -1 OR EXISTS ${WORK}/stamp)
      list(APPEND failures "'${line}' should fail with '${outcome}', gave ${result}: ${error}")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})

if(failures)
  list(JOIN failures "\n" shown)
  message(FATAL_ERROR "${shown}")
endif()
