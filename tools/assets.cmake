# The asset build: assets-src/ -> ${CMAKE_BINARY_DIR}/assets, as the `assets` target.
#
#   art/<dest>.svg           -> <dest>.png    rsvg-convert, then png32 (8-bit RGBA, the SVG's own size,
#                                             or smaller: ART_SHRINK)
#   sounds/*.txt (recipes)   -> <dest>        tools/sounds.py (sox, flite, lame)
#   layouts/<dest>.json      -> <dest>.csb    flatc -b against engine/schema/layout.fbs
#   particles/<dest>         -> <dest>        copied
#   tests/qa/<name>.qa       -> qa/<name>.qa  copied (the demo includes the screens' scripts)
#
# One custom command per output, each depending on its own source, so a build redoes only what
# changed; sources are globbed with CONFIGURE_DEPENDS, so new files are picked up by the next
# build. After everything is made, tools/layoutcheck checks that every file a layout names is
# there (a build error names the layout and the file), and tools/assetnames that every asset the
# game's code names is (a build error names the code file and line). Outputs whose source went away are
# deleted at the next configure, so a stale file cannot hide a missing one.

set(ASSET_SRC ${CMAKE_SOURCE_DIR}/assets-src)
set(ASSET_OUT ${CMAKE_BINARY_DIR}/assets)
set(ASSET_WORK ${CMAKE_BINARY_DIR}/assets-work)
set(LAYOUT_SCHEMA_FILE ${CMAKE_SOURCE_DIR}/engine/schema/layout.fbs)
file(MAKE_DIRECTORY ${ASSET_OUT} ${ASSET_WORK})

find_program(TUFTWICK_RSVG rsvg-convert REQUIRED)
find_program(TUFTWICK_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TUFTWICK_PYTHON python3 REQUIRED)
foreach(tool sox lame flite)
  find_program(TUFTWICK_TOOL_${tool} ${tool})
  if(NOT TUFTWICK_TOOL_${tool})
    message(FATAL_ERROR "asset build: ${tool} is missing (scripts/bootstrap installs it)")
  endif()
endforeach()

# rsvg-convert writes fully opaque art as RGB; png32 makes every image 8-bit RGBA.
find_package(PNG REQUIRED)
add_executable(png32 ${CMAKE_CURRENT_LIST_DIR}/png32.cpp)
target_compile_options(png32 PRIVATE ${TUFTWICK_WARNINGS})
target_link_libraries(png32 PRIVATE PNG::PNG)
# Only the engine's header-only CRC and the game's name (app/GameInfo.h, the chunk's keyword): png32
# stays independent of the engine library.
target_include_directories(png32 PRIVATE ${CMAKE_SOURCE_DIR}/engine/include ${CMAKE_SOURCE_DIR})

# The check tools: the engine's own layout reader and FileUtils, so the build and the game agree;
# both take the game's search directories from app/SearchPaths.h.
foreach(tool layoutcheck assetnames)
  add_executable(${tool} ${CMAKE_CURRENT_LIST_DIR}/${tool}.cpp)
  target_compile_options(${tool} PRIVATE ${TUFTWICK_WARNINGS})
  target_include_directories(${tool} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${tool} PRIVATE engine)
endforeach()

set(ASSET_OUTPUTS)
set(ASSET_LAYOUTS)

# Registers one output; two sources making the same file is a configure error naming both.
function(asset_claim out src)
  string(MD5 key "${out}")
  get_property(owner GLOBAL PROPERTY TUFTWICK_ASSET_${key})
  if(owner)
    message(FATAL_ERROR "asset build: ${out} would be made from both ${owner} and ${src}")
  endif()
  set_property(GLOBAL PROPERTY TUFTWICK_ASSET_${key} "${src}")
endfunction()

# --- art --------------------------------------------------------------------------------------
# Art the game always draws much smaller than it is made is made smaller (png32 --shrink N; the
# sprites keep their size). Each entry: a path under art/ (a folder ends in /) = N. The dress-up's
# shirts are drawn at 0.41x at the most (0.4 on the guest, 0.1 in the grid): half size saves 30 MB
# of decoded pixels on that screen.
set(ART_SHRINK "dressup/dress/=2" "dressup/dress_base.svg=2")

file(GLOB_RECURSE ART_SVGS CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${ASSET_SRC}/art
     ${ASSET_SRC}/art/*.svg)
foreach(rel ${ART_SVGS})
  string(REGEX REPLACE "\\.svg$" ".png" dest "${rel}")
  set(src ${ASSET_SRC}/art/${rel})
  set(out ${ASSET_OUT}/${dest})
  set(raw ${ASSET_WORK}/art/${dest})
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(rawdir ${raw} DIRECTORY)
  asset_claim(${out} ${src})
  set(shrink)
  foreach(entry ${ART_SHRINK})
    string(REGEX REPLACE "=.*" "" prefix "${entry}")
    string(REGEX REPLACE ".*=" "" factor "${entry}")
    string(FIND "${rel}" "${prefix}" at)
    if(at EQUAL 0)
      set(shrink --shrink ${factor})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${rawdir}
    COMMAND ${TUFTWICK_RSVG} --format=png --output=${raw} ${src}
    COMMAND png32 ${raw} ${out} ${shrink}
    DEPENDS ${src} png32
    COMMENT "art: ${dest}"
    VERBATIM)
  list(APPEND ASSET_OUTPUTS ${out})
endforeach()

# --- sounds -----------------------------------------------------------------------------------
file(GLOB SOUND_RECIPES CONFIGURE_DEPENDS ${ASSET_SRC}/sounds/*.txt)
set(SOUNDS_PY ${CMAKE_CURRENT_LIST_DIR}/sounds.py)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SOUND_RECIPES} ${SOUNDS_PY})
if(SOUND_RECIPES)
  execute_process(
    COMMAND ${TUFTWICK_PYTHON} ${SOUNDS_PY} split ${ASSET_WORK}/sounds ${SOUND_RECIPES}
    OUTPUT_VARIABLE sound_dests ERROR_VARIABLE sound_error RESULT_VARIABLE sound_rc)
  if(NOT sound_rc EQUAL 0)
    message(FATAL_ERROR "asset build: sound recipes: ${sound_error}")
  endif()
  string(REGEX REPLACE "\n$" "" sound_dests "${sound_dests}")
  string(REPLACE "\n" ";" sound_dests "${sound_dests}")
  foreach(dest ${sound_dests})
    set(recipe ${ASSET_WORK}/sounds/${dest}.recipe)
    set(out ${ASSET_OUT}/${dest})
    asset_claim(${out} "sound recipe for ${dest}")
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${TUFTWICK_PYTHON} ${SOUNDS_PY} make ${recipe} ${out}
      DEPENDS ${recipe} ${SOUNDS_PY}
      COMMENT "sound: ${dest}"
      VERBATIM)
    list(APPEND ASSET_OUTPUTS ${out})
  endforeach()
endif()

# --- copied files: particles, and the screens' QA scripts (the demo, qa/game.qa, is one of them
# and includes the others as its parts) ------------------------------------------------------------
# Copies `src` to the asset `out`, named `label` in the build's messages.
function(asset_copy src out label)
  asset_claim(${out} ${src})
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${out}
    DEPENDS ${src}
    COMMENT "${label}"
    VERBATIM)
  set(ASSET_OUTPUTS ${ASSET_OUTPUTS} ${out} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE PARTICLE_FILES CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${ASSET_SRC}/particles
     ${ASSET_SRC}/particles/*)
foreach(rel ${PARTICLE_FILES})
  asset_copy(${ASSET_SRC}/particles/${rel} ${ASSET_OUT}/${rel} "particles: ${rel}")
endforeach()

file(GLOB QA_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/qa/*.qa)
foreach(src ${QA_SCRIPTS})
  get_filename_component(name ${src} NAME)
  asset_copy(${src} ${ASSET_OUT}/qa/${name} "qa: ${name}")
endforeach()

# --- layouts ----------------------------------------------------------------------------------
file(GLOB_RECURSE LAYOUT_SOURCES CONFIGURE_DEPENDS LIST_DIRECTORIES false RELATIVE ${ASSET_SRC}/layouts
     ${ASSET_SRC}/layouts/*.json)
foreach(rel ${LAYOUT_SOURCES})
  string(REGEX REPLACE "\\.json$" ".csb" dest "${rel}")
  set(src ${ASSET_SRC}/layouts/${rel})
  set(out ${ASSET_OUT}/${dest})
  get_filename_component(dir ${out} DIRECTORY)
  asset_claim(${out} ${src})
  # flatc names its output after the source (<name>.csb, from the schema's file_extension).
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND flatbuffers::flatc -b -o ${dir} ${LAYOUT_SCHEMA_FILE} ${src}
    DEPENDS ${src} ${LAYOUT_SCHEMA_FILE}
    COMMENT "layout: ${dest}"
    VERBATIM)
  list(APPEND ASSET_OUTPUTS ${out})
  list(APPEND ASSET_LAYOUTS ${dest})
endforeach()

# --- outputs whose source is gone -------------------------------------------------------------
set(manifest ${ASSET_WORK}/outputs.txt)
if(EXISTS ${manifest})
  file(STRINGS ${manifest} previous)
  foreach(old ${previous})
    list(FIND ASSET_OUTPUTS "${old}" found)
    if(found EQUAL -1 AND EXISTS "${old}")
      file(REMOVE "${old}")
    endif()
  endforeach()
endif()
string(REPLACE ";" "\n" manifest_text "${ASSET_OUTPUTS}")
file(WRITE ${manifest}.new "${manifest_text}\n")
file(COPY_FILE ${manifest}.new ${manifest} ONLY_IF_DIFFERENT)

# --- the check ------------------------------------------------------------------------------
set(check_stamp ${ASSET_WORK}/layoutcheck.stamp)
add_custom_command(
  OUTPUT ${check_stamp}
  COMMAND layoutcheck --root ${ASSET_OUT} ${ASSET_LAYOUTS}
  COMMAND ${CMAKE_COMMAND} -E touch ${check_stamp}
  DEPENDS layoutcheck ${ASSET_OUTPUTS}
  COMMENT "layoutcheck: every file the layouts name"
  VERBATIM)

# Every asset name the game's code asks for (literals, and the names it builds from
# game/asset-names.txt), every animation it plays and node path it looks up by a literal name.
set(ASSET_NAMES_FILE ${CMAKE_SOURCE_DIR}/game/asset-names.txt)
set(game_code)
foreach(d ${TUFTWICK_GAME_DIRS})
  file(GLOB_RECURSE code CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${d}/*.cpp ${CMAKE_SOURCE_DIR}/${d}/*.h)
  list(APPEND game_code ${code})
endforeach()
set(names_stamp ${ASSET_WORK}/assetnames.stamp)
add_custom_command(
  OUTPUT ${names_stamp}
  COMMAND assetnames --root ${ASSET_OUT} --sources ${CMAKE_SOURCE_DIR} --names ${ASSET_NAMES_FILE}
          ${TUFTWICK_GAME_DIRS}
  COMMAND ${CMAKE_COMMAND} -E touch ${names_stamp}
  DEPENDS assetnames ${ASSET_OUTPUTS} ${ASSET_NAMES_FILE} ${game_code}
  COMMENT "assetnames: every asset, animation and node the game's code names"
  VERBATIM)

add_custom_target(assets ALL DEPENDS ${ASSET_OUTPUTS} ${check_stamp} ${names_stamp})
