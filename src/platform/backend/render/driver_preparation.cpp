// The driver's first look at each way the drawer draws, before any view needs it. A GL driver
// compiles a shader for each blend, texture filter, texture shape and target it meets the first
// time it meets it (Mesa's llvmpipe, whose cache of them may be empty on a first start): met in
// the middle of a view, that is a frame of 40 to 60 ms. Each way is met here once, by a small
// triangle that changes no pixel, one way at a time in the time a frame leaves.

#include <SDL.h>

#include "platform/backend/render/scene_drawer.h"

namespace backend {

namespace {
constexpr int kBlends = 4;   // none, blend, add, the drawer's premultiplied colour
constexpr int kFilters = 2;  // nearest, linear
// Colour alone, then each texture shape under each filter.
constexpr int kSources = 1 + SceneDrawer::kDriverTextures * kFilters;
constexpr int kTargets = 2;  // the screen, a picture
constexpr int kSteps = kTargets * kSources * kBlends;
// Sides a power of two or not, as a driver tells textures apart: the drawer's pictures and
// glyphs are of any size.
constexpr int kShapes[SceneDrawer::kDriverTextures][2] = {{8, 8}, {7, 5}, {8, 5}, {7, 8}};
}  // namespace

bool SceneDrawer::MakeDriverTextures() {
  SDL_Texture* const was = SDL_GetRenderTarget(renderer_);
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a);
  bool made = true;
  // Of the format of the drawer's pictures and glyphs, cleared to no colour and no alpha, so
  // that what they lay down adds nothing.
  for (int i = 0; i < kDriverTextures && made; ++i) {
    driver_textures_[i] = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, kShapes[i][0], kShapes[i][1]);
    made = driver_textures_[i] && SDL_SetRenderTarget(renderer_, driver_textures_[i]) == 0;
    if (!made) break;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
  }
  if (made)
    driver_target_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
  SDL_SetRenderDrawColor(renderer_, r, g, b, a);
  SDL_SetRenderTarget(renderer_, was);
  return made && driver_target_;
}

bool SceneDrawer::PrepareDriverNext() {
  if (driver_step_ >= kSteps) return false;
  if (!driver_target_ && !MakeDriverTextures()) {
    ReleaseDriverPreparation();
    driver_step_ = kSteps;  // nothing to prepare with: the views meet the driver themselves
    return false;
  }
  const int step = driver_step_++;
  const int blend_index = step % kBlends;
  const int source = step / kBlends % kSources;
  const bool on_picture = step / (kBlends * kSources) == 1;
  const SDL_BlendMode blends[kBlends] = {SDL_BLENDMODE_NONE, SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD,
                                         static_cast<SDL_BlendMode>(premultiplied_)};
  const SDL_BlendMode blend = blends[blend_index];
  if (blend_index == 3 && !premultiplied_ok_) return true;

  SDL_Texture* const was = SDL_GetRenderTarget(renderer_);
  SDL_BlendMode was_blend = SDL_BLENDMODE_BLEND;
  SDL_GetRenderDrawBlendMode(renderer_, &was_blend);
  if (on_picture) SDL_SetRenderTarget(renderer_, driver_target_);
  // A corner of the target, in a colour of no alpha that no blend but none shows: the driver
  // readies the shaders of the pixels it fills. Blending off, that would show; there it lies
  // outside the target, clipped whole, and only the picture gets it where it can be seen.
  const bool visible = blend != SDL_BLENDMODE_NONE || on_picture;
  const float at = visible ? 0.f : -40.f;
  const SDL_Color none{0, 0, 0, 0};
  const SDL_Vertex corner[3] = {
      {{at, at}, none, {0, 0}}, {{at + 4, at}, none, {1, 0}}, {{at, at + 4}, none, {0, 1}}};
  SDL_Texture* texture = nullptr;
  if (source > 0) {
    texture = driver_textures_[(source - 1) / kFilters];
    SDL_SetTextureBlendMode(texture, blend);
    SDL_SetTextureScaleMode(
        texture, (source - 1) % kFilters == 1 ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  } else {
    SDL_SetRenderDrawBlendMode(renderer_, blend);
  }
  SDL_RenderGeometry(renderer_, texture, corner, 3, nullptr, 0);
  SDL_RenderFlush(renderer_);
  SDL_SetRenderTarget(renderer_, was);
  SDL_SetRenderDrawBlendMode(renderer_, was_blend);
  return true;
}

void SceneDrawer::ReleaseDriverPreparation() {
  for (SDL_Texture*& t : driver_textures_) {
    if (t) SDL_DestroyTexture(t);
    t = nullptr;
  }
  if (driver_target_) SDL_DestroyTexture(driver_target_);
  driver_target_ = nullptr;
}

}  // namespace backend
