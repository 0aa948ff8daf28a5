# The browser build (emscripten): the libraries come from scripts/web.sh's cache, built from
# Debian's source packages; the header-only ones are Debian's own headers, linked into the cache.
set(PINPICK_WEB_PREFIX "$ENV{PINPICK_WEB_PREFIX}" CACHE PATH
    "Where scripts/web.sh installed the browser's libraries")
if(NOT PINPICK_WEB_PREFIX)
  if(DEFINED ENV{PINPICK_WEB_CACHE})
    set(PINPICK_WEB_PREFIX "$ENV{PINPICK_WEB_CACHE}/prefix")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(PINPICK_WEB_PREFIX "$ENV{XDG_CACHE_HOME}/pinpick-web/prefix")
  else()
    set(PINPICK_WEB_PREFIX "$ENV{HOME}/.cache/pinpick-web/prefix")
  endif()
  set(PINPICK_WEB_PREFIX "${PINPICK_WEB_PREFIX}" CACHE PATH "" FORCE)
endif()
if(NOT EXISTS "${PINPICK_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No browser libraries in ${PINPICK_WEB_PREFIX}: run scripts/web.sh libs")
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${PINPICK_WEB_PREFIX}")

find_package(SDL2 REQUIRED CONFIG)
find_package(SDL2_ttf REQUIRED CONFIG)
find_package(box2d REQUIRED CONFIG)
find_package(SQLite3 REQUIRED)
# The game links the same names as on the desktop.
if(NOT TARGET SDL2::SDL2)
  add_library(SDL2::SDL2 ALIAS SDL2::SDL2-static)
endif()
if(NOT TARGET SDL2_ttf::SDL2_ttf)
  add_library(SDL2_ttf::SDL2_ttf ALIAS SDL2_ttf::SDL2_ttf-static)
endif()
foreach(header_only nlohmann_json::nlohmann_json CLI11::CLI11)
  add_library(${header_only} INTERFACE IMPORTED)
  set_target_properties(${header_only} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${PINPICK_WEB_PREFIX}/include/header-only")
endforeach()
# Emscripten's own OpenAL, on the browser's Web Audio.
add_library(PkgConfig::OPENAL INTERFACE IMPORTED)
set_target_properties(PkgConfig::OPENAL PROPERTIES INTERFACE_LINK_LIBRARIES "openal")
find_package(Threads REQUIRED)

# libc++ 13 has its coroutine types in std::experimental (platform/engine/coroutine.h), where
# clang 14 finds them and warns that they will move.
add_compile_options(-Wno-deprecated-experimental-coroutine)
