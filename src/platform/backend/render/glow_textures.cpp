// Glows: a soft round light, copied from a texture of its falloff and tinted by the copy.

#include "platform/backend/render/glow_textures.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"

namespace backend {
namespace {

// The glows kept as textures; a frame uses a handful.
constexpr std::size_t kGlowCapacity = 48;

// The opacity of a glow at `r` (0 centre, 1 edge): `steps` lights of `alpha / steps` each, the
// i-th reaching out to 1 - 0.8 i / steps, smoothed into a ramp that keeps their sum of light.
float GlowAlpha(float r, int steps, float alpha) {
  if (r >= 1) return 0;
  const float n = static_cast<float>(steps);
  const float lights = std::min(n, n * (1 - r) / 0.8f + 0.5f);
  float a = 1 - std::pow(1 - alpha / n, lights);
  // The last one-fiftieth of the radius fades out: the edge is soft at any size.
  if (r > 0.98f) a *= (1 - r) / 0.02f;
  return a;
}

}  // namespace

GlowTextures::~GlowTextures() {
  Clear();
}

void GlowTextures::Clear() {
  for (Glow& g : glows_) SDL_DestroyTexture(g.texture);
  glows_.clear();
}

SDL_Texture* GlowTextures::Get(int size, int steps, int alpha) {
  for (std::size_t i = 0; i < glows_.size(); ++i) {
    if (glows_[i].size == size && glows_[i].steps == steps && glows_[i].alpha == alpha) {
      std::rotate(glows_.begin() + static_cast<std::ptrdiff_t>(i),
                  glows_.begin() + static_cast<std::ptrdiff_t>(i) + 1, glows_.end());
      return glows_.back().texture;
    }
  }
  // White, the opacity in the alpha channel; the vertex colour tints it. The falloff is
  // tabled by squared radius, finely enough that neighbouring entries differ by less than a
  // level.
  constexpr int kTable = 4096;
  std::vector<Uint32> ramp(kTable + 1);
  for (int i = 0; i <= kTable; ++i) {
    const float a = GlowAlpha(std::sqrt(static_cast<float>(i) / kTable), steps, alpha / 255.0f);
    ramp[static_cast<std::size_t>(i)] = (static_cast<Uint32>(a * 255.0f + 0.5f) << 24) | 0xffffffu;
  }
  std::vector<Uint32> pixels(static_cast<std::size_t>(size) * size);
  const float half = size * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
      const float r2 = dx * dx + dy * dy;
      pixels[static_cast<std::size_t>(y) * size + x] =
          r2 >= 1 ? 0xffffffu : ramp[static_cast<std::size_t>(r2 * kTable + 0.5f)];
    }
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
  if (!texture) return nullptr;
  screen::UpdateTexture(texture, nullptr, pixels.data(), size * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  if (glows_.size() >= kGlowCapacity) {
    screen::DestroyTexture(glows_.front().texture);
    glows_.erase(glows_.begin());
  }
  glows_.push_back({size, steps, alpha, texture});
  return texture;
}

void SceneDrawer::DrawGlow(const engine::Image& image, engine::Vec2 size, const Affine& to_px,
                           float alpha) {
  using drawer::Byte;
  const engine::Color c = image.color;
  if (!(size.x > 0) || !(size.y > 0) || c.a <= 0 || alpha <= 0) return;
  const float across = std::max(size.x * to_px.ex.Length(), size.y * to_px.ey.Length());
  // A texel per few pixels is plenty for a gradient this smooth.
  int tex = 32;
  while (tex < 256 && tex * 4 < across) tex *= 2;
  // Opacities come in sixteen steps, the rest through the copy's own opacity: a glow that
  // fades in or out reuses a few textures instead of making one a frame.
  const float level = std::ceil(std::clamp(c.a, 0.0f, 1.0f) * 16.0f) / 16.0f;
  SDL_Texture* texture = glows_.Get(tex, std::max(image.glowSteps, 1), Byte(level));
  if (!texture) return;
  alpha *= c.a / level;
  batch_.Flush();
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  if (std::fabs(to_px.ex.y) < 1e-4f && std::fabs(to_px.ey.x) < 1e-4f) {
    // Upright (the usual case): a scaled copy, which touches only the pixels it covers.
    const float w = std::fabs(to_px.ex.x) * size.x, h = std::fabs(to_px.ey.y) * size.y;
    SDL_FRect dst{to_px.origin.x - w * 0.5f, to_px.origin.y - h * 0.5f, w, h};
    // Only the texels that reach the view are copied, a texel more each side so that their
    // filtering is what it is uncut; a glow far larger than the view then costs the view.
    const SDL_Rect view = ViewInTarget();
    const float tx = w / static_cast<float>(tex), ty = h / static_cast<float>(tex);
    auto texel = [](float v, float per) { return static_cast<int>(std::floor(v / per)); };
    const int u0 = std::max(0, texel(static_cast<float>(view.x) - dst.x, tx) - 1);
    const int v0 = std::max(0, texel(static_cast<float>(view.y) - dst.y, ty) - 1);
    const int u1 = std::min(tex, texel(static_cast<float>(view.x + view.w) - dst.x, tx) + 2);
    const int v1 = std::min(tex, texel(static_cast<float>(view.y + view.h) - dst.y, ty) + 2);
    if (u1 <= u0 || v1 <= v0) return;
    const SDL_Rect src{u0, v0, u1 - u0, v1 - v0};
    dst = {dst.x + static_cast<float>(u0) * tx, dst.y + static_cast<float>(v0) * ty,
           static_cast<float>(src.w) * tx, static_cast<float>(src.h) * ty};
    SDL_SetTextureColorMod(texture, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(texture, Byte(alpha));
    batch_.CountQuad(dst.x, dst.y, dst.w, dst.h);
    screen::RenderCopyF(renderer_, texture, &src, &dst);
    return;
  }
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  const SDL_Color colour{Byte(c.r), Byte(c.g), Byte(c.b), Byte(alpha)};
  auto corner = [&](float x, float y, float u, float v) {
    engine::Vec2 p = to_px.Apply({x, y});
    return SDL_Vertex{{p.x, p.y}, colour, {u, v}};
  };
  // Texture v runs down; local y runs up.
  const SDL_Vertex quad[6] = {corner(-hx, hy, 0, 0), corner(hx, hy, 1, 0),  corner(hx, -hy, 1, 1),
                              corner(-hx, hy, 0, 0), corner(hx, -hy, 1, 1), corner(-hx, -hy, 0, 1)};
  batch_.Count(quad, 6);
  screen::RenderGeometry(renderer_, texture, quad, 6);
}

}  // namespace backend
