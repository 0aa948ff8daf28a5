// Labels' text: the size a label is rendered at while its size keeps changing, and labels laid
// out ahead of their first drawing, at once or a few at a time.

#include <cmath>

#include "platform/backend/render/drawer_shared.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/backend/render/text_cache.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace backend {

std::size_t SceneDrawer::texts_made() const {
  return text_->made();
}

bool SceneDrawer::ToPrepare(const engine::Text& label, PendingText& out) const {
  if (label.text.empty() || !text_->ready()) return false;
  const engine::GameObject& object = *label.gameObject();
  // Only canvas labels: a world label follows a camera that is not yet the one drawn.
  bool on_canvas = false;
  for (const engine::GameObject* o = &object; o && !on_canvas; o = o->parent())
    on_canvas = drawer::HasCanvas(*o);
  if (!on_canvas) return false;
  // As DrawObject sizes it; where it lands does not matter to the cache.
  const Affine a = ToPixels(object, Space::Canvas);
  const float sx = a.ex.Length(), sy = a.ey.Length();
  const engine::Vec2 size = object.transform.size;
  const int px = static_cast<int>(std::lround(label.fontSize * sy));
  if (px < 2) return false;
  out.text.assign(label.text);
  out.px = px;
  out.align = label.align;
  out.w = size.x * sx;
  out.h = size.y * sy;
  out.fit = label.fitWidth;
  return true;
}

void SceneDrawer::Prepare(const engine::Text& label) {
  PendingText p;
  if (ToPrepare(label, p)) text_->Place(p.text, p.px, p.align, 0, 0, p.w, p.h, nullptr, p.fit);
}

void SceneDrawer::PrepareLater(const engine::Text& label) {
  PendingText p;
  if (ToPrepare(label, p)) pending_texts_.push_back(std::move(p));
}

bool SceneDrawer::PrepareNext() {
  if (pending_texts_.empty()) return false;
  const PendingText& p = pending_texts_.front();
  text_->Place(p.text, p.px, p.align, 0, 0, p.w, p.h, nullptr, p.fit);
  pending_texts_.pop_front();
  return true;
}

int SceneDrawer::TextRenderSize(const engine::Text& label, int px) {
  // A quarter of a second at one size is rest: the slow end of an eased move is not.
  constexpr int kRestFrames = 15;
  auto [it, fresh] = label_sizes_.try_emplace(&label);
  LabelSize& s = it->second;
  if (fresh) {
    s = {px, kRestFrames, frame_};  // a label appears at rest
  } else if (s.seen != frame_) {
    // Once a frame, so that its bounds and its drawing in one frame agree.
    s.steady = s.px == px ? s.steady + 1 : 0;
    s.px = px;
    s.seen = frame_;
  } else if (s.px != px) {
    return TextCache::StepSize(px);  // met again this frame at another size
  }
  // Labels no longer drawn are forgotten now and then.
  if (frame_ % 64 == 0 && label_sizes_pruned_ != frame_) {
    label_sizes_pruned_ = frame_;
    for (auto i = label_sizes_.begin(); i != label_sizes_.end();) {
      if (frame_ - i->second.seen > 64)
        i = label_sizes_.erase(i);
      else
        ++i;
    }
  }
  return s.steady >= kRestFrames ? 0 : TextCache::StepSize(px);
}

}  // namespace backend
