// What the pictures ask of a tree: a signature of how it looks (a picture holds while that stays
// the same), what it draws and where on the target, and which of its parts have kept still.

#include <algorithm>
#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/backend/render/text_cache.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace backend {

using drawer::Find;
using drawer::GroupAlpha;
using drawer::kHashSeed;
using drawer::kStillFrames;
using drawer::Mix;
using engine::GameObject;
using engine::Vec2;

// Folds what decides the look of `o` and of the tree under it into `h`, parents before children.
// With `root` given, that object's own placement is left out, so moving it as a whole leaves the
// hash alone; with a null `root` it counts too. A field that changes the picture but is not mixed
// here would let an old picture stay up, so a new one needs its line.
void SceneDrawer::MixTree(std::uint64_t& h, const GameObject& o, const GameObject* root, bool world,
                          std::size_t children, bool root_alpha) const {
  Mix(h, o.activeSelf());
  // An inactive object adds its flag alone: changes inside a hidden tree leave the hash as it was,
  // while showing the tree changes it.
  if (!o.activeSelf()) return;
  const engine::Transform& t = o.transform;
  // A bare camera's placement shows in the world's mapping, which is compared on its own.
  const bool bare_camera = world && o.children().empty() && Find<engine::Camera>(o);
  if (&o != root && !bare_camera) {  // the root's own placement is compared as a mapping
    Mix(h, t.localPosition.x), Mix(h, t.localPosition.y), Mix(h, t.localRotation);
    Mix(h, t.localScale.x), Mix(h, t.localScale.y);
  }
  Mix(h, t.size.x), Mix(h, t.size.y);
  for (const auto& c : o.components()) {
    // The world's picture holds no canvas: those are drawn on their own.
    if (world && engine::As<engine::Canvas>(c.get())) return;
    Mix(h, c->enabled);
    if (auto* i = engine::As<engine::Image>(c.get())) {
      Mix(h, i->shape), Mix(h, i->color), Mix(h, i->gradientTop), Mix(h, i->fillMethod);
      Mix(h, i->fillAmount), Mix(h, i->cornerRadius), Mix(h, i->ringThickness);
      Mix(h, i->glowSteps);
      Mix(h, std::find(dimmed_.begin(), dimmed_.end(), i) != dimmed_.end());
    } else if (auto* x = engine::As<engine::Text>(c.get())) {
      drawer::MixText(h, x->text);
      Mix(h, x->color), Mix(h, x->fontSize), Mix(h, x->align), Mix(h, x->fitWidth);
    } else if (auto* g = engine::As<engine::CanvasGroup>(c.get())) {
      // With `root_alpha` false the root's own fade is left out, so the signature holds while only
      // that alpha changes. Groups further down still count.
      if (root_alpha || &o != root) Mix(h, g->alpha);
    } else if (auto* b = engine::As<engine::Button>(c.get())) {
      Mix(h, b->interactable);
    }
  }
  const auto& kids = o.children();
  // `children` limits this object's own list only and is not handed on to the calls below.
  for (std::size_t k = 0; k < kids.size() && k < children; ++k) MixTree(h, *kids[k], root, world);
}

std::uint64_t SceneDrawer::Signature(const GameObject& root, std::size_t children) const {
  std::uint64_t h = kHashSeed;
  MixTree(h, root, &root, false, children);
  // Keeps signatures for different limits apart: asked for 2 or for 3 children, an object that has
  // just 2 is walked the same way both times.
  Mix(h, children);
  return h;
}

std::uint64_t SceneDrawer::FrameSignature(const engine::Scene* scene,
                                          const engine::Scene* overlay) const {
  std::uint64_t h = kHashSeed;
  int w = 0, height = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &height);
  // Text becoming ready has to count as a change, or a frame drawn before that would be kept.
  Mix(h, w), Mix(h, height), Mix(h, text_->ready());
  const engine::Camera* camera = engine::Camera::main();
  Mix(h, camera != nullptr);
  if (camera) {
    const engine::Vec3 at = camera->transform().position();
    Mix(h, at.x), Mix(h, at.y), Mix(h, camera->pixelsPerUnit), Mix(h, camera->zoom);
    Mix(h, camera->background);
  }
  for (const engine::Scene* s : {scene, overlay}) {
    Mix(h, s != nullptr);
    if (!s) continue;
    for (const auto& o : s->objects()) {
      // Children are reached through their parent in MixTree.
      if (o->parent()) continue;
      // The address counts as well, so another object with the same look in the same place still
      // makes a new frame.
      Mix(h, o.get());
      MixTree(h, *o, nullptr, false);  // no root: its own placement counts too
    }
  }
  return h;
}

// Returns how many children, from the first on, have kept still for kStillFrames frames running.
// With children A, B and C where only B moves, the result is 1, while C's count goes on. To be
// called once a frame for a parent: a second call in the same frame sets the counts back to 0.
std::size_t SceneDrawer::StillLead(const GameObject& parent) {
  // Every child is looked at, so that the ones after the first that moves can join once it
  // rests.
  std::size_t lead = parent.children().size();
  std::size_t k = 0;
  for (const GameObject* child : parent.children()) {
    // The child is handed to MixTree as its own root, which skips its placement; it is mixed here
    // by hand because a child that moves is not still.
    std::uint64_t signature = kHashSeed;
    const engine::Transform& t = child->transform;
    Mix(signature, t.localPosition.x), Mix(signature, t.localPosition.y);
    Mix(signature, t.localRotation);
    Mix(signature, t.localScale.x), Mix(signature, t.localScale.y);
    MixTree(signature, *child, child, false);
    Still& st = still_[child];
    st.frames = st.signature == signature && st.seen + 1 == frame_ ? st.frames + 1 : 0;
    st.signature = signature;
    st.seen = frame_;
    if (st.frames < kStillFrames && lead > k) lead = k;
    ++k;
  }
  return lead;
}

// The limit is checked between children only, so the result can pass `enough`: an image and a text
// on one object give 2 even when 1 was enough. Compare with >=, not ==.
int SceneDrawer::Drawables(const GameObject& object, int enough) const {
  if (!object.activeSelf()) return 0;
  int n = 0;
  for (const auto& c : object.components()) {
    if (!c->enabled) continue;
    if (engine::As<engine::Image>(c.get())) ++n;
    if (auto* t = engine::As<engine::Text>(c.get()); t && !t->text.empty()) ++n;
  }
  for (const GameObject* child : object.children()) {
    if (n >= enough) break;
    n += Drawables(*child, enough - n);
  }
  return n;
}

// Joins the boxes of what the tree draws into `box` as left, top, right, bottom. On false `box` is
// left unwritten, so test the result before reading it.
bool SceneDrawer::Bounds(const GameObject& object, Space space, float box[4]) {
  if (!object.activeSelf() || GroupAlpha(object) <= 0) return false;
  bool any = false;
  auto add = [&](float x0, float y0, float x1, float y1) {
    box[0] = any ? std::min(box[0], x0) : x0;
    box[1] = any ? std::min(box[1], y0) : y0;
    box[2] = any ? std::max(box[2], x1) : x1;
    box[3] = any ? std::max(box[3], y1) : y1;
    any = true;
  };
  for (const auto& c : object.components()) {
    if (!c->enabled) continue;
    const Vec2 size = object.transform.size;
    if (auto* image = engine::As<engine::Image>(c.get())) {
      if (image->color.a <= 0 && image->gradientTop.a <= 0) continue;  // draws nothing
      const Affine a = ToPixels(object, space);
      if (space == Space::Canvas && Veil(*image, size, a)) {
        add(static_cast<float>(full_[0]) - offset_.x, static_cast<float>(full_[1]) - offset_.y,
            static_cast<float>(full_[0] + full_[2]) - offset_.x,
            static_cast<float>(full_[1] + full_[3]) - offset_.y);
        continue;
      }
      const Vec2 h{size.x * 0.5f, size.y * 0.5f};
      const Vec2 p[4] = {a.Apply({-h.x, -h.y}), a.Apply({h.x, -h.y}), a.Apply({h.x, h.y}),
                         a.Apply({-h.x, h.y})};
      // All four corners are needed because the image may be turned: a 10 x 10 square at 45
      // degrees spans about 14.1 each way.
      for (Vec2 q : p) add(q.x, q.y, q.x, q.y);
    } else if (auto* t = engine::As<engine::Text>(c.get());
               t && !t->text.empty() && text_->ready()) {
      const Affine a = ToPixels(object, space);
      // The axis lengths give the scale without the rotation: a font size of 20 with `sy` at 1.5
      // is placed at 30 pixels.
      const float sx = a.ex.Length(), sy = a.ey.Length();
      const float w = size.x * sx, h = size.y * sy;
      const int px = static_cast<int>(std::lround(t->fontSize * sy));
      if (px < 2) continue;
      const PixelRect r =
          text_->Place(t->text, px, t->align, a.origin.x - w * 0.5f, a.origin.y - h * 0.5f, w, h,
                       nullptr, t->fitWidth, TextRenderSize(*t, px));
      if (r.w > 0)
        add(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.w),
            static_cast<float>(r.y + r.h));
    }
  }
  for (const GameObject* child : object.children()) {
    float b[4];
    if (Bounds(*child, space, b)) add(b[0], b[1], b[2], b[3]);
  }
  return any;
}

}  // namespace backend
