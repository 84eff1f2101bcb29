# The browser build's libraries: built by scripts/web with emscripten into its cache, which the
# emscripten preset hands over as CMAKE_FIND_ROOT_PATH (TUFTWICK_WEB_PREFIX). They are found
# under the names the desktop build uses, so the engine's and game's CMake stay one.
if(NOT TUFTWICK_WEB_PREFIX OR NOT EXISTS "${TUFTWICK_WEB_PREFIX}/lib")
  message(FATAL_ERROR "the browser build needs the libraries scripts/web builds (TUFTWICK_WEB_PREFIX is "
                      "'${TUFTWICK_WEB_PREFIX}'): run scripts/web --build-only")
endif()
# First, before the emscripten sysroot (which holds a stand-in SDL2 config for its own ports).
list(PREPEND CMAKE_FIND_ROOT_PATH "${TUFTWICK_WEB_PREFIX}")

find_package(SDL2 CONFIG REQUIRED)
find_package(PNG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(box2d CONFIG REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(FlatBuffers CONFIG REQUIRED)

# The static builds export only their -static targets.
foreach(lib SDL2 SDL2_image SDL2_mixer)
  if(NOT TARGET ${lib}::${lib})
    add_library(${lib}::${lib} INTERFACE IMPORTED)
    set_target_properties(${lib}::${lib} PROPERTIES INTERFACE_LINK_LIBRARIES ${lib}::${lib}-static)
  endif()
endforeach()
if(NOT TARGET pugixml::pugixml AND TARGET pugixml::static)
  add_library(pugixml::pugixml INTERFACE IMPORTED)
  set_target_properties(pugixml::pugixml PROPERTIES INTERFACE_LINK_LIBRARIES pugixml::static)
endif()

# flatc runs on the machine that builds: Debian's, which matches the headers' version.
if(NOT TARGET flatbuffers::flatc)
  find_program(TUFTWICK_FLATC flatc REQUIRED)
  add_executable(flatbuffers::flatc IMPORTED)
  set_target_properties(flatbuffers::flatc PROPERTIES IMPORTED_LOCATION ${TUFTWICK_FLATC})
endif()
