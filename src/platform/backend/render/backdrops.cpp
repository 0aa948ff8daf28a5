// What reaches past the reference area to the target's edges: a backdrop (kept as a picture of
// its still part, slid while it pans and scaled while it zooms) and a veil that dims or fades
// the whole screen.

#include <SDL.h>

#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace backend {

using drawer::Byte;
using drawer::kDefaultBackground;
using engine::Color;
using engine::GameObject;
using engine::Vec2;

bool SceneDrawer::DrawBackdropToEdges(const GameObject& root, Space space, float alpha) {
  // A backdrop reaches the target's edges, on a canvas too.
  const int saved[4] = {area_[0], area_[1], area_[2], area_[3]};
  SetArea(full_[0], full_[1], full_[2], full_[3]);
  ViewClip();
  const bool drawn = DrawBackdrop(root, space, alpha);
  SetArea(saved[0], saved[1], saved[2], saved[3]);
  ViewClip();
  return drawn;
}

bool SceneDrawer::DrawBackdrop(const GameObject& root, Space space, float alpha) {
  const Affine now = ToPixels(root, space);
  // The picture holds the backdrop up to its first part that keeps changing (glinting stars
  // over a still sky); that part and the ones after it are drawn over the picture each frame.
  std::size_t lead = StillLead(root);
  BackdropCache& c = backdrop_;
  // The parts of the last picture may all still look as they did, though they were not looked at
  // for a while (the world's picture stood in for them): the picture holds for them still.
  if (c.valid && c.root == &root && c.lead > lead && c.lead <= root.children().size() &&
      Signature(root, c.lead) == c.signature)
    lead = c.lead;
  const std::uint64_t signature = Signature(root, lead);
  const int margin = Margin();
  // Where the root lands in target pixels, whether this draws to the target or into a picture.
  const Vec2 at = now.origin + offset_;
  auto near = [](Vec2 a, Vec2 b) {
    return std::fabs(a.x - b.x) <= 1e-3f * (1 + std::fabs(b.x)) &&
           std::fabs(a.y - b.y) <= 1e-3f * (1 + std::fabs(b.y));
  };
  Vec2 slide = at - c.origin;
  const Vec2 corner{static_cast<float>(full_[0] - margin), static_cast<float>(full_[1] - margin)};
  const int w = full_[2] + 2 * margin, h = full_[3] + 2 * margin;
  // The picture shows what the backdrop looks like now, at some place and scale.
  const bool same = c.valid && c.root == &root && c.signature == signature && c.picture.w == w &&
                    c.picture.h == h;
  const bool reuse = same && near(now.ex, c.ex) && near(now.ey, c.ey) && c.corner.x == corner.x &&
                     c.corner.y == corner.y && std::fabs(slide.x) < margin - 1 &&
                     std::fabs(slide.y) < margin - 1;
  // While the view zooms (a camera move), the picture is scaled rather than drawn again; once
  // the zoom rests it is drawn afresh.
  const bool moving = c.zoom.Moving({now.ex.x, now.ey.y});
  const auto& children = root.children();
  auto rest = [&] {
    for (std::size_t k = lead; k < children.size(); ++k) DrawTree(*children[k], space, alpha);
  };
  SDL_FRect scaled{};
  if (!reuse && moving && same && ScaledBackdrop(now, at, w, h, scaled)) {
    batch_.CountQuad(scaled.x, scaled.y, scaled.w, scaled.h);
    // A smooth sky shows no difference for the few frames of a zoom; the software renderer's
    // filtered stretch would cost several times its plain one.
    SDL_SetTextureScaleMode(c.picture.texture,
                            software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    screen::RenderCopyF(renderer_, c.picture.texture, nullptr, &scaled);
    drawn_ = true;
    rest();
    return true;
  }
  if (!reuse) {
    if (!RedrawBackdrop(root, space, alpha, lead, corner, w, h)) return false;
    c = {c.picture, &root, signature, at, now.ex, now.ey, corner, c.zoom, true, lead};
    slide = {0, 0};
  }
  const SDL_FRect dst{corner.x + std::round(slide.x) - offset_.x,
                      corner.y + std::round(slide.y) - offset_.y, static_cast<float>(w),
                      static_cast<float>(h)};
  batch_.CountQuad(dst.x, dst.y, dst.w, dst.h);
  SDL_SetTextureScaleMode(c.picture.texture, SDL_ScaleModeNearest);
  screen::RenderCopyF(renderer_, c.picture.texture, nullptr, &dst);
  drawn_ = true;
  rest();
  return true;
}

bool SceneDrawer::ScaledBackdrop(const Affine& now, Vec2 at, int w, int h,
                                 SDL_FRect& scaled) const {
  const BackdropCache& c = backdrop_;
  // Only an upright zoom by a little, the same both ways.
  const float k = c.ex.x != 0 ? now.ex.x / c.ex.x : 0;
  if (!(k > 0.9f && k < 1.12f && std::fabs(now.ey.y - k * c.ey.y) <= 1e-3f * std::fabs(now.ey.y) &&
        std::fabs(now.ex.y) < 1e-4f && std::fabs(now.ey.x) < 1e-4f))
    return false;
  scaled = {at.x + k * (c.corner.x - c.origin.x) - offset_.x,
            at.y + k * (c.corner.y - c.origin.y) - offset_.y, w * k, h * k};
  const SDL_Rect area = ViewInTarget();
  return scaled.x <= area.x && scaled.y <= area.y && scaled.x + scaled.w >= area.x + area.w &&
         scaled.y + scaled.h >= area.y + area.h;
}

bool SceneDrawer::RedrawBackdrop(const GameObject& root, Space space, float alpha, std::size_t lead,
                                 Vec2 corner, int w, int h) {
  // Over the camera's background, as the backdrop is drawn straight onto the screen.
  BackdropCache& c = backdrop_;
  batch_.Flush();
  c.valid = false;
  if (c.picture.w != w || c.picture.h != h) Release(c.picture);
  if (!Ensure(c.picture, w, h)) return false;
  if (screen::SetRenderTarget(renderer_, c.picture.texture) != 0) return false;
  const engine::Camera* camera = engine::Camera::main();
  const Color bg = camera ? camera->background : kDefaultBackground;
  // The whole picture, its margin for slides and zooms included.
  const int area[4] = {area_[0], area_[1], area_[2], area_[3]};
  SetArea(static_cast<int>(corner.x), static_cast<int>(corner.y), w, h);
  const auto& children = root.children();
  DrawIntoPicture(c.picture.texture, {Byte(bg.r), Byte(bg.g), Byte(bg.b), 255}, corner, [&] {
    DrawObject(root, space, alpha);
    for (std::size_t k = 0; k < lead; ++k) DrawTree(*children[k], space, alpha);
  });
  SetArea(area[0], area[1], area[2], area[3]);
  SDL_SetRenderTarget(renderer_, target_);
  ViewClip();
  SDL_SetTextureBlendMode(c.picture.texture, SDL_BLENDMODE_NONE);
  return true;
}

bool SceneDrawer::Veil(const engine::Image& image, Vec2 size, const Affine& to_px) const {
  if (image.shape != engine::Image::Shape::Rect ||
      image.fillMethod != engine::Image::FillMethod::None)
    return false;
  if (std::fabs(to_px.ex.y) > 1e-4f || std::fabs(to_px.ey.x) > 1e-4f) return false;
  // Only where the target reaches past the reference area is there anything to do.
  if (full_[2] <= view_[2] + 1 && full_[3] <= view_[3] + 1) return false;
  const float w = std::fabs(to_px.ex.x) * size.x, h = std::fabs(to_px.ey.y) * size.y;
  const float x = to_px.origin.x + offset_.x - w * 0.5f, y = to_px.origin.y + offset_.y - h * 0.5f;
  return x <= view_[0] + 1 && y <= view_[1] + 1 && x + w >= view_[0] + view_[2] - 1 &&
         y + h >= view_[1] + view_[3] - 1;
}

void SceneDrawer::DrawVeil(const engine::Image& image, Vec2 size, const Affine& to_px, Color tint) {
  // A veil over the whole screen dims or fades the whole target, past the reference area.
  batch_.Flush();
  const SDL_Rect all{full_[0] - static_cast<int>(offset_.x), full_[1] - static_cast<int>(offset_.y),
                     full_[2], full_[3]};
  SDL_RenderSetClipRect(renderer_, &all);
  const float cx = all.x + all.w * 0.5f, wide = static_cast<float>(all.w);
  std::vector<MeshVertex>& out = batch_.vertices();
  if (image.gradientTop.a > 0) {
    // A vertical gradient runs over the veil's own height, widened; above and below it its end
    // colours go on (overlapping it a little, so that no seam shows).
    const float h = std::fabs(to_px.ey.y) * size.y;
    const float top = to_px.origin.y - h * 0.5f, bottom = to_px.origin.y + h * 0.5f;
    mesher_.Append(image, {wide, h}, {{cx, to_px.origin.y}, {1, 0}, {0, -1}}, tint, out);
    engine::Image end;
    end.color = image.gradientTop;
    if (const float y0 = static_cast<float>(all.y); top > y0)
      mesher_.Append(end, {wide, top + 2 - y0}, {{cx, (y0 + top + 2) * 0.5f}, {1, 0}, {0, -1}},
                     tint, out);
    end.color = image.color;
    if (const float y1 = static_cast<float>(all.y + all.h); bottom < y1)
      mesher_.Append(end, {wide, y1 - bottom + 2},
                     {{cx, (bottom - 2 + y1) * 0.5f}, {1, 0}, {0, -1}}, tint, out);
  } else {
    mesher_.Append(image, {wide, static_cast<float>(all.h)},
                   {{cx, all.y + all.h * 0.5f}, {1, 0}, {0, -1}}, tint, out);
  }
  batch_.Flush();
  ViewClip();
}

}  // namespace backend
