#include "platform/backend/render/scene_drawer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/render/text_cache.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace backend {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

// The bars around the reference layout: darker than any background the game uses.
constexpr SDL_Color kBars{6, 6, 9, 255};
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
}

SceneDrawer::~SceneDrawer() = default;

void SceneDrawer::DropTextures() {
  text_->Clear();
}

void SceneDrawer::Draw(const engine::Scene* scene) {
  if (!renderer_) return;
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  box_ = Letterbox::Fit(w, h);
  stats_ = {};

  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, kBars.r, kBars.g, kBars.b, kBars.a);
  SDL_RenderClear(renderer_);

  const engine::Camera* camera = engine::Camera::main();
  const Color bg = camera ? camera->background : kDefaultBackground;
  const Vec2 top_left = box_.ToPixels({-engine::kReferenceWidth / 2, engine::kReferenceHeight / 2});
  const Vec2 bottom_right =
      box_.ToPixels({engine::kReferenceWidth / 2, -engine::kReferenceHeight / 2});
  SDL_Rect view{static_cast<int>(std::floor(top_left.x)), static_cast<int>(std::floor(top_left.y)),
                0, 0};
  view.w = static_cast<int>(std::ceil(bottom_right.x)) - view.x;
  view.h = static_cast<int>(std::ceil(bottom_right.y)) - view.y;
  SDL_SetRenderDrawColor(renderer_, Byte(bg.r), Byte(bg.g), Byte(bg.b), 255);
  SDL_RenderFillRect(renderer_, &view);
  SDL_RenderSetClipRect(renderer_, &view);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);

  if (scene) {
    dimmed_.clear();
    for (const engine::Component* c : scene->components()) {
      if (auto* b = dynamic_cast<const engine::Button*>(c);
          b && !b->interactable && b->targetGraphic)
        dimmed_.push_back(b->targetGraphic);
    }
    const auto& objects = scene->objects();
    for (const auto& o : objects) {
      if (!o->parent()) DrawTree(*o, Space::World, 1);
    }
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

void SceneDrawer::DrawTree(const GameObject& object, Space space, float alpha) {
  if (!object.activeSelf()) return;
  for (const auto& c : object.components()) {
    const engine::Component* comp = c.get();
    // Canvas trees are drawn after the world, in screen space.
    if (space == Space::World && dynamic_cast<const engine::Canvas*>(comp)) return;
    if (auto* g = dynamic_cast<const engine::CanvasGroup*>(comp); g && g->enabled) {
      alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    }
    // A button that cannot be pressed now is drawn faded as a whole, label and all.
    if (auto* b = dynamic_cast<const engine::Button*>(comp); b && !b->interactable) alpha *= 0.55f;
  }
  if (alpha <= 0) return;
  DrawObject(object, space, alpha);
  for (const GameObject* child : object.children()) DrawTree(*child, space, alpha);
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
  return {po, box_.ToPixels(x) - po, box_.ToPixels(y) - po};
}

void SceneDrawer::DrawObject(const GameObject& object, Space space, float alpha) {
  bool mapped = false;
  Affine to_px{};
  for (const auto& c : object.components()) {
    const engine::Component* comp = c.get();
    if (!comp->enabled) continue;
    if (auto* image = dynamic_cast<const engine::Image*>(comp)) {
      if (!mapped) to_px = ToPixels(object, space), mapped = true;
      Color tint{1, 1, 1, alpha};
      if (std::find(dimmed_.begin(), dimmed_.end(), image) != dimmed_.end()) {
        tint = {0.6f, 0.6f, 0.6f, alpha * 0.5f};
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
      Flush();  // keep the drawing order: everything before this label goes first
      Color color = text->color;
      color.a *= alpha;
      const PixelRect r = text_->Draw(text->text, px, text->align, to_px.origin.x - w * 0.5f,
                                      to_px.origin.y - h * 0.5f, w, h, color);
      if (r.w > 0) CountQuad(r.x, r.y, r.w, r.h);
    }
  }
}

void SceneDrawer::Flush() {
  if (batch_.empty()) return;
  sdl_vertices_.resize(batch_.size());
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    const MeshVertex& v = batch_[i];
    sdl_vertices_[i] = SDL_Vertex{{v.x, v.y}, {Byte(v.r), Byte(v.g), Byte(v.b), Byte(v.a)}, {0, 0}};
  }
  Count(sdl_vertices_.data(), static_cast<int>(sdl_vertices_.size()));
  SDL_RenderGeometry(renderer_, nullptr, sdl_vertices_.data(),
                     static_cast<int>(sdl_vertices_.size()), nullptr, 0);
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
    stats_.covered += ClippedArea({v[i].position.x, v[i].position.y},
                                  {v[i + 1].position.x, v[i + 1].position.y},
                                  {v[i + 2].position.x, v[i + 2].position.y}, w, h);
  }
}

}  // namespace backend
