/*
 * Renders a scene into an SDL surface in memory and copies its pixels, without alpha, into a
 * packed RGB buffer. The renderer draws into the surface, so the surface is freed last.
 */
#include "platform/backend/render/offscreen.h"

#include <SDL.h>

#include <algorithm>
#include <string>

#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/log.h"
#include "platform/engine/overlay.h"

namespace backend {

bool DrawOffscreen(const engine::Scene& scene, int width, int height,
                   std::vector<std::uint8_t>& rgb, int frames) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    engine::Log::Write(std::string("Screenshot not written (no surface): ") + SDL_GetError());
    return false;
  }
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  if (!renderer) {
    engine::Log::Write(std::string("Screenshot not written (no renderer): ") + SDL_GetError());
    SDL_FreeSurface(surface);
    return false;
  }
  {
    // The inner scope destroys the drawer while its renderer still exists.
    SceneDrawer drawer(renderer);
    for (int i = 0; i < std::max(frames, 1); ++i) {
      drawer.Draw(&scene);
      if (const engine::Scene* overlay = engine::Overlay::shown()) drawer.DrawOverlay(*overlay);
      // SDL may batch draw commands; the flush makes sure that they have reached the surface
      // before its pixels are read.
      SDL_RenderFlush(renderer);
    }
  }

  // RGBA32 is R, G, B, A in memory order whatever the endianness.
  rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by pitch, which may be larger than width * 4, while the output has no
    // padding.
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) +
                      static_cast<std::size_t>(y) * surface->pitch;
    std::uint8_t* dst = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      dst[x * 3] = row[x * 4];
      dst[x * 3 + 1] = row[x * 4 + 1];
      dst[x * 3 + 2] = row[x * 4 + 2];
    }
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return true;
}

}  // namespace backend
