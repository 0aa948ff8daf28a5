#include "platform/backend/render/scene_drawer.h"

#include <SDL.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string_view>

#include "platform/backend/render/sprite_cache.h"
#include "platform/backend/render/text_cache.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace backend {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

constexpr Color kDefaultBackground{0.08f, 0.07f, 0.12f, 1};

Uint8 Byte(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

template <class T>
const T* Find(const GameObject& object) {
  for (const auto& c : object.components())
    if (auto* t = dynamic_cast<const T*>(c.get())) return t;
  return nullptr;
}

bool HasCanvas(const GameObject& object) {
  return Find<engine::Canvas>(object) != nullptr;
}

bool UnderCanvas(const GameObject& object) {
  for (const GameObject* p = object.parent(); p; p = p->parent())
    if (HasCanvas(*p)) return true;
  return false;
}

float GroupAlpha(const GameObject& object) {
  float a = 1;
  for (const auto& c : object.components()) {
    if (auto* g = dynamic_cast<const engine::CanvasGroup*>(c.get()); g && g->enabled) {
      a *= std::clamp(g->alpha, 0.0f, 1.0f);
    }
  }
  return a;
}

// The area of triangle abc inside the rectangle [0, w] x [0, h].
double ClippedArea(Vec2 a, Vec2 b, Vec2 c, float w, float h) {
  Vec2 poly[10] = {a, b, c};
  Vec2 next[10];
  int n = 3;
  // Keep the side where k * (p.x or p.y) <= limit, edge by edge.
  auto clip = [&](bool use_x, float k, float limit) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      Vec2 p = poly[i], q = poly[(i + 1) % n];
      float dp = k * (use_x ? p.x : p.y) - limit, dq = k * (use_x ? q.x : q.y) - limit;
      if (dp <= 0) next[m++] = p;
      if ((dp <= 0) != (dq <= 0)) next[m++] = p + (q - p) * (dp / (dp - dq));
    }
    n = m;
    std::copy(next, next + m, poly);
  };
  clip(true, -1, 0);
  if (n >= 3) clip(true, 1, w);
  if (n >= 3) clip(false, -1, 0);
  if (n >= 3) clip(false, 1, h);
  if (n < 3) return 0;
  double area = 0;
  for (int i = 0; i < n; ++i) {
    Vec2 p = poly[i], q = poly[(i + 1) % n];
    area += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return std::fabs(area) * 0.5;
}

// Frames an object must look the same before it is drawn from a picture.
constexpr int kStillFrames = 3;

// The glows kept as textures; a frame uses a handful.
constexpr std::size_t kGlowCapacity = 48;

template <class T>
void Mix(std::uint64_t& h, const T& value) {
  unsigned char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
}
// A direction or offset in pixels, to 1/256 of a pixel: equal mappings hash alike however the
// arithmetic that produced them rounded.
struct QuantizedVec {
  long x, y;
};
QuantizedVec Quantized(Vec2 v) {
  return {std::lround(v.x * 256.0f), std::lround(v.y * 256.0f)};
}
void Mix(std::uint64_t& h, Color c) {
  Mix(h, c.r), Mix(h, c.g), Mix(h, c.b), Mix(h, c.a);
}

// The opacity of a glow at `r` (0 centre, 1 edge): `steps` lights of `alpha / steps` each, the
// i-th reaching out to 1 - 0.8 i / steps, smoothed into a ramp that keeps their sum of light.
float GlowAlpha(float r, int steps, float alpha) {
  if (r >= 1) return 0;
  const float n = static_cast<float>(steps);
  const float lights = std::min(n, n * (1 - r) / 0.8f + 0.5f);
  float a = 1 - std::pow(1 - alpha / n, lights);
  // The last one-fiftieth of the radius fades out: the edge is soft at any size.
  if (r > 0.98f) a *= (1 - r) / 0.02f;
  return a;
}

}  // namespace

Letterbox Letterbox::Fit(int width, int height) {
  Letterbox b;
  b.width = std::max(width, 1);
  b.height = std::max(height, 1);
  b.scale = std::min(b.width / engine::kReferenceWidth, b.height / engine::kReferenceHeight);
  return b;
}

SceneDrawer::SceneDrawer(SDL_Renderer* renderer)
    : renderer_(renderer), text_(std::make_unique<TextCache>(renderer)) {
  int w = 0, h = 0;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
  box_ = Letterbox::Fit(w, h);
  batch_.reserve(8192);
  sdl_vertices_.reserve(8192);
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

std::size_t SceneDrawer::texts_made() const {
  return text_->made();
}

void SceneDrawer::DropTextures() {
  text_->Clear();
  sprites_->Clear();
  for (Glow& g : glows_) SDL_DestroyTexture(g.texture);
  glows_.clear();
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

void SceneDrawer::Release(Picture& picture) {
  if (picture.texture) SDL_DestroyTexture(picture.texture);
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

template <class Paint>
void SceneDrawer::DrawIntoPicture(SDL_Texture* texture, const SDL_Color& clear, Vec2 corner,
                                  Paint&& paint) {
  SDL_SetRenderTarget(renderer_, texture);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  offscreen_ = true;
  const Vec2 saved = offset_;
  offset_ = corner;
  ViewClip();  // the target's own clip is whatever it was last given
  paint();
  Flush();
  offset_ = saved;
  offscreen_ = false;
}

void SceneDrawer::ViewClip() {
  const SDL_Rect view = ViewInTarget();
  SDL_RenderSetClipRect(renderer_, &view);
}

void SceneDrawer::Draw(const engine::Scene* scene) {
  if (!renderer_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  box_ = Letterbox::Fit(w, h);
  stats_ = {};
  offset_ = {0, 0};
  drawn_ = false;
  if (++frame_ % 64 == 0) ForgetStill();
  sprites_->NextFrame();

  const engine::Camera* camera = engine::Camera::main();
  const Color bg = camera ? camera->background : kDefaultBackground;
  const Vec2 top_left = box_.ToPixels({-engine::kReferenceWidth / 2, engine::kReferenceHeight / 2});
  const Vec2 bottom_right =
      box_.ToPixels({engine::kReferenceWidth / 2, -engine::kReferenceHeight / 2});
  SDL_Rect view{static_cast<int>(std::floor(top_left.x)), static_cast<int>(std::floor(top_left.y)),
                0, 0};
  view.w = static_cast<int>(std::ceil(bottom_right.x)) - view.x;
  view.h = static_cast<int>(std::ceil(bottom_right.y)) - view.y;
  view_[0] = view.x, view_[1] = view.y, view_[2] = view.w, view_[3] = view.h;
  // The world and the backdrops reach the target's edges, whatever its shape; the rest (play,
  // and what a tap can reach) stays in the reference area.
  full_[0] = 0, full_[1] = 0, full_[2] = box_.width, full_[3] = box_.height;
  SetArea(0, 0, box_.width, box_.height);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  if (scene) {
    dimmed_.clear();
    for (const engine::Component* c : scene->components()) {
      if (auto* b = dynamic_cast<const engine::Button*>(c);
          b && !b->interactable && b->targetGraphic)
        dimmed_.push_back(b->targetGraphic);
    }
  }
  // The world's picture covers the whole target; without one the background does.
  if (!scene || !DrawWorldPicture(*scene)) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
    SDL_RenderClear(renderer_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (scene) {
      for (const auto& o : scene->objects()) {
        if (!o->parent()) DrawTree(*o, Space::World, 1);
      }
    }
  }
  SetArea(view.x, view.y, view.w, view.h);
  ViewClip();

  if (scene) {
    const auto& objects = scene->objects();
    // Canvases in creation order; a canvas inside another is drawn with its outer tree.
    for (const auto& o : objects) {
      if (!HasCanvas(*o) || !o->activeInHierarchy() || UnderCanvas(*o)) continue;
      float alpha = 1;
      for (const GameObject* p = o->parent(); p; p = p->parent()) alpha *= GroupAlpha(*p);
      DrawTree(*o, Space::Canvas, alpha);
    }
  }
  Flush();
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneDrawer::DrawOverlay(const engine::Scene& overlay) {
  if (!renderer_) return;
  const Vec2 top_left = box_.ToPixels({-engine::kReferenceWidth / 2, engine::kReferenceHeight / 2});
  const Vec2 bottom_right =
      box_.ToPixels({engine::kReferenceWidth / 2, -engine::kReferenceHeight / 2});
  SDL_Rect view{static_cast<int>(std::floor(top_left.x)), static_cast<int>(std::floor(top_left.y)),
                0, 0};
  view.w = static_cast<int>(std::ceil(bottom_right.x)) - view.x;
  view.h = static_cast<int>(std::ceil(bottom_right.y)) - view.y;
  SDL_RenderSetClipRect(renderer_, &view);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  dimmed_.clear();
  for (const engine::Component* c : overlay.components()) {
    if (auto* b = dynamic_cast<const engine::Button*>(c); b && !b->interactable && b->targetGraphic)
      dimmed_.push_back(b->targetGraphic);
  }
  // The screens in creation order, then the passing notes over them all: a note made before a
  // screen was first opened must not end up under it.
  for (const bool notes : {false, true}) {
    for (const auto& o : overlay.objects()) {
      if (!HasCanvas(*o) || !o->activeInHierarchy() || UnderCanvas(*o)) continue;
      if (Find<engine::Canvas>(*o)->passive != notes) continue;
      float alpha = 1;
      for (const GameObject* p = o->parent(); p; p = p->parent()) alpha *= GroupAlpha(*p);
      DrawTree(*o, Space::Canvas, alpha);
    }
  }
  Flush();
  SDL_RenderSetClipRect(renderer_, nullptr);
}

void SceneDrawer::DrawTree(const GameObject& object, Space space, float alpha) {
  if (!object.activeSelf()) return;
  if (space == Space::World && pass_ != Pass::All) {
    // The world drawn around its still lead: the lead into its picture, then the rest.
    const auto found = lead_.find(&object);
    const Lead part = found == lead_.end() ? Lead::None : found->second;
    if (part == Lead::Own) {
      if (pass_ == Pass::Lead) DrawObject(object, space, alpha);
      for (const GameObject* child : object.children()) DrawTree(*child, space, alpha);
      return;
    }
    if ((part == Lead::Whole) != (pass_ == Pass::Lead)) return;
    const Pass pass = pass_;
    pass_ = Pass::All;  // the subtree is drawn as it always is
    DrawTree(object, space, alpha);
    pass_ = pass;
    return;
  }
  float group = 1;
  bool backdrop = false;
  for (const auto& c : object.components()) {
    const engine::Component* comp = c.get();
    // Canvas trees are drawn after the world, in screen space.
    if (space == Space::World && dynamic_cast<const engine::Canvas*>(comp)) return;
    if (auto* g = dynamic_cast<const engine::CanvasGroup*>(comp); g && g->enabled) {
      group *= std::clamp(g->alpha, 0.0f, 1.0f);
    }
    // A button that cannot be pressed now is drawn faded as a whole, label and all: as one
    // picture, like a group's fade.
    if (auto* b = dynamic_cast<const engine::Button*>(comp); b && !b->interactable) group *= 0.55f;
    if (dynamic_cast<const engine::Backdrop*>(comp) && comp->enabled) backdrop = true;
  }
  if (alpha * group <= 0) return;
  // A group fading as a whole: drawn once as a picture, then laid down at its opacity, so that
  // its parts cover each other as they do when it is opaque.
  if (group < 1 && !offscreen_ && Drawables(object, 2) >= 2) {
    DrawGroup(object, space, alpha * group);
    return;
  }
  alpha *= group;
  if (backdrop && !drawn_ && !offscreen_ && alpha >= 1) {
    // A backdrop reaches the target's edges, on a canvas too.
    const int saved[4] = {area_[0], area_[1], area_[2], area_[3]};
    SetArea(full_[0], full_[1], full_[2], full_[3]);
    ViewClip();
    const bool drawn = DrawBackdrop(object, space, alpha);
    SetArea(saved[0], saved[1], saved[2], saved[3]);
    ViewClip();
    if (drawn) return;
  }
  DrawObject(object, space, alpha);
  DrawChildren(object, space, alpha);
}

bool SceneDrawer::Cacheable(const GameObject& object) const {
  if (!object.activeSelf()) return true;
  for (const auto& c : object.components()) {
    if (dynamic_cast<const engine::Backdrop*>(c.get()) && c->enabled) return false;
    // A group fading as a whole is drawn as its own picture, which a run cannot hold; so is a
    // button that cannot be pressed.
    if (auto* g = dynamic_cast<const engine::CanvasGroup*>(c.get());
        g && g->enabled && g->alpha > 0 && g->alpha < 1)
      return false;
    if (auto* b = dynamic_cast<const engine::Button*>(c.get()); b && !b->interactable) return false;
    // A veil reaches past the view, where a run's picture does not.
    if (auto* i = dynamic_cast<const engine::Image*>(c.get());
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
  if ((space == Space::World && target_) || offscreen_ || children.size() < 1) {
    for (const GameObject* child : children) DrawTree(*child, space, alpha);
    return;
  }
  const Vec2 anchor = ToPixels(parent, space).origin;
  // How the parent's space maps to pixels, but for where it stands: the turns and scales above
  // it, taken as they are (no arithmetic that a move could round differently).
  std::uint64_t frame = 1469598103934665603ull;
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
      Still& st = still_[child];
      st.frames = st.signature == s.signature && st.seen + 1 == frame_ ? st.frames + 1 : 0;
      st.signature = s.signature;
      st.seen = frame_;
      s.still = st.frames >= kStillFrames && Drawables(*child, 1) > 0 && Cacheable(*child) &&
                Bounds(*child, space, s.box);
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
  std::uint64_t signature = 1469598103934665603ull;
  float box[4] = {siblings_[first].box[0], siblings_[first].box[1], siblings_[first].box[2],
                  siblings_[first].box[3]};
  for (std::size_t k = first; k < last; ++k) {
    Mix(signature, siblings_[k].signature);
    const float* b = siblings_[k].box;
    box[0] = std::min(box[0], b[0]), box[1] = std::min(box[1], b[1]);
    box[2] = std::max(box[2], b[2]), box[3] = std::max(box[3], b[3]);
  }
  Mix(signature, last - first);
  RunPicture& pic = runs_[siblings_[first].object];
  // A run whose look changes frame after frame (its parent turning or scaling, the camera
  // zooming) is drawn straight: a picture made again every frame costs more than the drawing.
  pic.changing = pic.last_signature != signature ? pic.changing + 1 : 0;
  pic.last_signature = signature;
  if (pic.changing >= 2) {
    pic.used = frame_;
    for (std::size_t k = first; k < last; ++k) DrawTree(*siblings_[k].object, space, alpha);
    return;
  }
  const int margin = Margin();
  Vec2 slide = anchor - pic.anchor;
  const bool reuse = pic.settling.MaySlide(anchor, slide) && pic.texture &&
                     pic.signature == signature && std::fabs(slide.x) < margin - 1 &&
                     std::fabs(slide.y) < margin - 1;
  if (!reuse) {
    const int area[4] = {area_[0], area_[1], area_[2], area_[3]};
    // The view (the whole target for the world) and a margin for slides; the feather reaches a
    // pixel out.
    const int* v = space == Space::World ? full_ : view_;
    const int x0 = std::max(v[0] - margin, static_cast<int>(std::floor(box[0])) - 2);
    const int y0 = std::max(v[1] - margin, static_cast<int>(std::floor(box[1])) - 2);
    const int x1 = std::min(v[0] + v[2] + margin, static_cast<int>(std::ceil(box[2])) + 2);
    const int y1 = std::min(v[1] + v[3] + margin, static_cast<int>(std::ceil(box[3])) + 2);
    const int w = x1 - x0, h = y1 - y0;
    const Vec2 corner = offset_ + Vec2{static_cast<float>(x0), static_cast<float>(y0)};
    auto draw_run = [&] {
      SetArea(x0, y0, w, h);
      ViewClip();
      for (std::size_t k = first; k < last; ++k) DrawTree(*siblings_[k].object, space, alpha);
    };
    bool made = false;
    if (w > 0 && h > 0 && premultiplied_ok_) {
      if (pic.texture && (pic.w != w || pic.h != h || !pic.target)) {
        SDL_DestroyTexture(pic.texture);
        pic.texture = nullptr;
      }
      if (!pic.texture) {
        pic.texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
        if (pic.texture) SDL_SetTextureScaleMode(pic.texture, SDL_ScaleModeNearest);
        pic.target = true;
      }
      Flush();
      if (pic.texture && SDL_SetRenderTarget(renderer_, pic.texture) == 0) {
        // Drawn over clear, the picture holds premultiplied colour and its coverage.
        DrawIntoPicture(pic.texture, {0, 0, 0, 0}, corner, draw_run);
        SetArea(area[0], area[1], area[2], area[3]);
        SDL_SetRenderTarget(renderer_, target_);
        ViewClip();
        made =
            SDL_SetTextureBlendMode(pic.texture, static_cast<SDL_BlendMode>(premultiplied_)) == 0;
      }
    } else if (w > 0 && h > 0 && Ensure(run_target_, w, h)) {
      Flush();
      // Drawn twice, over black and over white, as it would be drawn over the screen: the two
      // give each pixel's coverage and its colour, which a copy then lays down in one pass.
      // (What a renderer does with a target's own alpha varies; this asks only what the
      // screen gets.)
      const std::size_t n = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
      pixels_.resize(2 * n);
      auto render = [&](Uint8 clear, std::uint32_t* out) {
        DrawIntoPicture(run_target_.texture, {clear, clear, clear, 255}, corner, draw_run);
        const SDL_Rect all{0, 0, w, h};
        const bool read =
            SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, out, w * 4) == 0;
        SetArea(area[0], area[1], area[2], area[3]);
        return read;
      };
      made = render(0, pixels_.data()) && render(255, pixels_.data() + n);
      SDL_SetRenderTarget(renderer_, target_);
      ViewClip();
      if (made) {
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint32_t black = pixels_[i], white = pixels_[n + i];
          auto channel = [](std::uint32_t p, int shift) { return (p >> shift) & 255u; };
          // Over white a pixel is lighter by what shows through: 255 (1 - coverage).
          std::uint32_t through = 0;
          for (int shift : {0, 8, 16})
            through +=
                channel(white, shift) - std::min(channel(white, shift), channel(black, shift));
          const std::uint32_t a = 255 - std::min(255u, (through + 1) / 3);
          std::uint32_t out = 0;
          if (a > 0) {
            out = a << 24;
            for (int shift : {0, 8, 16})
              out |= std::min(255u, (channel(black, shift) * 255 + a / 2) / a) << shift;
          }
          pixels_[i] = out;
        }
        if (pic.texture && (pic.w != w || pic.h != h || pic.target)) {
          SDL_DestroyTexture(pic.texture);
          pic.texture = nullptr;
        }
        if (!pic.texture) {
          pic.target = false;
          pic.texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STATIC, w, h);
          if (pic.texture) {
            SDL_SetTextureBlendMode(pic.texture, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(pic.texture, SDL_ScaleModeNearest);
          }
        }
        made = pic.texture && SDL_UpdateTexture(pic.texture, nullptr, pixels_.data(), w * 4) == 0;
      }
    }
    if (!made) {
      pic.signature = 0;
      for (std::size_t k = first; k < last; ++k) DrawTree(*siblings_[k].object, space, alpha);
      return;
    }
    pic.w = w, pic.h = h, pic.x = x0, pic.y = y0;
    pic.anchor = anchor;
    pic.signature = signature;
    slide = {0, 0};
  }
  pic.used = frame_;
  const SDL_Rect dst{pic.x + static_cast<int>(std::lround(slide.x)) - static_cast<int>(offset_.x),
                     pic.y + static_cast<int>(std::lround(slide.y)) - static_cast<int>(offset_.y),
                     pic.w, pic.h};
  Flush();
  CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
            static_cast<float>(dst.h));
  SDL_RenderCopy(renderer_, pic.texture, nullptr, &dst);
  drawn_ = true;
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

bool SceneDrawer::ToPrepare(const engine::Text& label, PendingText& out) const {
  if (label.text.empty() || !text_->ready()) return false;
  const GameObject& object = *label.gameObject();
  // Only canvas labels: a world label follows a camera that is not yet the one drawn.
  bool on_canvas = false;
  for (const GameObject* o = &object; o && !on_canvas; o = o->parent())
    on_canvas = o->GetComponent<engine::Canvas>() != nullptr;
  if (!on_canvas) return false;
  // As DrawObject sizes it; where it lands does not matter to the cache.
  const Affine a = ToPixels(object, Space::Canvas);
  const float sx = a.ex.Length(), sy = a.ey.Length();
  const Vec2 size = object.transform.size;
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
    if (auto* image = dynamic_cast<const engine::Image*>(comp)) {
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
        // A veil over the whole screen dims or fades the whole target, past the reference area.
        Flush();
        const SDL_Rect all{full_[0] - static_cast<int>(offset_.x),
                           full_[1] - static_cast<int>(offset_.y), full_[2], full_[3]};
        SDL_RenderSetClipRect(renderer_, &all);
        const float cx = all.x + all.w * 0.5f, wide = static_cast<float>(all.w);
        if (image->gradientTop.a > 0) {
          // A vertical gradient runs over the veil's own height, widened; above and below it
          // its end colours go on (overlapping it a little, so that no seam shows).
          const float h = std::fabs(to_px.ey.y) * object.transform.size.y;
          const float top = to_px.origin.y - h * 0.5f, bottom = to_px.origin.y + h * 0.5f;
          mesher_.Append(*image, {wide, h}, {{cx, to_px.origin.y}, {1, 0}, {0, -1}}, tint, batch_);
          engine::Image end;
          end.color = image->gradientTop;
          if (const float y0 = static_cast<float>(all.y); top > y0)
            mesher_.Append(end, {wide, top + 2 - y0},
                           {{cx, (y0 + top + 2) * 0.5f}, {1, 0}, {0, -1}}, tint, batch_);
          end.color = image->color;
          if (const float y1 = static_cast<float>(all.y + all.h); bottom < y1)
            mesher_.Append(end, {wide, y1 - bottom + 2},
                           {{cx, (bottom - 2 + y1) * 0.5f}, {1, 0}, {0, -1}}, tint, batch_);
        } else {
          mesher_.Append(*image, {wide, static_cast<float>(all.h)},
                         {{cx, all.y + all.h * 0.5f}, {1, 0}, {0, -1}}, tint, batch_);
        }
        Flush();
        ViewClip();
        continue;
      }
      // A shape seen again and again alike (a coin in flight) is copied from its picture.
      SDL_Rect dst;
      if (SDL_Texture* sprite = sprites_->Find(*image, object.transform.size, to_px, tint, &dst)) {
        Flush();
        CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
                  static_cast<float>(dst.h));
        SDL_RenderCopy(renderer_, sprite, nullptr, &dst);
        continue;
      }
      mesher_.Append(*image, object.transform.size, to_px, tint, batch_);
    } else if (auto* text = dynamic_cast<const engine::Text*>(comp)) {
      if (text->text.empty() || !text_->ready()) continue;
      if (!mapped) to_px = ToPixels(object, space), mapped = true;
      // Upright text: the rect's centre and scale follow the transform, the rotation does not.
      const float sx = to_px.ex.Length(), sy = to_px.ey.Length();
      const Vec2 size = object.transform.size;
      const float w = size.x * sx, h = size.y * sy;
      const int px = static_cast<int>(std::lround(text->fontSize * sy));
      if (px < 2) continue;
      drawn_ = true;
      Flush();  // keep the drawing order: everything before this label goes first
      Color color = text->color;
      color.a *= alpha;
      const PixelRect r = text_->Draw(text->text, px, text->align, to_px.origin.x - w * 0.5f,
                                      to_px.origin.y - h * 0.5f, w, h, color, text->fitWidth,
                                      TextRenderSize(*text, px));
      if (r.w > 0) CountQuad(r.x, r.y, r.w, r.h);
    }
  }
}

SDL_Texture* SceneDrawer::GlowTexture(int size, int steps, int alpha) {
  for (std::size_t i = 0; i < glows_.size(); ++i) {
    if (glows_[i].size == size && glows_[i].steps == steps && glows_[i].alpha == alpha) {
      std::rotate(glows_.begin() + static_cast<std::ptrdiff_t>(i),
                  glows_.begin() + static_cast<std::ptrdiff_t>(i) + 1, glows_.end());
      return glows_.back().texture;
    }
  }
  // White, the opacity in the alpha channel; the vertex colour tints it. The falloff is
  // tabled by squared radius, finely enough that neighbouring entries differ by less than a
  // level.
  constexpr int kTable = 4096;
  std::vector<Uint32> ramp(kTable + 1);
  for (int i = 0; i <= kTable; ++i) {
    const float a = GlowAlpha(std::sqrt(static_cast<float>(i) / kTable), steps, alpha / 255.0f);
    ramp[static_cast<std::size_t>(i)] = (static_cast<Uint32>(a * 255.0f + 0.5f) << 24) | 0xffffffu;
  }
  std::vector<Uint32> pixels(static_cast<std::size_t>(size) * size);
  const float half = size * 0.5f;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float dx = (x + 0.5f - half) / half, dy = (y + 0.5f - half) / half;
      const float r2 = dx * dx + dy * dy;
      pixels[static_cast<std::size_t>(y) * size + x] =
          r2 >= 1 ? 0xffffffu : ramp[static_cast<std::size_t>(r2 * kTable + 0.5f)];
    }
  }
  SDL_Texture* texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, size, size);
  if (!texture) return nullptr;
  SDL_UpdateTexture(texture, nullptr, pixels.data(), size * 4);
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  if (glows_.size() >= kGlowCapacity) {
    SDL_DestroyTexture(glows_.front().texture);
    glows_.erase(glows_.begin());
  }
  glows_.push_back({size, steps, alpha, texture});
  return texture;
}

void SceneDrawer::DrawGlow(const engine::Image& image, Vec2 size, const Affine& to_px,
                           float alpha) {
  const Color c = image.color;
  if (!(size.x > 0) || !(size.y > 0) || c.a <= 0 || alpha <= 0) return;
  const float across = std::max(size.x * to_px.ex.Length(), size.y * to_px.ey.Length());
  // A texel per few pixels is plenty for a gradient this smooth.
  int tex = 32;
  while (tex < 256 && tex * 4 < across) tex *= 2;
  // Opacities come in sixteen steps, the rest through the copy's own opacity: a glow that
  // fades in or out reuses a few textures instead of making one a frame.
  const float level = std::ceil(std::clamp(c.a, 0.0f, 1.0f) * 16.0f) / 16.0f;
  SDL_Texture* texture = GlowTexture(tex, std::max(image.glowSteps, 1), Byte(level));
  if (!texture) return;
  alpha *= c.a / level;
  Flush();
  const float hx = size.x * 0.5f, hy = size.y * 0.5f;
  if (std::fabs(to_px.ex.y) < 1e-4f && std::fabs(to_px.ey.x) < 1e-4f) {
    // Upright (the usual case): a scaled copy, which touches only the pixels it covers.
    const float w = std::fabs(to_px.ex.x) * size.x, h = std::fabs(to_px.ey.y) * size.y;
    SDL_FRect dst{to_px.origin.x - w * 0.5f, to_px.origin.y - h * 0.5f, w, h};
    // Only the texels that reach the view are copied, a texel more each side so that their
    // filtering is what it is uncut; a glow far larger than the view then costs the view.
    const SDL_Rect view = ViewInTarget();
    const float tx = w / static_cast<float>(tex), ty = h / static_cast<float>(tex);
    auto texel = [](float v, float per) { return static_cast<int>(std::floor(v / per)); };
    const int u0 = std::max(0, texel(static_cast<float>(view.x) - dst.x, tx) - 1);
    const int v0 = std::max(0, texel(static_cast<float>(view.y) - dst.y, ty) - 1);
    const int u1 = std::min(tex, texel(static_cast<float>(view.x + view.w) - dst.x, tx) + 2);
    const int v1 = std::min(tex, texel(static_cast<float>(view.y + view.h) - dst.y, ty) + 2);
    if (u1 <= u0 || v1 <= v0) return;
    const SDL_Rect src{u0, v0, u1 - u0, v1 - v0};
    dst = {dst.x + static_cast<float>(u0) * tx, dst.y + static_cast<float>(v0) * ty,
           static_cast<float>(src.w) * tx, static_cast<float>(src.h) * ty};
    SDL_SetTextureColorMod(texture, Byte(c.r), Byte(c.g), Byte(c.b));
    SDL_SetTextureAlphaMod(texture, Byte(alpha));
    CountQuad(dst.x, dst.y, dst.w, dst.h);
    SDL_RenderCopyF(renderer_, texture, &src, &dst);
    return;
  }
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  const SDL_Color colour{Byte(c.r), Byte(c.g), Byte(c.b), Byte(alpha)};
  auto corner = [&](float x, float y, float u, float v) {
    Vec2 p = to_px.Apply({x, y});
    return SDL_Vertex{{p.x, p.y}, colour, {u, v}};
  };
  // Texture v runs down; local y runs up.
  const SDL_Vertex quad[6] = {corner(-hx, hy, 0, 0), corner(hx, hy, 1, 0),  corner(hx, -hy, 1, 1),
                              corner(-hx, hy, 0, 0), corner(hx, -hy, 1, 1), corner(-hx, -hy, 0, 1)};
  Count(quad, 6);
  SDL_RenderGeometry(renderer_, texture, quad, 6, nullptr, 0);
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

int SceneDrawer::Drawables(const GameObject& object, int enough) const {
  if (!object.activeSelf()) return 0;
  int n = 0;
  for (const auto& c : object.components()) {
    if (!c->enabled) continue;
    if (dynamic_cast<const engine::Image*>(c.get())) ++n;
    if (auto* t = dynamic_cast<const engine::Text*>(c.get()); t && !t->text.empty()) ++n;
  }
  for (const GameObject* child : object.children()) {
    if (n >= enough) break;
    n += Drawables(*child, enough - n);
  }
  return n;
}

void SceneDrawer::MixTree(std::uint64_t& h, const GameObject& o, const GameObject* root, bool world,
                          std::size_t children, bool root_alpha) const {
  Mix(h, o.activeSelf());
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
    if (world && dynamic_cast<const engine::Canvas*>(c.get())) return;
    Mix(h, c->enabled);
    if (auto* i = dynamic_cast<const engine::Image*>(c.get())) {
      Mix(h, i->shape), Mix(h, i->color), Mix(h, i->gradientTop), Mix(h, i->fillMethod);
      Mix(h, i->fillAmount), Mix(h, i->cornerRadius), Mix(h, i->ringThickness);
      Mix(h, i->glowSteps);
      Mix(h, std::find(dimmed_.begin(), dimmed_.end(), i) != dimmed_.end());
    } else if (auto* x = dynamic_cast<const engine::Text*>(c.get())) {
      for (char ch : x->text) Mix(h, ch);
      Mix(h, x->color), Mix(h, x->fontSize), Mix(h, x->align), Mix(h, x->fitWidth);
    } else if (auto* g = dynamic_cast<const engine::CanvasGroup*>(c.get())) {
      if (root_alpha || &o != root) Mix(h, g->alpha);
    } else if (auto* b = dynamic_cast<const engine::Button*>(c.get())) {
      Mix(h, b->interactable);
    }
  }
  const auto& kids = o.children();
  for (std::size_t k = 0; k < kids.size() && k < children; ++k) MixTree(h, *kids[k], root, world);
}

std::uint64_t SceneDrawer::Signature(const GameObject& root, std::size_t children) const {
  std::uint64_t h = 1469598103934665603ull;
  MixTree(h, root, &root, false, children);
  Mix(h, children);
  return h;
}

std::size_t SceneDrawer::StillLead(const GameObject& parent) {
  // Every child is looked at, so that the ones after the first that moves can join once it
  // rests.
  std::size_t lead = parent.children().size();
  std::size_t k = 0;
  for (const GameObject* child : parent.children()) {
    std::uint64_t signature = 1469598103934665603ull;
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

bool SceneDrawer::DrawWorldPicture(const engine::Scene& scene) {
  const auto& objects = scene.objects();
  int drawables = 0;
  std::uint64_t signature = 1469598103934665603ull;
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
  std::uint64_t mapping = 1469598103934665603ull;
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
  CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(w),
            static_cast<float>(h));
  SDL_RenderCopy(renderer_, c.picture.texture, &src, &dst);
  drawn_ = true;
  return true;
}

bool SceneDrawer::RedrawWorld(const engine::Scene& scene, WorldCache& c, int margin, Pass pass) {
  const int w = full_[2] + 2 * margin, h = full_[3] + 2 * margin;
  c.valid = false;
  if (c.picture.w != w || c.picture.h != h) Release(c.picture);
  if (!Ensure(c.picture, w, h)) return false;
  if (SDL_SetRenderTarget(renderer_, c.picture.texture) != 0) return false;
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
  Flush();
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
  std::uint64_t own = 1469598103934665603ull;
  bool atomic = false, backdrop = false;
  if (o.activeSelf()) {
    for (const auto& c : o.components()) {
      if (dynamic_cast<const engine::Backdrop*>(c.get()) && c->enabled) atomic = backdrop = true;
      if (auto* g = dynamic_cast<const engine::CanvasGroup*>(c.get());
          g && g->enabled && g->alpha < 1)
        atomic = true;
      if (auto* b = dynamic_cast<const engine::Button*>(c.get()); b && !b->interactable)
        atomic = true;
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
    if (dynamic_cast<const engine::Image*>(c.get()) || dynamic_cast<const engine::Text*>(c.get()))
      ++lead_drawables_;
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
  std::uint64_t signature = 1469598103934665603ull;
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
  CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
            static_cast<float>(dst.h));
  SDL_RenderCopy(renderer_, c.picture.texture, nullptr, &dst);
  drawn_ = true;
  pass_ = Pass::Rest;
  for (const auto& o : scene.objects()) {
    if (!o->parent()) DrawTree(*o, Space::World, 1);
  }
  pass_ = Pass::All;
  return true;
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

int SceneDrawer::Margin() const {
  return std::max(8, std::max(full_[2], full_[3]) / 25);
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
  const bool reuse = c.valid && c.root == &root && c.signature == signature && near(now.ex, c.ex) &&
                     near(now.ey, c.ey) && c.picture.w == w && c.picture.h == h &&
                     c.corner.x == corner.x && c.corner.y == corner.y &&
                     std::fabs(slide.x) < margin - 1 && std::fabs(slide.y) < margin - 1;
  // While the view zooms (a camera move), the picture is scaled rather than drawn again; once
  // the zoom rests it is drawn afresh.
  const bool moving = c.zoom.Moving({now.ex.x, now.ey.y});
  const float k = c.valid && c.ex.x != 0 ? now.ex.x / c.ex.x : 0;
  SDL_FRect scaled{};
  bool rescale = false;
  if (!reuse && moving && c.valid && c.root == &root && c.signature == signature &&
      c.picture.w == w && c.picture.h == h && k > 0.9f && k < 1.12f &&
      std::fabs(now.ey.y - k * c.ey.y) <= 1e-3f * std::fabs(now.ey.y) &&
      std::fabs(now.ex.y) < 1e-4f && std::fabs(now.ey.x) < 1e-4f) {
    scaled = {at.x + k * (c.corner.x - c.origin.x) - offset_.x,
              at.y + k * (c.corner.y - c.origin.y) - offset_.y, w * k, h * k};
    const SDL_Rect area = ViewInTarget();
    rescale = scaled.x <= area.x && scaled.y <= area.y && scaled.x + scaled.w >= area.x + area.w &&
              scaled.y + scaled.h >= area.y + area.h;
  }
  const auto& children = root.children();
  auto rest = [&] {
    for (std::size_t k = lead; k < children.size(); ++k) DrawTree(*children[k], space, alpha);
  };
  if (rescale) {
    CountQuad(scaled.x, scaled.y, scaled.w, scaled.h);
    // A smooth sky shows no difference for the few frames of a zoom; the software renderer's
    // filtered stretch would cost several times its plain one.
    SDL_SetTextureScaleMode(c.picture.texture,
                            software_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    SDL_RenderCopyF(renderer_, c.picture.texture, nullptr, &scaled);
    drawn_ = true;
    rest();
    return true;
  }
  if (!reuse) {
    // Over the camera's background, as the backdrop is drawn straight onto the screen.
    Flush();
    c.valid = false;
    if (c.picture.w != w || c.picture.h != h) Release(c.picture);
    if (!Ensure(c.picture, w, h)) return false;
    if (SDL_SetRenderTarget(renderer_, c.picture.texture) != 0) return false;
    const engine::Camera* camera = engine::Camera::main();
    const Color bg = camera ? camera->background : kDefaultBackground;
    // The whole picture, its margin for slides and zooms included.
    const int area[4] = {area_[0], area_[1], area_[2], area_[3]};
    SetArea(static_cast<int>(corner.x), static_cast<int>(corner.y), w, h);
    DrawIntoPicture(c.picture.texture, {Byte(bg.r), Byte(bg.g), Byte(bg.b), 255}, corner, [&] {
      DrawObject(root, space, alpha);
      for (std::size_t k = 0; k < lead; ++k) DrawTree(*children[k], space, alpha);
    });
    SetArea(area[0], area[1], area[2], area[3]);
    SDL_SetRenderTarget(renderer_, target_);
    ViewClip();
    SDL_SetTextureBlendMode(c.picture.texture, SDL_BLENDMODE_NONE);
    c = {c.picture, &root, signature, at, now.ex, now.ey, corner, c.zoom, true, lead};
    slide = {0, 0};
  }
  const SDL_FRect dst{corner.x + std::round(slide.x) - offset_.x,
                      corner.y + std::round(slide.y) - offset_.y, static_cast<float>(w),
                      static_cast<float>(h)};
  CountQuad(dst.x, dst.y, dst.w, dst.h);
  SDL_SetTextureScaleMode(c.picture.texture, SDL_ScaleModeNearest);
  SDL_RenderCopyF(renderer_, c.picture.texture, nullptr, &dst);
  drawn_ = true;
  rest();
  return true;
}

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
    if (auto* image = dynamic_cast<const engine::Image*>(c.get())) {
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
      for (Vec2 q : p) add(q.x, q.y, q.x, q.y);
    } else if (auto* t = dynamic_cast<const engine::Text*>(c.get());
               t && !t->text.empty() && text_->ready()) {
      const Affine a = ToPixels(object, space);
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
  std::uint64_t signature = 1469598103934665603ull;
  MixTree(signature, object, &object, space == Space::World, SIZE_MAX, false);
  const Affine to_px = ToPixels(object, space);
  Mix(signature, Quantized(to_px.ex)), Mix(signature, Quantized(to_px.ey));
  Mix(signature, space == Space::World), Mix(signature, box_.width), Mix(signature, box_.height);
  const Vec2 at = to_px.origin + offset_;  // in target pixels
  Flush();
  GroupPictures& kept = groups_[&object];
  kept.used = frame_;
  Vec2 slide = at - kept.at;
  // Slid by whole pixels while it moves (a clipped picture lacks what slides into the view);
  // where it rests off the whole pixel, it is drawn again.
  const bool slides = kept.settling.MaySlide(at, slide);
  const bool reuse = kept.valid && kept.signature == signature &&
                     ((slide.x == 0 && slide.y == 0 && kept.w == w && kept.h == h &&
                       kept.corner.x == corner.x && kept.corner.y == corner.y) ||
                      (slides && !clipped && !kept.clipped));
  if (!reuse) {
    kept.valid = false;
    if (!Ensure(kept.alpha, w, h) || (!premultiplied_ok_ && !Ensure(kept.color, w, h))) {
      // No pictures: part by part, as a fallback.
      DrawObject(object, space, alpha);
      for (const GameObject* child : object.children()) DrawTree(*child, space, alpha);
      return;
    }
    auto render = [&](Picture& picture, Uint8 clear_alpha) {
      DrawIntoPicture(picture.texture, {0, 0, 0, clear_alpha}, corner, [&] {
        DrawObject(object, space, 1);
        for (const GameObject* child : object.children()) DrawTree(*child, space, 1);
      });
    };
    // Where premultiplied colour can be laid down (a GPU), once: over clear, the picture holds
    // its colour weighted by its coverage, and its coverage. Elsewhere twice, opaque: once over
    // clear (its coverage in alpha), once over black (its colour, already weighted by its
    // coverage); then screen * (1 - a * coverage) + a * colour.
    render(kept.alpha, 0);
    if (!premultiplied_ok_) render(kept.color, 255);
    SDL_SetRenderTarget(renderer_, target_);
    kept.signature = signature, kept.valid = true;
    kept.at = at, kept.corner = corner, kept.w = w, kept.h = h, kept.clipped = clipped;
    slide = {0, 0};
  }
  ViewClip();
  if (space == Space::Canvas && beyond) SDL_RenderSetClipRect(renderer_, &all);
  const SDL_Rect src{0, 0, kept.w, kept.h};
  const SDL_Rect dst{static_cast<int>(kept.corner.x + std::round(slide.x) - offset_.x),
                     static_cast<int>(kept.corner.y + std::round(slide.y) - offset_.y), kept.w,
                     kept.h};
  const Uint8 a = Byte(alpha);
  if (premultiplied_ok_) {
    SDL_SetTextureBlendMode(kept.alpha.texture, static_cast<SDL_BlendMode>(premultiplied_));
    SDL_SetTextureColorMod(kept.alpha.texture, a, a, a);
    SDL_SetTextureAlphaMod(kept.alpha.texture, a);
    SDL_RenderCopy(renderer_, kept.alpha.texture, &src, &dst);
    CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
              static_cast<float>(dst.h));
  } else {
    SDL_SetTextureBlendMode(kept.alpha.texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureColorMod(kept.alpha.texture, 0, 0, 0);
    SDL_SetTextureAlphaMod(kept.alpha.texture, a);
    SDL_RenderCopy(renderer_, kept.alpha.texture, &src, &dst);
    SDL_SetTextureBlendMode(kept.color.texture, SDL_BLENDMODE_ADD);
    SDL_SetTextureColorMod(kept.color.texture, a, a, a);
    SDL_SetTextureAlphaMod(kept.color.texture, 255);
    SDL_RenderCopy(renderer_, kept.color.texture, &src, &dst);
    for (int copy = 0; copy < 2; ++copy)
      CountQuad(static_cast<float>(dst.x), static_cast<float>(dst.y), static_cast<float>(dst.w),
                static_cast<float>(dst.h));
  }
  if (space == Space::Canvas && beyond) ViewClip();
  drawn_ = true;
}

void SceneDrawer::Flush() {
  if (batch_.empty()) return;
  sdl_vertices_.resize(batch_.size());
  // The mesher hands over colours already within 0..1.
  auto byte = [](float v) { return static_cast<Uint8>(v * 255.0f + 0.5f); };
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    const MeshVertex& v = batch_[i];
    SDL_Vertex& out = sdl_vertices_[i];
    out.position = {v.x, v.y};
    out.color = {byte(v.r), byte(v.g), byte(v.b), byte(v.a)};
    out.tex_coord = {0, 0};
  }
  Count(sdl_vertices_.data(), static_cast<int>(sdl_vertices_.size()));
  // Runs of opaque triangles go without blending: the software renderer then fills them
  // straight, instead of through a scratch surface blended over the target.
  const std::size_t n = sdl_vertices_.size() - sdl_vertices_.size() % 3;
  auto opaque = [this](std::size_t t) {
    return sdl_vertices_[t].color.a == 255 && sdl_vertices_[t + 1].color.a == 255 &&
           sdl_vertices_[t + 2].color.a == 255;
  };
  for (std::size_t start = 0; start < n;) {
    const bool solid = opaque(start);
    std::size_t end = start + 3;
    while (end < n && opaque(end) == solid) end += 3;
    SDL_SetRenderDrawBlendMode(renderer_, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_RenderGeometry(renderer_, nullptr, sdl_vertices_.data() + start,
                       static_cast<int>(end - start), nullptr, 0);
    start = end;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  batch_.clear();
}

void SceneDrawer::CountQuad(float x, float y, float w, float h) {
  stats_.vertices += 4;
  if (!measure_coverage_) return;
  const float x0 = std::max(x, 0.0f), y0 = std::max(y, 0.0f);
  const float x1 = std::min(x + w, static_cast<float>(box_.width));
  const float y1 = std::min(y + h, static_cast<float>(box_.height));
  if (x1 > x0 && y1 > y0) stats_.covered += static_cast<double>(x1 - x0) * (y1 - y0);
}

void SceneDrawer::Count(const SDL_Vertex* v, int n) {
  stats_.vertices += n;
  if (!measure_coverage_) return;
  const float w = static_cast<float>(box_.width), h = static_cast<float>(box_.height);
  for (int i = 0; i + 2 < n; i += 3) {
    stats_.covered +=
        ClippedArea({v[i].position.x, v[i].position.y}, {v[i + 1].position.x, v[i + 1].position.y},
                    {v[i + 2].position.x, v[i + 2].position.y}, w, h);
  }
}

}  // namespace backend
