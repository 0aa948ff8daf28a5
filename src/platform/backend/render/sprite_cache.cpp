#include "platform/backend/render/sprite_cache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/backend/render/dirty_regions.h"

namespace backend {
namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;

// A picture pays once a key has been asked for this often: the coins of a payout reach it in
// their first frame, a shape that grows or fades (a new size or colour every frame) never does.
constexpr int kUsesForPicture = 3;
// Tokens are under a hundred pixels across at 1080 x 1920; larger shapes are few and cheap per
// pixel as triangles.
constexpr float kMaxSide = 160;
// Slots for keys and their pictures: a payout needs 16 (one coin in 16 places within a pixel),
// the sparkles that change every frame take a few more while they last.
constexpr std::size_t kSlots = 96;
// Making a picture switches the renderer's target, which a GPU pays for by finishing what it
// was given: a new screen's shapes get their pictures a few a frame rather than all at once.
constexpr int kPicturesPerFrame = 2;
// Quarters of a pixel: the shape's centre is never more than an eighth of a pixel off.
constexpr int kPhases = 4;

void Copy(const Color& c, float out[4]) {
  out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
}

}  // namespace

bool SpriteCache::Key::operator==(const Key& o) const {
  return std::memcmp(this, &o, sizeof(Key)) == 0;
}

SpriteCache::SpriteCache(SDL_Renderer* renderer, int premultiplied)
    : renderer_(renderer), premultiplied_(premultiplied) {
  entries_.resize(kSlots);
  mesh_.reserve(2048);
  vertices_.reserve(2048);
}

SpriteCache::~SpriteCache() {
  Clear();
  if (scratch_) SDL_DestroyTexture(scratch_);
}

void SpriteCache::Clear() {
  for (Entry& e : entries_) {
    if (e.texture) SDL_DestroyTexture(e.texture);
    e = {};
  }
  if (scratch_) SDL_DestroyTexture(scratch_);
  scratch_ = nullptr;
  scratch_w_ = scratch_h_ = 0;
}

void SpriteCache::NextFrame() {
  ++frame_;
  made_ = 0;
}

SDL_Texture* SpriteCache::Find(const Image& image, Vec2 size, const Affine& to_px, Color tint,
                               SDL_Rect* dst) {
  if (!renderer_ || image.shape == Image::Shape::Glow) return nullptr;
  if (image.fillMethod == Image::FillMethod::Radial360 && !(image.fillAmount >= 1)) return nullptr;
  // Upright and not mirrored: the picture is laid down as it was drawn.
  if (std::fabs(to_px.ex.y) > 1e-4f || std::fabs(to_px.ey.x) > 1e-4f || !(to_px.ex.x > 0) ||
      !(to_px.ey.y < 0))
    return nullptr;
  const float w = size.x * to_px.ex.x, h = size.y * -to_px.ey.y;
  if (!(w >= 2) || !(h >= 2) || w > kMaxSide || h > kMaxSide) return nullptr;
  if (!std::isfinite(to_px.origin.x) || !std::isfinite(to_px.origin.y) ||
      std::fabs(to_px.origin.x) > 1e6f || std::fabs(to_px.origin.y) > 1e6f)
    return nullptr;

  // The centre's whole pixel and its quarter within it.
  const float qx = std::round(to_px.origin.x * kPhases), qy = std::round(to_px.origin.y * kPhases);
  const int cx = static_cast<int>(std::floor(qx / kPhases));
  const int cy = static_cast<int>(std::floor(qy / kPhases));
  Key key;
  std::memset(&key, 0, sizeof key);  // the padding too: keys compare as bytes
  key.shape = static_cast<int>(image.shape);
  Copy(image.color, key.color);
  Copy(image.gradientTop, key.top);
  Copy(tint, key.tint);
  key.radius = image.shape == Image::Shape::RoundedRect ? image.cornerRadius : 0;
  key.thickness = image.shape == Image::Shape::Ring ? image.ringThickness : 0;
  key.w16 = static_cast<std::int32_t>(std::lround(w * 16));
  key.h16 = static_cast<std::int32_t>(std::lround(h * 16));
  key.phase[0] = static_cast<std::int32_t>(qx) - cx * kPhases;
  key.phase[1] = static_cast<std::int32_t>(qy) - cy * kPhases;
  key.scale256[0] = static_cast<std::int32_t>(std::lround(to_px.ex.x * 256));
  key.scale256[1] = static_cast<std::int32_t>(std::lround(-to_px.ey.y * 256));

  Entry* found = nullptr;
  Entry* oldest = nullptr;
  for (Entry& e : entries_) {
    if (e.used && e.key == key) {
      found = &e;
      break;
    }
    // A free slot first, then the one asked for least recently.
    if (!oldest || (oldest->used && (!e.used || e.seen < oldest->seen))) oldest = &e;
  }
  if (!found) {
    if (oldest->texture) screen::DestroyTexture(oldest->texture);
    *oldest = {};
    oldest->key = key;
    oldest->used = true;
    found = oldest;
  }
  Entry& e = *found;
  e.seen = frame_;
  if (!e.texture) {
    if (e.uses < kUsesForPicture) ++e.uses;
    if (e.uses < kUsesForPicture || made_ >= kPicturesPerFrame) return nullptr;
    ++made_;
    // The same size and mapping; only where it lands differs.
    Affine local = to_px;
    const int pw = static_cast<int>(std::ceil(w)) + 4, ph = static_cast<int>(std::ceil(h)) + 4;
    e.w = pw + (pw & 1), e.h = ph + (ph & 1);
    local.origin = {static_cast<float>(e.w / 2) + static_cast<float>(key.phase[0]) / kPhases,
                    static_cast<float>(e.h / 2) + static_cast<float>(key.phase[1]) / kPhases};
    if (!Make(e, image, size, local, tint)) {
      // Drawn as triangles from now on; the slot keeps the key so that it is not tried again
      // every frame.
      e.uses = -(1 << 30);
      return nullptr;
    }
  }
  *dst = {cx - e.w / 2, cy - e.h / 2, e.w, e.h};
  return e.texture;
}

bool SpriteCache::Make(Entry& e, const Image& image, Vec2 size, const Affine& local, Color tint) {
  mesh_.clear();
  mesher_.Append(image, size, local, tint, mesh_);
  if (mesh_.empty()) return false;
  vertices_.resize(mesh_.size());
  auto byte = [](float v) { return static_cast<Uint8>(v * 255.0f + 0.5f); };
  for (std::size_t i = 0; i < mesh_.size(); ++i) {
    const MeshVertex& v = mesh_[i];
    vertices_[i] = {{v.x, v.y}, {byte(v.r), byte(v.g), byte(v.b), byte(v.a)}, {0, 0}};
  }
  if (premultiplied_) {
    // Drawn over clear, the picture holds premultiplied colour and its coverage.
    e.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, e.w, e.h);
    if (e.texture && Render(e.texture, e.w, e.h, 0, 0, nullptr) &&
        SDL_SetTextureBlendMode(e.texture, static_cast<SDL_BlendMode>(premultiplied_)) == 0) {
      SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeNearest);
      return true;
    }
    if (e.texture) SDL_DestroyTexture(e.texture);
    e.texture = nullptr;
    return false;
  }
  if (!scratch_ || scratch_w_ < e.w || scratch_h_ < e.h) {
    if (scratch_) SDL_DestroyTexture(scratch_);
    scratch_w_ = std::max(scratch_w_, e.w);
    scratch_h_ = std::max(scratch_h_, e.h);
    scratch_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 scratch_w_, scratch_h_);
    if (!scratch_) {
      scratch_w_ = scratch_h_ = 0;
      return false;
    }
  }
  // Drawn twice, over black and over white, as it would be drawn over the screen: the two give
  // each pixel's coverage and its colour. (What a renderer does with a target's own alpha
  // varies; this asks only what the screen gets.)
  const std::size_t n = static_cast<std::size_t>(e.w) * static_cast<std::size_t>(e.h);
  pixels_.resize(2 * n);
  if (!Render(scratch_, e.w, e.h, 0, 255, pixels_.data()) ||
      !Render(scratch_, e.w, e.h, 255, 255, pixels_.data() + n))
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t black = pixels_[i], white = pixels_[n + i];
    auto channel = [](std::uint32_t p, int shift) { return (p >> shift) & 255u; };
    // Over white a pixel is lighter by what shows through: 255 (1 - coverage).
    std::uint32_t through = 0;
    for (int shift : {0, 8, 16})
      through += channel(white, shift) - std::min(channel(white, shift), channel(black, shift));
    const std::uint32_t alpha = 255 - std::min(255u, (through + 1) / 3);
    std::uint32_t out = 0;
    if (alpha > 0) {
      out = alpha << 24;
      for (int shift : {0, 8, 16})
        out |= std::min(255u, (channel(black, shift) * 255 + alpha / 2) / alpha) << shift;
    }
    pixels_[i] = out;
  }
  e.texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, e.w, e.h);
  if (!e.texture) return false;
  if (screen::UpdateTexture(e.texture, nullptr, pixels_.data(), e.w * 4) != 0) {
    SDL_DestroyTexture(e.texture);
    e.texture = nullptr;
    return false;
  }
  SDL_SetTextureBlendMode(e.texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(e.texture, SDL_ScaleModeNearest);
  return true;
}

bool SpriteCache::Render(SDL_Texture* texture, int w, int h, int clear, int clear_alpha,
                         std::uint32_t* out) {
  // What the drawer was doing, to put back.
  SDL_Texture* target = SDL_GetRenderTarget(renderer_);
  const bool clipped = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
  SDL_Rect clip{};
  SDL_RenderGetClipRect(renderer_, &clip);
  SDL_BlendMode blend = SDL_BLENDMODE_BLEND;
  SDL_GetRenderDrawBlendMode(renderer_, &blend);
  Uint8 r = 0, g = 0, b = 0, a = 0;
  SDL_GetRenderDrawColor(renderer_, &r, &g, &b, &a);

  bool done = screen::SetRenderTarget(renderer_, texture) == 0;
  if (done) {
    const SDL_Rect all{0, 0, w, h};
    const Uint8 grey = static_cast<Uint8>(clear);
    SDL_RenderSetClipRect(renderer_, &all);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, grey, grey, grey, static_cast<Uint8>(clear_alpha));
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    done = SDL_RenderGeometry(renderer_, nullptr, vertices_.data(),
                              static_cast<int>(vertices_.size()), nullptr, 0) == 0;
    if (done && out)
      done = SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, out, w * 4) == 0;
  }
  SDL_SetRenderTarget(renderer_, target);
  SDL_RenderSetClipRect(renderer_, clipped ? &clip : nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, blend);
  SDL_SetRenderDrawColor(renderer_, r, g, b, a);
  return done;
}

}  // namespace backend
