#pragma once
// The soft round glows as textures, one for each size, falloff and opacity in use: white, the
// opacity in the alpha channel, so that a copy's colour tints them. A glow fading in or out
// steps through a few opacities (the rest is the copy's own), so that a handful serve a frame.

#include <cstddef>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace backend {

class GlowTextures {
 public:
  explicit GlowTextures(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~GlowTextures();
  GlowTextures(const GlowTextures&) = delete;
  GlowTextures& operator=(const GlowTextures&) = delete;

  // The glow `size` texels across, of `steps` lights, `alpha` (0..255) opaque at its centre;
  // made when not kept. Null when no texture could be made.
  SDL_Texture* Get(int size, int steps, int alpha);
  // Forgets every texture (after the renderer lost them).
  void Clear();

 private:
  struct Glow {
    int size, steps, alpha;  // the key
    SDL_Texture* texture;
  };
  SDL_Renderer* renderer_;
  std::vector<Glow> glows_;  // most recently used last
};

}  // namespace backend
