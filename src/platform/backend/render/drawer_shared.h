#pragma once
// What the scene drawer's rooms share: looking up components, group opacity, the hashing that
// tells a picture whether it still shows what it holds, and drawing into a picture. Only the
// drawer's own files include this.

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "platform/backend/render/dirty_regions.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace backend::drawer {

inline constexpr engine::Color kDefaultBackground{0.08f, 0.07f, 0.12f, 1};

// Frames an object must look the same before it is drawn from a picture.
inline constexpr int kStillFrames = 3;

// Where every signature starts (FNV-1a's offset basis; Mix is its step).
inline constexpr std::uint64_t kHashSeed = 1469598103934665603ull;

inline Uint8 Byte(float v) {
  return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

template <class T>
const T* Find(const engine::GameObject& object) {
  for (const auto& c : object.components())
    if (auto* t = engine::As<T>(c.get())) return t;
  return nullptr;
}

inline bool HasCanvas(const engine::GameObject& object) {
  return Find<engine::Canvas>(object) != nullptr;
}

inline bool UnderCanvas(const engine::GameObject& object) {
  for (const engine::GameObject* p = object.parent(); p; p = p->parent())
    if (HasCanvas(*p)) return true;
  return false;
}

inline float GroupAlpha(const engine::GameObject& object) {
  float a = 1;
  for (const auto& c : object.components()) {
    if (auto* g = engine::As<engine::CanvasGroup>(c.get()); g && g->enabled) {
      a *= std::clamp(g->alpha, 0.0f, 1.0f);
    }
  }
  return a;
}

template <class T>
void Mix(std::uint64_t& h, const T& value) {
  // A word at a time, not FNV's byte at a time: the walks mix every field of every object of the
  // scene each frame, and a multiply a byte was most of their cost.
  static_assert(std::has_unique_object_representations_v<T> || std::is_floating_point_v<T>);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  for (std::size_t i = 0; i < sizeof(T); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, std::min<std::size_t>(8, sizeof(T) - i));
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
}
// A text's bytes and its length, eight at a time.
inline void MixText(std::uint64_t& h, std::string_view text) {
  Mix(h, text.size());
  for (std::size_t i = 0; i < text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, std::min<std::size_t>(8, text.size() - i));
    Mix(h, word);
  }
}
// A direction or offset in pixels, to 1/256 of a pixel: equal mappings hash alike however the
// arithmetic that produced them rounded.
struct QuantizedVec {
  long x, y;
};
inline QuantizedVec Quantized(engine::Vec2 v) {
  return {std::lround(v.x * 256.0f), std::lround(v.y * 256.0f)};
}
inline void Mix(std::uint64_t& h, engine::Color c) {
  Mix(h, c.r), Mix(h, c.g), Mix(h, c.b), Mix(h, c.a);
}

}  // namespace backend::drawer

namespace backend {

template <class Paint>
void SceneDrawer::DrawIntoPicture(SDL_Texture* texture, const SDL_Color& clear, engine::Vec2 corner,
                                  Paint&& paint) {
  screen::SetRenderTarget(renderer_, texture);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
  SDL_RenderClear(renderer_);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  // A picture may be drawn while another is (a run of still parts inside a group's picture).
  const bool was_offscreen = offscreen_;
  offscreen_ = true;
  const engine::Vec2 saved = offset_;
  offset_ = corner;
  ViewClip();  // the target's own clip is whatever it was last given
  paint();
  batch_.Flush();
  offset_ = saved;
  offscreen_ = was_offscreen;
}

}  // namespace backend
