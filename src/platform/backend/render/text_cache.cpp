/*
 * Turns a string, a size and a rect into a cached white texture and the place to draw it. Draw and
 * Place both go through Locate, which settles size, wrapping and alignment and asks Lookup for the
 * texture; Lookup returns a cached one or renders it, dropping the least recently used beyond
 * capacity. Because Place fills the cache without drawing, labels can be laid out ahead of their
 * first Draw. The one font is shared by all sizes, so its current size is state that Lookup must
 * keep in step.
 */
#include "platform/backend/render/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/backend/render/dirty_regions.h"
#include "platform/engine/log.h"

#ifndef PINPICK_FONT
#define PINPICK_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace backend {

std::string FontPath() {
  if (char* base = SDL_GetBasePath()) {
    std::string shipped = std::string(base) + "assets/font.ttf";
    SDL_free(base);
    // With an error code, a path that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_regular_file(shipped, ec)) return shipped;
  }
  return PINPICK_FONT;
}

// Capacity is at least 1 because Lookup returns the front entry after evicting; with 0 it would
// evict the entry it had just made. When either step fails, font_ stays null and Locate returns an
// empty spot.
TextCache::TextCache(SDL_Renderer* renderer, std::size_t capacity)
    : renderer_(renderer), capacity_(std::max<std::size_t>(capacity, 1)) {
  if (TTF_Init() != 0) {
    engine::Log::Write(std::string("Text disabled: TTF_Init failed: ") + TTF_GetError());
    return;
  }
  const std::string path = FontPath();
  font_size_ = 48;
  font_ = TTF_OpenFont(path.c_str(), font_size_);
  if (!font_) {
    engine::Log::Write("Text disabled: cannot open font " + path + ": " + TTF_GetError());
    return;
  }
  // Light hinting keeps large UI text smooth without smearing small labels.
  TTF_SetFontHinting(font_, TTF_HINTING_LIGHT);
}

TextCache::~TextCache() {
  Clear();
  if (font_) TTF_CloseFont(font_);
  if (TTF_WasInit()) TTF_Quit();
}

// The index holds iterators into the list, so both must be emptied together. The font stays open,
// and later lookups render their texts again.
void TextCache::Clear() {
  for (Entry& e : entries_) SDL_DestroyTexture(e.texture);
  entries_.clear();
  index_.clear();
}

TextCache::Entry* TextCache::Lookup(std::string_view text, int pixel_size,
                                    engine::Text::Align align, int wrap_px) {
  key_.clear();
  key_ += std::to_string(pixel_size);
  key_ += '/';
  key_ += std::to_string(wrap_px);
  key_ += '/';
  key_ += static_cast<char>('0' + static_cast<int>(align));
  key_ += '/';
  // The text comes last in a key such as "48/0/1/Play", so slashes inside it cannot be mistaken
  // for separators. Its offset gives SDL_ttf a null-terminated string, which a string_view does
  // not promise; key_ must therefore stay unchanged until rendering is done.
  const std::size_t text_at = key_.size();
  key_.append(text.data(), text.size());

  if (auto it = index_.find(key_); it != index_.end()) {
    // Splicing moves the node without invalidating iterators, so the index needs no update.
    entries_.splice(entries_.begin(), entries_, it->second);
    return &entries_.front();
  }

  if (font_size_ != pixel_size) {
    if (TTF_SetFontSize(font_, pixel_size) != 0) return nullptr;
    // Recorded only after success, so a failed change is tried again at the next miss.
    font_size_ = pixel_size;
  }
  const char* str = key_.c_str() + text_at;
  const SDL_Color white{255, 255, 255, 255};
  // A wrap width of 0 still reaches the wrapped renderer when the text has a newline; SDL_ttf then
  // breaks at newlines only.
  bool wrapped = text.find('\n') != std::string_view::npos;
  if (!wrapped && wrap_px > 0) {
    int tw = 0, th = 0;
    if (TTF_SizeUTF8(font_, str, &tw, &th) == 0 && tw > wrap_px) wrapped = true;
  }
  SDL_Surface* surface = nullptr;
  if (wrapped) {
    TTF_SetFontWrappedAlign(font_, align == engine::Text::Align::Left ? TTF_WRAPPED_ALIGN_LEFT
                                   : align == engine::Text::Align::Right
                                       ? TTF_WRAPPED_ALIGN_RIGHT
                                       : TTF_WRAPPED_ALIGN_CENTER);
    surface = TTF_RenderUTF8_Blended_Wrapped(font_, str, white, static_cast<Uint32>(wrap_px));
  } else {
    surface = TTF_RenderUTF8_Blended(font_, str, white);
  }
  // Failures are not cached: the next request for this text tries again.
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  const int w = surface->w, h = surface->h;
  SDL_FreeSurface(surface);
  if (!texture) return nullptr;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
  // Smooth when a label in motion is drawn scaled; a drawing at its own size is the same
  // either way.
  SDL_SetTextureScaleMode(texture, SDL_ScaleModeLinear);
  ++made_;

  entries_.push_front(Entry{pool::CopyInto(key_, &nodes_), texture, w, h});
  index_[key_] = entries_.begin();
  while (entries_.size() > capacity_) {
    Entry& old = entries_.back();
    // The index entry goes first, while the key owned by the list node still exists.
    index_.erase(old.key);
    screen::DestroyTexture(old.texture);
    entries_.pop_back();
  }
  return &entries_.front();
}

int TextCache::StepSize(int pixel_size) {
  // 8 * 2^(k/4) rounded up: ..., 32, 39, 46, 54, 64, 77, 91, 108, 128, ...; small sizes as
  // they are.
  if (pixel_size <= 8) return std::max(pixel_size, 2);
  // The small subtraction keeps exact steps from being rounded up to the next: 64 gives k = 12 and
  // stays 64, while 50 gives k = 11 and becomes 54.
  const double k = std::ceil(4.0 * std::log2(pixel_size / 8.0) - 1e-9);
  return std::min(1024, static_cast<int>(std::ceil(8.0 * std::exp2(k / 4.0) - 1e-9)));
}

TextCache::Spot TextCache::Locate(std::string_view text, int pixel_size, engine::Text::Align align,
                                  float x, float y, float w, float h, bool fit, int render_size) {
  if (!font_ || text.empty()) return {};
  pixel_size = std::clamp(pixel_size, 2, 1024);
  const int size = render_size > 0 ? std::clamp(render_size, 2, 1024) : pixel_size;
  const bool scaled = size != pixel_size;
  // Target pixels per texture pixel.
  const float scale = scaled ? static_cast<float>(pixel_size) / static_cast<float>(size) : 1.0f;
  // Only texts that can break between words wrap at the rect; a number never splits.
  const int wrap_px = !fit && text.find(' ') != std::string_view::npos
                          ? std::max(1, static_cast<int>(std::lround(w / scale)))
                          : 0;
  Entry* e = Lookup(text, size, align, wrap_px);
  if (!e) return {};
  float tw = static_cast<float>(e->w) * scale, th = static_cast<float>(e->h) * scale;
  if (fit && tw > w && scaled) {
    // In motion the drawing shrinks, not the rendering: no texture more.
    th *= w / tw;
    tw = w;
  }
  // Too wide for one line: the size that fits, found from the width at this size (glyphs
  // scale about evenly; rounding is taken up by the steps down).
  for (int tries = 0; fit && !scaled && e->w > w && pixel_size > 2 && tries < 4; ++tries) {
    const float shrink = w / static_cast<float>(e->w);
    // A text 300 wide at size 48 in a 200 pixel rect goes to 32. Going down by at least 1 ensures
    // progress when rounding would repeat a size; after four tries or at size 2 the text may still
    // be too wide.
    pixel_size = std::max(2, std::min(pixel_size - 1, static_cast<int>(pixel_size * shrink)));
    e = Lookup(text, pixel_size, align, 0);
    if (!e) return {};
    tw = static_cast<float>(e->w), th = static_cast<float>(e->h);
  }

  float left = x + (w - tw) * 0.5f;
  if (align == engine::Text::Align::Left) left = x;
  if (align == engine::Text::Align::Right) left = x + w - tw;
  float top = y + (h - th) * 0.5f;
  if (!scaled) {
    // Whole pixels keep the glyphs as crisp as they were rendered.
    left = std::round(left);
    top = std::round(top);
  }
  return {left, top, tw, th, e->texture};
}

PixelRect TextCache::Place(std::string_view text, int pixel_size, engine::Text::Align align,
                           float x, float y, float w, float h, SDL_Texture** texture, bool fit,
                           int render_size) {
  const Spot s = Locate(text, pixel_size, align, x, y, w, h, fit, render_size);
  if (texture) *texture = s.texture;
  if (!s.texture) return {};
  // The whole pixels the text touches.
  const int x0 = static_cast<int>(std::floor(s.x)), y0 = static_cast<int>(std::floor(s.y));
  // Both edges are rounded outwards before subtracting: x = 10.6 with width 5 covers pixels 10 to
  // 16, so 6 wide.
  return {x0, y0, static_cast<int>(std::ceil(s.x + s.w)) - x0,
          static_cast<int>(std::ceil(s.y + s.h)) - y0};
}

PixelRect TextCache::Draw(std::string_view text, int pixel_size, engine::Text::Align align, float x,
                          float y, float w, float h, engine::Color color, bool fit,
                          int render_size) {
  // Leaving before Locate means an invisible label renders no texture and does not touch the cache
  // order.
  if (color.a <= 0) return {};
  const Spot s = Locate(text, pixel_size, align, x, y, w, h, fit, render_size);
  if (!s.texture) return {};
  auto byte = [](float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  // Labels with the same key share a texture and its modulation persists, so colour and alpha are
  // set before every copy.
  SDL_SetTextureColorMod(s.texture, byte(color.r), byte(color.g), byte(color.b));
  SDL_SetTextureAlphaMod(s.texture, byte(color.a));
  const SDL_FRect dst{s.x, s.y, s.w, s.h};
  screen::RenderCopyF(renderer_, s.texture, nullptr, &dst);
  const int x0 = static_cast<int>(std::floor(s.x)), y0 = static_cast<int>(std::floor(s.y));
  return {x0, y0, static_cast<int>(std::ceil(s.x + s.w)) - x0,
          static_cast<int>(std::ceil(s.y + s.h)) - y0};
}

}  // namespace backend
