/* stb_vorbis for the browser build: Debian ships it as one header holding its implementation. */
#include <stb/stb_vorbis.h>
