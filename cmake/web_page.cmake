# The page (PINPICK_WEB_PAGE_DIR, default build/web/): index.html, pinpick.js and .wasm, the
# packed assets (pinpick.data: the subset font) and the privacy and terms pages. And pinpick
# itself for Node (this build folder's pinpick.js), which replays scripts as the native binary.
set(PINPICK_WEB_PAGE_DIR "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the page is built")

# --- the font: Debian's, cut to the glyphs the game can show ----------------------------------
# The game's own texts (every character of its sources) and the Latin, Greek and Cyrillic
# alphabets; any other character of a player's name is drawn as the font's missing-glyph box.
# The font's hints stay: the game's light hinting uses them, as on the desktop.
find_program(PYFTSUBSET pyftsubset REQUIRED)
file(GLOB_RECURSE PINPICK_TEXT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
set(PINPICK_WEB_FONT ${CMAKE_BINARY_DIR}/font/font.ttf)
add_custom_command(
  OUTPUT ${PINPICK_WEB_FONT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/font
  COMMAND ${CMAKE_COMMAND} -E cat ${PINPICK_TEXT_SOURCES} > ${CMAKE_BINARY_DIR}/font/texts.txt
  COMMAND ${PYFTSUBSET} ${PINPICK_FONT} --output-file=${PINPICK_WEB_FONT}
          --text-file=${CMAKE_BINARY_DIR}/font/texts.txt
          --unicodes=U+0020-007E,U+00A0-024F,U+0370-03FF,U+0400-04FF,U+FFFD
          --notdef-outline --layout-features=kern --name-IDs=0,1,2
  DEPENDS ${PINPICK_FONT} ${PINPICK_TEXT_SOURCES}
  COMMENT "Subset font for the browser"
  VERBATIM)
add_custom_target(pinpick_web_font DEPENDS ${PINPICK_WEB_FONT})

# SDL's JavaScript calls these of emscripten's; a file, since a "$" does not pass through make.
set(PINPICK_SDL_JS_FUNCS ${CMAKE_BINARY_DIR}/sdl_js_funcs.json)
file(WRITE ${PINPICK_SDL_JS_FUNCS} "[\"$autoResumeAudioContext\", \"$dynCall\"]\n")

# --- the page's program -------------------------------------------------------------------------
file(GLOB WEB_APP_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/app/web/*.cpp)
add_executable(pinpick_page ${WEB_APP_SOURCES})
target_link_libraries(pinpick_page PRIVATE pinpick_app)
add_dependencies(pinpick_page pinpick_web_font)
set(PINPICK_WEB_PRE_JS ${CMAKE_SOURCE_DIR}/assets/web/pre.js)
set_target_properties(pinpick_page PROPERTIES
  OUTPUT_NAME pinpick
  RUNTIME_OUTPUT_DIRECTORY ${PINPICK_WEB_PAGE_DIR}
  LINK_DEPENDS "${PINPICK_WEB_PRE_JS};${PINPICK_WEB_FONT}")
target_link_options(pinpick_page PRIVATE
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=33554432
  -lidbfs.js
  --pre-js ${PINPICK_WEB_PRE_JS}
  --preload-file ${PINPICK_WEB_FONT}@/assets/font.ttf
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_htons,_ntohs,_malloc,_free,_pinpick_state,_pinpick_point"
  "SHELL:-s EXPORTED_RUNTIME_METHODS=ccall,FS"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PINPICK_SDL_JS_FUNCS})

# The page around it, and the two pages the game links to.
foreach(page privacy terms)
  configure_file(${CMAKE_SOURCE_DIR}/assets/pages/${page}.html ${PINPICK_WEB_PAGE_DIR}/${page}.html
                 @ONLY)
endforeach()
configure_file(${CMAKE_SOURCE_DIR}/assets/pages/pages.css ${PINPICK_WEB_PAGE_DIR}/pages.css COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/web/index.html ${PINPICK_WEB_PAGE_DIR}/index.html COPYONLY)
configure_file(${CMAKE_SOURCE_DIR}/assets/desktop/pinpick.svg ${PINPICK_WEB_PAGE_DIR}/pinpick.svg COPYONLY)

# --- pinpick for Node: the command line on the real file system ----------------------------------
# Its pages lie beside it, as the native binary's do.
foreach(page privacy.html terms.html pages.css)
  configure_file(${PINPICK_WEB_PAGE_DIR}/${page} ${CMAKE_BINARY_DIR}/assets/pages/${page} COPYONLY)
endforeach()
# The command line's errors are exceptions (CLI11): caught there, as natively.
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/app/cli.cpp PROPERTIES
  COMPILE_OPTIONS -sDISABLE_EXCEPTION_CATCHING=0)
set(PINPICK_NODE_PRE_JS ${CMAKE_SOURCE_DIR}/assets/web/node_pre.js)
set_target_properties(pinpick PROPERTIES LINK_DEPENDS ${PINPICK_NODE_PRE_JS})
target_link_options(pinpick PRIVATE
  --pre-js ${PINPICK_NODE_PRE_JS}
  -sENVIRONMENT=node
  -sNODERAWFS=1
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  "SHELL:-s DISABLE_EXCEPTION_CATCHING=0"
  "SHELL:-s EXPORTED_FUNCTIONS=_main,_htons,_ntohs,_malloc,_free"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${PINPICK_SDL_JS_FUNCS})

if(PINPICK_WEB_TESTS)
  enable_testing()
  add_subdirectory(tests/web)
endif()
