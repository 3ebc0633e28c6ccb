# Writes OUTPUT, a C++ file defining tracker::NAME (the bytes of INPUT) and tracker::NAME_size.
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "// Made by embed_file.cmake from ${INPUT}.\n#include <cstddef>\nnamespace tracker {\n"
  "extern const unsigned char ${NAME}[] = {${bytes}};\nextern const std::size_t ${NAME}_size = ${size};\n}\n")
