# Included right after project() in the browser build (scripts/web passes it as
# CMAKE_PROJECT_INCLUDE), so that what the layers need is in place before they are added.
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "web/WebBuild.cmake is for the browser build: configure with emcmake")
endif()

# Exceptions are caught in the engine and the player; emscripten turns catching off by default.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# TinyXML from Debian's source package as unpacked by scripts/web, Debian's patches applied.
# The engine links PkgConfig::TINYXML; here that is this library.
set(MORVANE_TINYXML_SOURCE "" CACHE PATH "Debian's TinyXML source tree, patched")
if(NOT EXISTS "${MORVANE_TINYXML_SOURCE}/tinyxml.h")
  message(FATAL_ERROR "no TinyXML source in '${MORVANE_TINYXML_SOURCE}' (scripts/web unpacks it)")
endif()
add_library(morvane_tinyxml STATIC
  ${MORVANE_TINYXML_SOURCE}/tinyxml.cpp
  ${MORVANE_TINYXML_SOURCE}/tinyxmlparser.cpp
  ${MORVANE_TINYXML_SOURCE}/tinyxmlerror.cpp
  ${MORVANE_TINYXML_SOURCE}/tinystr.cpp
)
target_include_directories(morvane_tinyxml SYSTEM PUBLIC ${MORVANE_TINYXML_SOURCE})
target_compile_definitions(morvane_tinyxml PUBLIC TIXML_USE_STL)
add_library(PkgConfig::TINYXML ALIAS morvane_tinyxml)
