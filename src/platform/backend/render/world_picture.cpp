// The world's still picture: the world (everything outside the canvases) kept as one picture
// while it keeps still, slid by whole pixels while only its origin moves; and, while it keeps
// changing, its still beginning in drawing order kept as a picture under the rest.

#include <SDL.h>

#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace backend {

using drawer::Byte;
using drawer::HasCanvas;
using drawer::kDefaultBackground;
using drawer::kHashSeed;
using drawer::kStillFrames;
using drawer::Mix;
using drawer::Quantized;
using engine::Color;
using engine::GameObject;
using engine::Vec2;

bool SceneDrawer::DrawWorldPicture(const engine::Scene& scene) {
  const auto& objects = scene.objects();
  int drawables = 0;
  std::uint64_t signature = kHashSeed;
  for (const auto& o : objects) {
    if (o->parent()) continue;
    // A canvas is drawn on its own, after the world.
    if (!HasCanvas(*o)) drawables += Drawables(*o, 1 << 30);
    MixTree(signature, *o, nullptr, true);
  }
  if (drawables == 0) return false;
  // Where the world's origin lands now. The picture is kept while only that moves (a camera
  // shake, a short pan) and slid by whole pixels; its margin covers the slide. The rest of the
  // mapping, the background and the target's size are compared as they are.
  const engine::Camera* camera = engine::Camera::main();
  Vec2 origin = box_.ToPixels({0, 0});
  std::uint64_t mapping = kHashSeed;
  if (camera) {
    const Vec2 o = camera->WorldToScreen({0, 0, 0}), x = camera->WorldToScreen({1, 0, 0}),
               y = camera->WorldToScreen({0, 1, 0});
    origin = box_.ToPixels(o);
    Mix(mapping, Quantized(x - o)), Mix(mapping, Quantized(y - o));
    Mix(mapping, camera->background);
  }
  Mix(mapping, box_.width), Mix(mapping, box_.height);
  Mix(signature, mapping);
  WorldCache& c = world_;
  // On a GPU, a world that changes frame after frame (a camera move, a chest opening) is drawn
  // straight to the target: its picture would be filled and laid down again each frame for
  // nothing. (SDL's software renderer draws into its own pictures faster than onto the screen.)
  c.changing = c.last_signature != signature ? c.changing + 1 : 0;
  c.last_signature = signature;
  if (c.changing >= 2) return DrawWorldAroundLead(scene, origin, mapping);
  lead_changing_ = 0;
  const int margin = Margin();
  const int w = full_[2] + 2 * margin, h = full_[3] + 2 * margin;
  Vec2 slide = origin - c.origin;
  const bool reuse = c.settling.MaySlide(origin, slide) && c.valid && c.signature == signature &&
                     c.picture.w == w && c.picture.h == h && c.margin == margin &&
                     std::fabs(slide.x) < margin - 1 && std::fabs(slide.y) < margin - 1;
  if (!reuse) {
    if (!RedrawWorld(scene, c, margin, Pass::All)) return false;
    c.signature = signature;
    c.origin = origin;
    c.margin = margin;
    slide = {0, 0};
  }
  const SDL_Rect src{0, 0, w, h};
  const SDL_Rect dst{full_[0] - margin + static_cast<int>(std::lround(slide.x)),
                     full_[1] - margin + static_cast<int>(std::lround(slide.y)), w, h};
  batch_.CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(w),
                   static_cast<float>(h));
  screen::RenderCopy(renderer_, c.picture.texture, &src, &dst);
  drawn_ = true;
  return true;
}

bool SceneDrawer::RedrawWorld(const engine::Scene& scene, WorldCache& c, int margin, Pass pass) {
  const int w = full_[2] + 2 * margin, h = full_[3] + 2 * margin;
  c.valid = false;
  if (c.picture.w != w || c.picture.h != h) Release(c.picture);
  if (!Ensure(c.picture, w, h)) return false;
  if (screen::SetRenderTarget(renderer_, c.picture.texture) != 0) return false;
  target_ = c.picture.texture;
  const engine::Camera* camera = engine::Camera::main();
  const Color bg = camera ? camera->background : kDefaultBackground;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  offset_ = {static_cast<float>(full_[0] - margin), static_cast<float>(full_[1] - margin)};
  // The whole picture is drawn, margin included.
  SetArea(full_[0] - margin, full_[1] - margin, w, h);
  ViewClip();
  pass_ = pass;
  for (const auto& o : scene.objects()) {
    if (!o->parent()) DrawTree(*o, Space::World, 1);
  }
  pass_ = Pass::All;
  batch_.Flush();
  offset_ = {0, 0};
  SetArea(full_[0], full_[1], full_[2], full_[3]);
  target_ = nullptr;
  SDL_SetRenderTarget(renderer_, nullptr);
  ViewClip();
  SDL_SetTextureBlendMode(c.picture.texture, SDL_BLENDMODE_NONE);
  c.valid = true;
  return true;
}

bool SceneDrawer::WalkLead(const GameObject& o, bool& cut, std::uint64_t& signature) {
  // Canvases are drawn on their own.
  if (HasCanvas(o)) return true;
  std::uint64_t own = kHashSeed;
  bool atomic = false, backdrop = false;
  if (o.activeSelf()) {
    for (const auto& c : o.components()) {
      if (engine::As<engine::Backdrop>(c.get()) && c->enabled) atomic = backdrop = true;
      if (auto* g = engine::As<engine::CanvasGroup>(c.get()); g && g->enabled && g->alpha < 1)
        atomic = true;
      if (auto* b = engine::As<engine::Button>(c.get()); b && !b->interactable) atomic = true;
    }
  }
  // A whole picture of its own (a backdrop, a group fading as one, a dimmed button) joins the
  // lead only as a whole; anything else by its own look, its children one by one after it.
  MixTree(own, o, nullptr, true, atomic || !o.activeSelf() ? SIZE_MAX : 0);
  Still& st = lead_still_[&o];
  st.frames = st.signature == own && st.seen + 1 == frame_ ? st.frames + 1 : 0;
  st.signature = own;
  st.seen = frame_;
  if (cut || st.frames < kStillFrames) {
    // A backdrop is drawn first or not at all as one picture: it stays in the lead.
    if (backdrop) lead_backdrop_left_ = true;
    cut = true;
    // The parts below keep their count of still frames, to join the lead as soon as they may.
    if (!atomic && o.activeSelf())
      for (const GameObject* child : o.children()) WalkLead(*child, cut, signature);
    return false;
  }
  Mix(signature, own);
  if (atomic || !o.activeSelf() || o.children().empty()) {
    lead_[&o] = Lead::Whole;
    if (o.activeSelf()) lead_drawables_ += Drawables(o, 1);
    return true;
  }
  for (const auto& c : o.components()) {
    if (!c->enabled) continue;
    if (engine::As<engine::Image>(c.get()) || engine::As<engine::Text>(c.get())) ++lead_drawables_;
  }
  bool whole = true;
  for (const GameObject* child : o.children()) whole = WalkLead(*child, cut, signature) && whole;
  lead_[&o] = whole ? Lead::Whole : Lead::Own;
  Mix(signature, whole);
  return whole;
}

bool SceneDrawer::DrawWorldAroundLead(const engine::Scene& scene, Vec2 origin,
                                      std::uint64_t mapping) {
  // The world keeps changing, but often only after a still beginning (a sky and the light on
  // the floor, under a chest that bobs): that beginning, in drawing order, is kept as a picture
  // and the rest drawn over it each frame.
  lead_.clear();
  lead_drawables_ = 0;
  lead_backdrop_left_ = false;
  bool cut = false;
  std::uint64_t signature = kHashSeed;
  for (const auto& o : scene.objects()) {
    if (!o->parent()) WalkLead(*o, cut, signature);
  }
  Mix(signature, mapping), Mix(signature, Quantized(origin));
  WorldCache& c = lead_picture_;
  // A lead that changes too is not worth a picture.
  lead_changing_ = c.last_signature != signature ? lead_changing_ + 1 : 0;
  c.last_signature = signature;
  if (lead_drawables_ == 0 || lead_backdrop_left_ || lead_changing_ >= 2) return false;
  if (!(c.valid && c.signature == signature && c.picture.w == full_[2] &&
        c.picture.h == full_[3])) {
    if (!RedrawWorld(scene, c, 0, Pass::Lead)) return false;
    c.signature = signature;
    c.origin = origin;
  }
  const SDL_Rect dst{full_[0], full_[1], full_[2], full_[3]};
  batch_.CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
                   static_cast<float>(dst.h));
  screen::RenderCopy(renderer_, c.picture.texture, nullptr, &dst);
  drawn_ = true;
  pass_ = Pass::Rest;
  for (const auto& o : scene.objects()) {
    if (!o->parent()) DrawTree(*o, Space::World, 1);
  }
  pass_ = Pass::All;
  return true;
}

void SceneDrawer::DrawTreeInPass(const GameObject& object, float alpha) {
  // The world drawn around its still lead: the lead into its picture, then the rest.
  const auto found = lead_.find(&object);
  const Lead part = found == lead_.end() ? Lead::None : found->second;
  if (part == Lead::Own) {
    if (pass_ == Pass::Lead) DrawObject(object, Space::World, alpha);
    for (const GameObject* child : object.children()) DrawTree(*child, Space::World, alpha);
    return;
  }
  if ((part == Lead::Whole) != (pass_ == Pass::Lead)) return;
  const Pass pass = pass_;
  pass_ = Pass::All;  // the subtree is drawn as it always is
  DrawTree(object, Space::World, alpha);
  pass_ = pass;
}

}  // namespace backend
