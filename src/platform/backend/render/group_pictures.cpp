// A group fading as a whole (a canvas group below full opacity, a button that cannot be pressed):
// drawn once, opaque, into pictures of its own and laid down at its opacity, so that its parts
// cover each other as they do when it is opaque. Each group keeps its pictures while it fades or
// slides and looks the same.

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/object.h"

namespace backend {

using drawer::Byte;
using drawer::kHashSeed;
using drawer::kStillFrames;
using drawer::Mix;
using drawer::Quantized;
using engine::GameObject;
using engine::Vec2;

void SceneDrawer::DrawGroup(const GameObject& object, Space space, float alpha) {
  float b[4];
  if (!Bounds(object, space, b)) return;
  // The feather reaches a pixel out; the view clips the rest (the whole target, for a group
  // holding a veil).
  SDL_Rect v = ViewInTarget();
  const SDL_Rect all{full_[0] - static_cast<int>(offset_.x), full_[1] - static_cast<int>(offset_.y),
                     full_[2], full_[3]};
  const bool beyond =
      b[0] < v.x - 2 || b[1] < v.y - 2 || b[2] > v.x + v.w + 2 || b[3] > v.y + v.h + 2;
  if (space == Space::Canvas && beyond) v = all;
  const int x0 = std::max(v.x, static_cast<int>(std::floor(b[0])) - 2);
  const int y0 = std::max(v.y, static_cast<int>(std::floor(b[1])) - 2);
  const int x1 = std::min(v.x + v.w, static_cast<int>(std::ceil(b[2])) + 2);
  const int y1 = std::min(v.y + v.h, static_cast<int>(std::ceil(b[3])) + 2);
  if (x1 <= x0 || y1 <= y0) return;
  const int w = x1 - x0, h = y1 - y0;
  const bool clipped = std::floor(b[0]) - 2 < v.x || std::floor(b[1]) - 2 < v.y ||
                       std::ceil(b[2]) + 2 > v.x + v.w || std::ceil(b[3]) + 2 > v.y + v.h;
  // What the pictures show, but for the group's own fade and where it stands: a group fading in
  // or out, or sliding as it fades, is laid down again from them frame after frame rather than
  // drawn over each frame. Each group keeps its own, so that two fading at once (a screen out,
  // the next in) both keep theirs.
  const Vec2 corner = offset_ + Vec2{static_cast<float>(x0), static_cast<float>(y0)};
  std::uint64_t signature = kHashSeed;
  MixTree(signature, object, &object, space == Space::World, SIZE_MAX, false);
  const Affine to_px = ToPixels(object, space);
  Mix(signature, Quantized(to_px.ex)), Mix(signature, Quantized(to_px.ey));
  Mix(signature, space == Space::World), Mix(signature, box_.width), Mix(signature, box_.height);
  const Vec2 at = to_px.origin + offset_;  // in target pixels
  batch_.Flush();
  GroupPictures& kept = groups_[&object];
  kept.used = frame_;
  // While a group fades (its opacity changing), its still parts come from their runs' pictures;
  // at rest it is drawn shape by shape, as it always was.
  kept.resting = alpha == kept.last_alpha ? kept.resting + 1 : 0;
  kept.last_alpha = alpha;
  const bool fading = drawer::GroupAlpha(object) < 1 && kept.resting < kStillFrames;
  Mix(signature, fading);
  Vec2 slide = at - kept.at;
  // Slid by whole pixels while it moves (a clipped picture lacks what slides into the view);
  // where it rests off the whole pixel, it is drawn again.
  const bool slides = kept.settling.MaySlide(at, slide);
  const bool reuse = kept.valid && kept.signature == signature &&
                     ((slide.x == 0 && slide.y == 0 && kept.w == w && kept.h == h &&
                       kept.corner.x == corner.x && kept.corner.y == corner.y) ||
                      (slides && !clipped && !kept.clipped));
  if (!reuse) {
    if (!RedrawGroup(kept, object, space, corner, w, h, fading)) {
      // No pictures: part by part, as a fallback.
      DrawObject(object, space, alpha);
      for (const GameObject* child : object.children()) DrawTree(*child, space, alpha);
      return;
    }
    kept.signature = signature, kept.valid = true;
    kept.at = at, kept.corner = corner, kept.w = w, kept.h = h, kept.clipped = clipped;
    FindGroupParts(kept, object, space, x0, y0);
    slide = {0, 0};
  }
  ViewClip();
  if (space == Space::Canvas && beyond) SDL_RenderSetClipRect(renderer_, &all);
  LayDownGroup(kept, slide, alpha);
  if (space == Space::Canvas && beyond) ViewClip();
  drawn_ = true;
}

bool SceneDrawer::RedrawGroup(GroupPictures& kept, const GameObject& object, Space space,
                              Vec2 corner, int w, int h, bool fading) {
  kept.valid = false;
  if (!Ensure(kept.alpha, w, h) || (!premultiplied_ok_ && !Ensure(kept.color, w, h))) return false;
  // Fading, the group's still parts come from the pictures of their runs, as they do when it is
  // opaque: a screen fading in while its needle turns is not drawn shape by shape twice a frame.
  auto render = [&](Picture& picture, Uint8 clear_alpha) {
    group_target_ = fading ? picture.texture : nullptr;
    DrawIntoPicture(picture.texture, {0, 0, 0, clear_alpha}, corner, [&] {
      DrawObject(object, space, 1);
      if (fading)
        DrawChildren(object, space, 1);
      else
        for (const GameObject* child : object.children()) DrawTree(*child, space, 1);
    });
    group_target_ = nullptr;
  };
  // Where premultiplied colour can be laid down (a GPU), once: over clear, the picture holds
  // its colour weighted by its coverage, and its coverage. Elsewhere twice, opaque: once over
  // clear (its coverage in alpha), once over black (its colour, already weighted by its
  // coverage); then screen * (1 - a * coverage) + a * colour.
  render(kept.alpha, 0);
  if (!premultiplied_ok_) render(kept.color, 255);
  SDL_SetRenderTarget(renderer_, target_);
  return true;
}

void SceneDrawer::FindGroupParts(GroupPictures& kept, const GameObject& object, Space space, int x0,
                                 int y0) {
  // Where the group's children drew, each box a pixel wider for the feather, merged until no two
  // overlap: outside them its pictures hold nothing, and laying those areas down would change no
  // pixel. A group that draws itself (a card under its parts) is laid down whole.
  kept.part_count = 0;
  const auto& children = object.children();
  if (children.size() > kept.parts.size()) return;
  for (const auto& c : object.components()) {
    if (!c->enabled) continue;
    if (engine::As<engine::Image>(c.get()) || engine::As<engine::Text>(c.get())) return;
  }
  int n = 0;
  for (const GameObject* child : children) {
    float b[4];
    if (!Bounds(*child, space, b)) continue;
    const int l = std::max(0, static_cast<int>(std::floor(b[0])) - 2 - x0);
    const int t = std::max(0, static_cast<int>(std::floor(b[1])) - 2 - y0);
    const int r = std::min(kept.w, static_cast<int>(std::ceil(b[2])) + 2 - x0);
    const int d = std::min(kept.h, static_cast<int>(std::ceil(b[3])) + 2 - y0);
    if (r > l && d > t) kept.parts[static_cast<std::size_t>(n++)] = {l, t, r - l, d - t};
  }
  using Part = GroupPictures::Part;
  auto overlap = [](const Part& a, const Part& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  for (bool merged = true; merged;) {
    merged = false;
    for (int i = 0; i < n && !merged; ++i) {
      for (int j = i + 1; j < n && !merged; ++j) {
        Part& a = kept.parts[static_cast<std::size_t>(i)];
        const Part b = kept.parts[static_cast<std::size_t>(j)];
        if (!overlap(a, b)) continue;
        const int l = std::min(a.x, b.x), t = std::min(a.y, b.y);
        a = {l, t, std::max(a.x + a.w, b.x + b.w) - l, std::max(a.y + a.h, b.y + b.h) - t};
        kept.parts[static_cast<std::size_t>(j)] = kept.parts[static_cast<std::size_t>(--n)];
        merged = true;
      }
    }
  }
  kept.part_count = n;
  // Nothing drawn (every child hidden): a single empty part lays nothing down.
  if (n == 0) kept.part_count = -1;
}

void SceneDrawer::LayDownGroup(const GroupPictures& kept, Vec2 slide, float alpha) {
  const GroupPictures::Part whole{0, 0, kept.w, kept.h};
  const int x = static_cast<int>(kept.corner.x + std::round(slide.x) - offset_.x);
  const int y = static_cast<int>(kept.corner.y + std::round(slide.y) - offset_.y);
  if (kept.part_count == 0) {
    LayDownGroupPart(kept, whole, x, y, alpha);
    return;
  }
  for (int i = 0; i < kept.part_count; ++i)
    LayDownGroupPart(kept, kept.parts[static_cast<std::size_t>(i)], x, y, alpha);
}

void SceneDrawer::LayDownGroupPart(const GroupPictures& kept, const GroupPictures::Part& part,
                                   int x, int y, float alpha) {
  const SDL_Rect src{part.x, part.y, part.w, part.h};
  const SDL_Rect dst{x + part.x, y + part.y, part.w, part.h};
  const Uint8 a = Byte(alpha);
  if (premultiplied_ok_) {
    SDL_SetTextureBlendMode(kept.alpha.texture, static_cast<SDL_BlendMode>(premultiplied_));
    SDL_SetTextureColorMod(kept.alpha.texture, a, a, a);
    SDL_SetTextureAlphaMod(kept.alpha.texture, a);
    screen::RenderCopy(renderer_, kept.alpha.texture, &src, &dst);
    batch_.CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y),
                     static_cast<float>(dst.w), static_cast<float>(dst.h));
  } else {
    SDL_SetTextureBlendMode(kept.alpha.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(kept.alpha.texture, 0, 0, 0);
    SDL_SetTextureAlphaMod(kept.alpha.texture, a);
    screen::RenderCopy(renderer_, kept.alpha.texture, &src, &dst);
    SDL_SetTextureBlendMode(kept.color.texture, SDL_BLENDMODE_ADD);
    SDL_SetTextureColorMod(kept.color.texture, a, a, a);
    SDL_SetTextureAlphaMod(kept.color.texture, 255);
    screen::RenderCopy(renderer_, kept.color.texture, &src, &dst);
    for (int copy = 0; copy < 2; ++copy)
      batch_.CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y),
                       static_cast<float>(dst.w), static_cast<float>(dst.h));
  }
}

}  // namespace backend
