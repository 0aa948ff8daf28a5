// The frame: the world (from its picture where it keeps still), then the canvases; the trees and
// objects every room draws through; the pictures' upkeep.

#include "platform/backend/render/scene_drawer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/sprite_cache.h"
#include "platform/backend/render/text_cache.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace backend {

using drawer::Byte;
using drawer::GroupAlpha;
using drawer::HasCanvas;
using drawer::kDefaultBackground;
using drawer::kStillFrames;
using drawer::UnderCanvas;
using engine::Color;
using engine::GameObject;
using engine::Vec2;

Letterbox Letterbox::Fit(int width, int height) {
  Letterbox b;
  b.width = std::max(width, 1);
  b.height = std::max(height, 1);
  b.scale = std::min(b.width / engine::kReferenceWidth, b.height / engine::kReferenceHeight);
  return b;
}

SceneDrawer::SceneDrawer(SDL_Renderer* renderer)
    : renderer_(renderer),
      text_(std::make_unique<TextCache>(renderer)),
      batch_(renderer),
      glows_(renderer) {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  box_ = Letterbox::Fit(w, h);
  batch_.Begin(box_.width, box_.height);
  // Where the renderer can lay down premultiplied colour (a GPU can; SDL's software renderer
  // cannot), a run's picture is drawn once and copied as it is, never read back.
  premultiplied_ = static_cast<int>(SDL_ComposeCustomBlendMode(
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
      SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD));
  SDL_RendererInfo info{};
  software_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 && info.name &&
              std::string_view(info.name) == "software";
  if (renderer_ && SDL_RenderTargetSupported(renderer_)) {
    SDL_Texture* probe =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 1, 1);
    premultiplied_ok_ =
        probe && SDL_SetTextureBlendMode(probe, static_cast<SDL_BlendMode>(premultiplied_)) == 0;
    if (probe) SDL_DestroyTexture(probe);
  }
  sprites_ = std::make_unique<SpriteCache>(renderer_, premultiplied_ok_ ? premultiplied_ : 0);
}

SceneDrawer::~SceneDrawer() {
  DropTextures();
}

void SceneDrawer::DropTextures() {
  if (record_.recording()) record_.Drop();
  if (screen::Recording() == &record_) screen::Recording() = nullptr;
  redraw_all_ = true;
  Release(kept_);
  ReleaseDriverPreparation();
  text_->Clear();
  sprites_->Clear();
  glows_.Clear();
  Release(backdrop_.picture);
  backdrop_.valid = false;
  Release(world_.picture);
  world_.valid = false;
  Release(lead_picture_.picture);
  lead_picture_.valid = false;
  lead_still_.clear();
  for (auto& [object, g] : groups_) Release(g.alpha), Release(g.color);
  groups_.clear();
  Release(run_target_);
  for (auto& [first, pic] : runs_)
    if (pic.texture) SDL_DestroyTexture(pic.texture);
  runs_.clear();
  still_.clear();
}

void SceneDrawer::ForgetStill() {
  // What has not been drawn for a while goes; a view coming back soon keeps its pictures.
  constexpr unsigned kKeep = 120;
  for (auto it = runs_.begin(); it != runs_.end();) {
    if (frame_ - it->second.used > kKeep) {
      if (it->second.texture) SDL_DestroyTexture(it->second.texture);
      it = runs_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = groups_.begin(); it != groups_.end();) {
    if (frame_ - it->second.used > kKeep) {
      Release(it->second.alpha), Release(it->second.color);
      it = groups_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = lead_still_.begin(); it != lead_still_.end();) {
    if (frame_ - it->second.seen > kKeep)
      it = lead_still_.erase(it);
    else
      ++it;
  }
  for (auto it = still_.begin(); it != still_.end();) {
    if (frame_ - it->second.seen > kKeep)
      it = still_.erase(it);
    else
      ++it;
  }
}

namespace {

// The reference area in target pixels, widened to whole pixels.
SDL_Rect ReferenceArea(const Letterbox& box) {
  const Vec2 top_left = box.ToPixels({-engine::kReferenceWidth / 2, engine::kReferenceHeight / 2});
  const Vec2 bottom_right =
      box.ToPixels({engine::kReferenceWidth / 2, -engine::kReferenceHeight / 2});
  SDL_Rect view{static_cast<int>(std::floor(top_left.x)), static_cast<int>(std::floor(top_left.y)),
                0, 0};
  view.w = static_cast<int>(std::ceil(bottom_right.x)) - view.x;
  view.h = static_cast<int>(std::ceil(bottom_right.y)) - view.y;
  return view;
}

}  // namespace

void SceneDrawer::Draw(const engine::Scene* scene) {
  if (!renderer_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  box_ = Letterbox::Fit(w, h);
  batch_.Begin(box_.width, box_.height);
  offset_ = {0, 0};
  drawn_ = false;
  if (++frame_ % 64 == 0) ForgetStill();
  sprites_->NextFrame();
  if (record_.recording()) record_.Drop();  // the last frame was never finished
  if (dirty_regions_) {
    record_.Begin(renderer_, box_.width, box_.height);
    screen::Recording() = &record_;
  }

  const engine::Camera* camera = engine::Camera::main();
  const Color bg = camera ? camera->background : kDefaultBackground;
  const SDL_Rect view = ReferenceArea(box_);
  view_[0] = view.x, view_[1] = view.y, view_[2] = view.w, view_[3] = view.h;
  // The world and the backdrops reach the target's edges, whatever its shape; the rest (play,
  // and what a tap can reach) stays in the reference area.
  full_[0] = 0, full_[1] = 0, full_[2] = box_.width, full_[3] = box_.height;
  SetArea(0, 0, box_.width, box_.height);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  if (scene) NoteDimmed(*scene);
  // The world's picture covers the whole target; without one the background does.
  if (!scene || !DrawWorldPicture(*scene)) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
    screen::RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (scene) {
      for (const auto& o : scene->objects()) {
        if (!o->parent()) DrawTree(*o, Space::World, 1);
      }
    }
  }
  SetArea(view.x, view.y, view.w, view.h);
  ViewClip();

  if (scene) DrawCanvases(*scene);
  batch_.Flush();
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneDrawer::DrawOverlay(const engine::Scene& overlay) {
  if (!renderer_) return;
  const SDL_Rect view = ReferenceArea(box_);
  SDL_RenderSetClipRect(renderer_, &view);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  NoteDimmed(overlay);
  DrawCanvases(overlay);
  batch_.Flush();
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneDrawer::set_dirty_regions(bool on, bool kept_frame) {
  kept_frame_ = kept_frame;
  if (record_.recording()) record_.Drop();
  if (screen::Recording() == &record_) screen::Recording() = nullptr;
  dirty_regions_ = on && renderer_;
  redraw_all_ = true;
  if (!dirty_regions_) Release(kept_);
}

const std::vector<SDL_Rect>& SceneDrawer::Finish() {
  if (!record_.recording()) {
    whole_.assign(1, SDL_Rect{0, 0, box_.width, box_.height});
    return whole_;
  }
  if (screen::Recording() == &record_) screen::Recording() = nullptr;
  // SDL's software renderer draws into pixels that stay; a GPU's back buffer does not outlive
  // its present, so the frame is kept in a picture and laid down whole.
  SDL_Texture* keep = nullptr;
  if (!software_ || kept_frame_) {
    // A frame that changed in large part goes straight to the target, whole: through the kept
    // picture it would cost one more pass over every pixel (in a browser's software WebGL, more
    // than the regions save). The picture is then drawn whole when it is next used.
    constexpr double kStraight = 0.33;
    if (record_.Changed(redraw_all_) > kStraight) {
      const std::vector<SDL_Rect>& regions = record_.End(nullptr, true);
      redraw_all_ = false;
      kept_stale_ = true;
      batch_.CountPixels(record_.pixels());
      return regions;
    }
    const bool fresh = !kept_.texture || kept_.w != box_.width || kept_.h != box_.height;
    if (fresh) Release(kept_);
    if (!Ensure(kept_, box_.width, box_.height)) {
      record_.Drop();
      whole_.assign(1, SDL_Rect{0, 0, box_.width, box_.height});
      return whole_;
    }
    if (fresh) SDL_SetTextureBlendMode(kept_.texture, SDL_BLENDMODE_NONE);
    redraw_all_ = redraw_all_ || fresh || kept_stale_;
    kept_stale_ = false;
    keep = kept_.texture;
  }
  const std::vector<SDL_Rect>& regions = record_.End(keep, redraw_all_);
  redraw_all_ = false;
  batch_.CountPixels(record_.pixels());
  if (keep) {
    const SDL_Rect all{0, 0, box_.width, box_.height};
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_RenderCopy(renderer_, keep, &all, &all);
  }
  return regions;
}

bool SceneDrawer::Unchanged(const engine::Scene* scene, const engine::Scene* overlay) {
  if (!renderer_) return false;
  // Long enough for the slowest of the pictures to settle: a label at rest is rendered at its
  // own size after 15 frames.
  constexpr int kSettledFrames = 20;
  const std::uint64_t signature = FrameSignature(scene, overlay);
  same_frames_ = signature == frame_signature_ ? same_frames_ + 1 : 0;
  frame_signature_ = signature;
  const bool unchanged = same_frames_ > kSettledFrames && !invalid_;
  invalid_ = false;
  return unchanged;
}

void SceneDrawer::NoteDimmed(const engine::Scene& scene) {
  dimmed_.clear();
  for (const engine::Button* b : scene.buttons())
    if (!b->interactable && b->targetGraphic) dimmed_.push_back(b->targetGraphic);
}

void SceneDrawer::DrawCanvases(const engine::Scene& scene) {
  // In creation order; a canvas inside another is drawn with its outer tree. The passing notes
  // (passive canvases: the overlay's toasts) come over them all: a note made before a screen was
  // first opened must not end up under it.
  // The top canvases are found in one walk over the objects, not one a pass.
  top_canvases_.clear();
  for (const auto& o : scene.objects()) {
    const engine::Canvas* canvas = drawer::Find<engine::Canvas>(*o);
    if (!canvas || !o->activeInHierarchy() || UnderCanvas(*o)) continue;
    top_canvases_.push_back({o.get(), canvas->passive});
  }
  for (const bool notes : {false, true}) {
    for (const auto& [o, passive] : top_canvases_) {
      if (passive != notes) continue;
      float alpha = 1;
      for (const GameObject* p = o->parent(); p; p = p->parent()) alpha *= GroupAlpha(*p);
      DrawTree(*o, Space::Canvas, alpha);
    }
  }
}

void SceneDrawer::DrawTree(const GameObject& object, Space space, float alpha) {
  if (!object.activeSelf()) return;
  if (space == Space::World && pass_ != Pass::All) {
    DrawTreeInPass(object, alpha);
    return;
  }
  float group = 1;
  bool backdrop = false;
  for (const auto& c : object.components()) {
    const engine::Component* comp = c.get();
    // Canvas trees are drawn after the world, in screen space.
    if (space == Space::World && engine::As<engine::Canvas>(comp)) return;
    if (auto* g = engine::As<engine::CanvasGroup>(comp); g && g->enabled) {
      group *= std::clamp(g->alpha, 0.0f, 1.0f);
    }
    // A button that cannot be pressed now is drawn faded as a whole, label and all: as one
    // picture, like a group's fade.
    if (auto* b = engine::As<engine::Button>(comp); b && !b->interactable) group *= 0.55f;
    if (engine::As<engine::Backdrop>(comp) && comp->enabled) backdrop = true;
  }
  if (alpha * group <= 0) return;
  // A group fading as a whole: drawn once as a picture, then laid down at its opacity, so that
  // its parts cover each other as they do when it is opaque.
  if (group < 1 && !offscreen_ && Drawables(object, 2) >= 2) {
    DrawGroup(object, space, alpha * group);
    return;
  }
  alpha *= group;
  if (backdrop && !drawn_ && !offscreen_ && alpha >= 1 && DrawBackdropToEdges(object, space, alpha))
    return;
  DrawObject(object, space, alpha);
  DrawChildren(object, space, alpha);
}

Affine SceneDrawer::ToPixels(const GameObject& object, Space space) const {
  const engine::Transform& t = object.transform;
  Vec2 o = t.LocalToWorld({0, 0}), x = t.LocalToWorld({1, 0}), y = t.LocalToWorld({0, 1});
  if (space == Space::World) {
    const engine::Camera* camera = engine::Camera::main();
    auto view = [camera](Vec2 p) {
      if (camera) return camera->WorldToScreen({p.x, p.y, 0});
      return p * 100.0f;  // no camera: the default pixels per unit, centred on the origin
    };
    o = view(o);
    x = view(x);
    y = view(y);
  }
  Vec2 po = box_.ToPixels(o);
  return {po - offset_, box_.ToPixels(x) - po, box_.ToPixels(y) - po};
}

void SceneDrawer::DrawObject(const GameObject& object, Space space, float alpha) {
  bool mapped = false;
  Affine to_px{};
  for (const auto& c : object.components()) {
    const engine::Component* comp = c.get();
    if (!comp->enabled) continue;
    if (auto* image = engine::As<engine::Image>(comp)) {
      if (!mapped) to_px = ToPixels(object, space), mapped = true;
      drawn_ = true;
      if (image->shape == engine::Image::Shape::Glow) {
        DrawGlow(*image, object.transform.size, to_px, alpha);
        continue;
      }
      Color tint{1, 1, 1, alpha};
      if (std::find(dimmed_.begin(), dimmed_.end(), image) != dimmed_.end()) {
        tint = {0.6f, 0.6f, 0.6f, alpha * 0.5f};
      }
      if (space == Space::Canvas && Veil(*image, object.transform.size, to_px)) {
        DrawVeil(*image, object.transform.size, to_px, tint);
        continue;
      }
      // A shape seen again and again alike (a coin in flight) is copied from its picture.
      SDL_Rect dst;
      if (SDL_Texture* sprite = sprites_->Find(*image, object.transform.size, to_px, tint, &dst)) {
        batch_.Flush();
        batch_.CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y),
                         static_cast<float>(dst.w), static_cast<float>(dst.h));
        screen::RenderCopy(renderer_, sprite, nullptr, &dst);
        continue;
      }
      mesher_.Append(*image, object.transform.size, to_px, tint, batch_.vertices());
    } else if (auto* text = engine::As<engine::Text>(comp)) {
      if (text->text.empty() || !text_->ready()) continue;
      if (!mapped) to_px = ToPixels(object, space), mapped = true;
      // Upright text: the rect's centre and scale follow the transform, the rotation does not.
      const float sx = to_px.ex.Length(), sy = to_px.ey.Length();
      const Vec2 size = object.transform.size;
      const float w = size.x * sx, h = size.y * sy;
      const int px = static_cast<int>(std::lround(text->fontSize * sy));
      if (px < 2) continue;
      drawn_ = true;
      batch_.Flush();  // keep the drawing order: everything before this label goes first
      Color color = text->color;
      color.a *= alpha;
      const PixelRect r = text_->Draw(text->text, px, text->align, to_px.origin.x - w * 0.5f,
                                      to_px.origin.y - h * 0.5f, w, h, color, text->fitWidth,
                                      TextRenderSize(*text, px));
      if (r.w > 0) batch_.CountQuad(r.x, r.y, r.w, r.h);
    }
  }
}

// --- pictures' upkeep ------------------------------------------------------------------------

void SceneDrawer::Release(Picture& picture) {
  if (picture.texture) screen::DestroyTexture(picture.texture);
  picture = {};
}

bool SceneDrawer::Ensure(Picture& picture, int w, int h) {
  if (picture.texture && picture.w >= w && picture.h >= h) return true;
  Release(picture);
  picture.texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
  if (!picture.texture) return false;
  // Pictures are laid down pixel for pixel; filtering would only cost (a software GL pays for
  // it at every pixel) and change nothing.
  SDL_SetTextureScaleMode(picture.texture, SDL_ScaleModeNearest);
  picture.w = w;
  picture.h = h;
  return true;
}

SDL_Rect SceneDrawer::ViewInTarget() const {
  return {area_[0] - static_cast<int>(offset_.x), area_[1] - static_cast<int>(offset_.y), area_[2],
          area_[3]};
}

void SceneDrawer::SetArea(int x, int y, int w, int h) {
  area_[0] = x, area_[1] = y, area_[2] = w, area_[3] = h;
}

void SceneDrawer::ViewClip() {
  const SDL_Rect view = ViewInTarget();
  SDL_RenderSetClipRect(renderer_, &view);
}

int SceneDrawer::Margin() const {
  return std::max(8, std::max(full_[2], full_[3]) / 25);
}

bool SceneDrawer::Settling::Moving(Vec2 now) {
  frames = now.x == last.x && now.y == last.y ? frames + 1 : 0;
  last = now;
  return frames < kStillFrames;
}

bool SceneDrawer::Settling::MaySlide(Vec2 now, Vec2 slide) {
  auto whole = [](float v) { return std::fabs(v - std::round(v)) < 1.0f / 64; };
  return Moving(now) || (whole(slide.x) && whole(slide.y));
}

}  // namespace backend
