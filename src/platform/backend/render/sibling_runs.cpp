// Runs of still siblings: children of one parent that have looked the same for a few frames,
// next to each other in drawing order and close together on the screen, are laid down as one
// picture, drawn again only when one of them changes. The picture holds straight colour and
// coverage, so that it lands over whatever lies under it as the siblings themselves would.

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace backend {

using drawer::Find;
using drawer::kHashSeed;
using drawer::kStillFrames;
using drawer::Mix;
using drawer::Quantized;
using engine::GameObject;
using engine::Vec2;

namespace {

// A picture drawn twice, over black and over white, as it would be drawn over the screen, back
// to straight colour and coverage: over white a pixel is lighter by what shows through, 255
// (1 - coverage). Each result goes over its pixel in `black`.
void StraightFromBlackAndWhite(std::uint32_t* black, const std::uint32_t* white, std::size_t n) {
  auto channel = [](std::uint32_t p, int shift) { return (p >> shift) & 255u; };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t over_black = black[i], over_white = white[i];
    std::uint32_t through = 0;
    for (int shift : {0, 8, 16})
      through += channel(over_white, shift) -
                 std::min(channel(over_white, shift), channel(over_black, shift));
    const std::uint32_t a = 255 - std::min(255u, (through + 1) / 3);
    std::uint32_t out = 0;
    if (a > 0) {
      out = a << 24;
      for (int shift : {0, 8, 16})
        out |= std::min(255u, (channel(over_black, shift) * 255 + a / 2) / a) << shift;
    }
    black[i] = out;
  }
}

}  // namespace

bool SceneDrawer::Cacheable(const GameObject& object) const {
  if (!object.activeSelf()) return true;
  for (const auto& c : object.components()) {
    if (engine::As<engine::Backdrop>(c.get()) && c->enabled) return false;
    // A group fading as a whole is drawn as its own picture, which a run cannot hold; so is a
    // button that cannot be pressed.
    if (auto* g = engine::As<engine::CanvasGroup>(c.get());
        g && g->enabled && g->alpha > 0 && g->alpha < 1)
      return false;
    if (auto* b = engine::As<engine::Button>(c.get()); b && !b->interactable) return false;
    // A veil reaches past the view, where a run's picture does not.
    if (auto* i = engine::As<engine::Image>(c.get());
        i && c->enabled && Veil(*i, object.transform.size, ToPixels(object, Space::Canvas)))
      return false;
  }
  for (const GameObject* child : object.children())
    if (!Cacheable(*child)) return false;
  return true;
}

void SceneDrawer::DrawChildren(const GameObject& parent, Space space, float alpha) {
  const auto& children = parent.children();
  // The world's runs only where it is drawn straight to the target, not into its own picture.
  // Inside a group's picture too (not inside a run's): its runs are placed in target pixels.
  const bool in_group = offscreen_ && group_target_ && !in_run_ && space == Space::Canvas;
  if ((space == Space::World && target_) || (offscreen_ && !in_group) || children.size() < 1) {
    for (const GameObject* child : children) DrawTree(*child, space, alpha);
    return;
  }
  const Vec2 to_target = in_group ? offset_ : Vec2{0, 0};
  const Vec2 anchor = ToPixels(parent, space).origin + to_target;
  // How the parent's space maps to pixels, but for where it stands: the turns and scales above
  // it, taken as they are (no arithmetic that a move could round differently).
  std::uint64_t frame = kHashSeed;
  for (const GameObject* p = &parent; p; p = p->parent()) {
    Mix(frame, p->transform.localRotation);
    Mix(frame, p->transform.localScale.x), Mix(frame, p->transform.localScale.y);
  }
  Mix(frame, box_.scale), Mix(frame, alpha);
  if (space == Space::World) {
    if (const engine::Camera* camera = engine::Camera::main()) {
      const Vec2 o = camera->WorldToScreen({0, 0, 0});
      Mix(frame, Quantized(camera->WorldToScreen({1, 0, 0}) - o));
      Mix(frame, Quantized(camera->WorldToScreen({0, 1, 0}) - o));
    }
  }
  const std::size_t base = siblings_.size();
  for (const GameObject* child : children) {
    Sibling s{child, frame, {0, 0, 0, 0}, false};
    if (child->activeSelf()) {
      const engine::Transform& t = child->transform;
      Mix(s.signature, t.localPosition.x), Mix(s.signature, t.localPosition.y);
      Mix(s.signature, t.localRotation);
      Mix(s.signature, t.localScale.x), Mix(s.signature, t.localScale.y);
      MixTree(s.signature, *child, child, false);
      auto [found, fresh] = still_.try_emplace(child);
      Still& st = found->second;
      // A group's picture is drawn twice a frame (its coverage, its colour): counted once.
      if (st.seen != frame_ || st.signature != s.signature)
        st.frames = st.signature == s.signature && st.seen + 1 == frame_ ? st.frames + 1 : 0;
      // A part first seen as a screen fades in is taken for still: its picture costs what its
      // two drawings into the group's would, and saves them from the next frame on.
      if (fresh && in_group) st.frames = kStillFrames;
      st.signature = s.signature;
      st.seen = frame_;
      s.still = st.frames >= kStillFrames && Drawables(*child, 1) > 0 && Cacheable(*child) &&
                Bounds(*child, space, s.box);
      if (s.still && in_group)
        s.box[0] += to_target.x, s.box[1] += to_target.y, s.box[2] += to_target.x,
            s.box[3] += to_target.y;
    }
    siblings_.push_back(s);
  }
  auto area = [](const float b[4]) { return (b[2] - b[0]) * (b[3] - b[1]); };
  const std::size_t end = siblings_.size();
  for (std::size_t i = base; i < end;) {
    if (!siblings_[i].still) {
      DrawTree(*siblings_[i].object, space, alpha);
      ++i;
      continue;
    }
    // A run grows while its box stays about as small as its members' boxes together.
    float box[4] = {siblings_[i].box[0], siblings_[i].box[1], siblings_[i].box[2],
                    siblings_[i].box[3]};
    float sum = area(box);
    int drawables = Drawables(*siblings_[i].object, 2);
    std::size_t j = i + 1;
    for (; j < end && siblings_[j].still; ++j) {
      const float* b = siblings_[j].box;
      const float u[4] = {std::min(box[0], b[0]), std::min(box[1], b[1]), std::max(box[2], b[2]),
                          std::max(box[3], b[3])};
      if (area(u) > 1.25f * (sum + area(b)) + 4096) break;
      std::copy(u, u + 4, box);
      sum += area(b);
      drawables += Drawables(*siblings_[j].object, 2);
    }
    if (drawables >= 2 || Find<engine::Image>(*siblings_[i].object)) {
      DrawRun(i, j, anchor, space, alpha);
    } else {
      for (std::size_t k = i; k < j; ++k) DrawTree(*siblings_[k].object, space, alpha);
    }
    i = j;
  }
  siblings_.resize(base);
}

void SceneDrawer::DrawRun(std::size_t first, std::size_t last, Vec2 anchor, Space space,
                          float alpha) {
  std::uint64_t signature = kHashSeed;
  float box[4] = {siblings_[first].box[0], siblings_[first].box[1], siblings_[first].box[2],
                  siblings_[first].box[3]};
  for (std::size_t k = first; k < last; ++k) {
    Mix(signature, siblings_[k].signature);
    const float* b = siblings_[k].box;
    box[0] = std::min(box[0], b[0]), box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]), box[3] = std::max(box[3], b[3]);
  }
  Mix(signature, last - first);
  // A run's picture made inside a group's is not the one the screen takes, nor the other way.
  Mix(signature, offscreen_ && group_target_ != nullptr);
  RunPicture& pic = runs_[siblings_[first].object];
  // A run whose look changes frame after frame (its parent turning or scaling, the camera
  // zooming) is drawn straight: a picture made again every frame costs more than the drawing.
  // A group's picture is drawn twice a frame: the run is looked at once.
  const bool again = pic.used == frame_;
  if (!again) {
    pic.changing = pic.last_signature != signature ? pic.changing + 1 : 0;
    pic.last_signature = signature;
  }
  if (pic.changing >= 2) {
    pic.used = frame_;
    for (std::size_t k = first; k < last; ++k) DrawTree(*siblings_[k].object, space, alpha);
    return;
  }
  const int margin = Margin();
  Vec2 slide = anchor - pic.anchor;
  if (!again) pic.may_slide = pic.settling.MaySlide(anchor, slide);
  const bool reuse = pic.may_slide && pic.texture && pic.signature == signature &&
                     std::fabs(slide.x) < margin - 1 && std::fabs(slide.y) < margin - 1;
  if (!reuse) {
    // The view (the whole target for the world) and a margin for slides; the feather reaches a
    // pixel out.
    const int* v = space == Space::World ? full_ : view_;
    const int x0 = std::max(v[0] - margin, static_cast<int>(std::floor(box[0])) - 2);
    const int y0 = std::max(v[1] - margin, static_cast<int>(std::floor(box[1])) - 2);
    const int x1 = std::min(v[0] + v[2] + margin, static_cast<int>(std::ceil(box[2])) + 2);
    const int y1 = std::min(v[1] + v[3] + margin, static_cast<int>(std::ceil(box[3])) + 2);
    // Inside a group's picture the box is in target pixels already.
    const Vec2 from = group_target_ && offscreen_ ? Vec2{0, 0} : offset_;
    const RunArea run{x0, y0, x1 - x0, y1 - y0,
                      from + Vec2{static_cast<float>(x0), static_cast<float>(y0)}};
    const bool made =
        run.w > 0 && run.h > 0 &&
        (premultiplied_ok_ ? PaintRunPremultiplied(pic, first, last, space, alpha, run)
                           : PaintRunReadBack(pic, first, last, space, alpha, run));
    if (!made) {
      pic.signature = 0;
      for (std::size_t k = first; k < last; ++k) DrawTree(*siblings_[k].object, space, alpha);
      return;
    }
    pic.w = run.w, pic.h = run.h, pic.x = run.x, pic.y = run.y;
    pic.anchor = anchor;
    pic.signature = signature;
    slide = {0, 0};
  }
  pic.used = frame_;
  const SDL_Rect dst{pic.x + static_cast<int>(std::lround(slide.x)) - static_cast<int>(offset_.x),
                     pic.y + static_cast<int>(std::lround(slide.y)) - static_cast<int>(offset_.y),
                     pic.w, pic.h};
  batch_.Flush();
  batch_.CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
                   static_cast<float>(dst.h));
  screen::RenderCopy(renderer_, pic.texture, nullptr, &dst);
  drawn_ = true;
}

void SceneDrawer::PaintRun(std::size_t first, std::size_t last, Space space, float alpha,
                           const RunArea& run) {
  SetArea(run.x, run.y, run.w, run.h);
  ViewClip();
  in_run_ = true;
  for (std::size_t k = first; k < last; ++k) DrawTree(*siblings_[k].object, space, alpha);
  in_run_ = false;
}

bool SceneDrawer::PaintRunPremultiplied(RunPicture& pic, std::size_t first, std::size_t last,
                                        Space space, float alpha, const RunArea& run) {
  const int area[4] = {area_[0], area_[1], area_[2], area_[3]};
  if (pic.texture && (pic.w != run.w || pic.h != run.h || !pic.target)) {
    screen::DestroyTexture(pic.texture);
    pic.texture = nullptr;
  }
  if (!pic.texture) {
    pic.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    run.w, run.h);
    if (pic.texture) SDL_SetTextureScaleMode(pic.texture, SDL_ScaleModeNearest);
    pic.target = true;
  }
  batch_.Flush();
  if (!pic.texture || screen::SetRenderTarget(renderer_, pic.texture) != 0) return false;
  // Drawn over clear, the picture holds premultiplied colour and its coverage.
  DrawIntoPicture(pic.texture, {0, 0, 0, 0}, run.corner,
                  [&] { PaintRun(first, last, space, alpha, run); });
  SetArea(area[0], area[1], area[2], area[3]);
  SDL_SetRenderTarget(renderer_, group_target_ ? group_target_ : target_);
  ViewClip();
  return SDL_SetTextureBlendMode(pic.texture, static_cast<SDL_BlendMode>(premultiplied_)) == 0;
}

bool SceneDrawer::PaintRunReadBack(RunPicture& pic, std::size_t first, std::size_t last,
                                   Space space, float alpha, const RunArea& run) {
  const int w = run.w, h = run.h;
  if (!Ensure(run_target_, w, h)) return false;
  const int area[4] = {area_[0], area_[1], area_[2], area_[3]};
  batch_.Flush();
  // Drawn twice, over black and over white, as it would be drawn over the screen: the two give
  // each pixel's coverage and its colour, which a copy then lays down in one pass. (What a
  // renderer does with a target's own alpha varies; this asks only what the screen gets.)
  const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  pixels_.resize(2 * n);
  auto render = [&](Uint8 clear, std::uint32_t* out) {
    DrawIntoPicture(run_target_.texture, {clear, clear, clear, 255}, run.corner,
                    [&] { PaintRun(first, last, space, alpha, run); });
    const SDL_Rect all{0, 0, w, h};
    const bool read =
        SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, out, w * 4) == 0;
    SetArea(area[0], area[1], area[2], area[3]);
    return read;
  };
  const bool read = render(0, pixels_.data()) && render(255, pixels_.data() + n);
  SDL_SetRenderTarget(renderer_, group_target_ ? group_target_ : target_);
  ViewClip();
  if (!read) return false;
  StraightFromBlackAndWhite(pixels_.data(), pixels_.data() + n, n);
  if (pic.texture && (pic.w != w || pic.h != h || pic.target)) {
    screen::DestroyTexture(pic.texture);
    pic.texture = nullptr;
  }
  if (!pic.texture) {
    pic.target = false;
    pic.texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (pic.texture) {
      SDL_SetTextureBlendMode(pic.texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureScaleMode(pic.texture, SDL_ScaleModeNearest);
    }
  }
  return pic.texture && screen::UpdateTexture(pic.texture, nullptr, pixels_.data(), w * 4) == 0;
}

}  // namespace backend
