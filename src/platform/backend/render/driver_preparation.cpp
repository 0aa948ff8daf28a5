// The driver's first look at each way the drawer draws, before any view needs it. A GL driver
// compiles a shader for each blend, texture filter and target it meets the first time it meets
// it (Mesa's llvmpipe, whose cache of them may be empty on a first start): met in the middle of
// a view, that is a frame of 40 to 60 ms. Each way is met here once, by a small triangle that
// changes no pixel, one way at a time in the time a frame leaves.

#include <SDL.h>

#include "platform/backend/render/scene_drawer.h"

namespace backend {

namespace {
// What a drawing is laid down with: colour only, or a texture sampled nearest or linear.
enum class Source { Colour, Nearest, Linear, kCount };
constexpr int kBlends = 4;   // none, blend, add, the drawer's premultiplied colour
constexpr int kTargets = 2;  // the screen, a picture
constexpr int kSteps = kTargets * static_cast<int>(Source::kCount) * kBlends;
}  // namespace

bool SceneDrawer::PrepareDriverNext() {
  if (driver_step_ >= kSteps) return false;
  if (!driver_texture_) {
    // Cleared to no colour and no alpha, so that what it lays down adds nothing.
    // Both a source and a picture: the drawer's pictures and glyphs are of this format.
    driver_texture_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
    driver_target_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
    if (!driver_texture_ || !driver_target_) {
      driver_step_ = kSteps;  // nothing to prepare with: the views meet the driver themselves
      return false;
    }
    SDL_Texture* const was = SDL_GetRenderTarget(renderer_);
    Uint8 r = 0, g = 0, b = 0, a = 0;
    SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a);
    SDL_SetRenderTarget(renderer_, driver_texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawColor(renderer_, r, g, b, a);
    SDL_SetRenderTarget(renderer_, was);
  }
  const int step = driver_step_++;
  const int blend_index = step % kBlends;
  const auto source = static_cast<Source>(step / kBlends % static_cast<int>(Source::kCount));
  const bool on_picture = step / (kBlends * static_cast<int>(Source::kCount)) == 1;
  const SDL_BlendMode blends[kBlends] = {SDL_BLENDMODE_NONE, SDL_BLENDMODE_BLEND, SDL_BLENDMODE_ADD,
                                         static_cast<SDL_BlendMode>(premultiplied_)};
  const SDL_BlendMode blend = blends[blend_index];
  if (blend_index == 3 && !premultiplied_ok_) return true;

  SDL_Texture* const was = SDL_GetRenderTarget(renderer_);
  SDL_BlendMode was_blend = SDL_BLENDMODE_BLEND;
  SDL_GetRenderDrawBlendMode(renderer_, &was_blend);
  if (on_picture) SDL_SetRenderTarget(renderer_, driver_target_);
  // A corner of the target, drawn in a colour of no alpha that no blend but none shows: the
  // driver readies the shaders of the pixels it fills. Blending off, that would show; there it
  // lies outside the target, clipped whole, and only the picture gets it where it can be seen.
  const bool visible = blend != SDL_BLENDMODE_NONE || on_picture;
  const float at = visible ? 0.f : -40.f;
  const SDL_Color none{0, 0, 0, 0};
  const SDL_Vertex corner[3] = {
      {{at, at}, none, {0, 0}}, {{at + 4, at}, none, {1, 0}}, {{at, at + 4}, none, {0, 1}}};
  SDL_Texture* texture = nullptr;
  if (source != Source::Colour) {
    texture = driver_texture_;
    SDL_SetTextureBlendMode(texture, blend);
    SDL_SetTextureScaleMode(texture,
                            source == Source::Linear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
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
  if (driver_texture_) SDL_DestroyTexture(driver_texture_);
  if (driver_target_) SDL_DestroyTexture(driver_target_);
  driver_texture_ = driver_target_ = nullptr;
}

}  // namespace backend
