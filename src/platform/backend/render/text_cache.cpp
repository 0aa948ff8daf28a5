#include "platform/backend/render/text_cache.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/engine/log.h"

#ifndef PINPICK_FONT
#define PINPICK_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
#endif

namespace backend {

std::string FontPath() {
  if (char* base = SDL_GetBasePath()) {
    std::string shipped = std::string(base) + "assets/font.ttf";
    SDL_free(base);
    std::error_code ec;
    if (std::filesystem::is_regular_file(shipped, ec)) return shipped;
  }
  return PINPICK_FONT;
}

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
  const std::size_t text_at = key_.size();
  key_.append(text.data(), text.size());

  if (auto it = index_.find(key_); it != index_.end()) {
    entries_.splice(entries_.begin(), entries_, it->second);
    return &entries_.front();
  }

  if (font_size_ != pixel_size) {
    if (TTF_SetFontSize(font_, pixel_size) != 0) return nullptr;
    font_size_ = pixel_size;
  }
  const char* str = key_.c_str() + text_at;
  const SDL_Color white{255, 255, 255, 255};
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
  if (!surface) return nullptr;
  SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
  const int w = surface->w, h = surface->h;
  SDL_FreeSurface(surface);
  if (!texture) return nullptr;
  SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);

  entries_.push_front(Entry{key_, texture, w, h});
  index_[key_] = entries_.begin();
  while (entries_.size() > capacity_) {
    Entry& old = entries_.back();
    index_.erase(old.key);
    SDL_DestroyTexture(old.texture);
    entries_.pop_back();
  }
  return &entries_.front();
}

PixelRect TextCache::Place(std::string_view text, int pixel_size, engine::Text::Align align,
                           float x, float y, float w, float h, SDL_Texture** texture, bool fit) {
  if (!font_ || text.empty()) return {};
  pixel_size = std::clamp(pixel_size, 2, 1024);
  // Only texts that can break between words wrap at the rect; a number never splits.
  const int wrap_px = !fit && text.find(' ') != std::string_view::npos
                          ? std::max(1, static_cast<int>(std::lround(w)))
                          : 0;
  Entry* e = Lookup(text, pixel_size, align, wrap_px);
  if (!e) return {};
  // Too wide for one line: the size that fits, found from the width at this size (glyphs
  // scale about evenly; rounding is taken up by the steps down).
  for (int tries = 0; fit && e->w > w && pixel_size > 2 && tries < 4; ++tries) {
    const float scale = w / static_cast<float>(e->w);
    pixel_size = std::max(2, std::min(pixel_size - 1, static_cast<int>(pixel_size * scale)));
    e = Lookup(text, pixel_size, align, 0);
    if (!e) return {};
  }

  float left = x + (w - static_cast<float>(e->w)) * 0.5f;
  if (align == engine::Text::Align::Left) left = x;
  if (align == engine::Text::Align::Right) left = x + w - static_cast<float>(e->w);
  const float top = y + (h - static_cast<float>(e->h)) * 0.5f;
  if (texture) *texture = e->texture;
  // Whole pixels keep the glyphs as crisp as they were rendered.
  return {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)), e->w, e->h};
}

PixelRect TextCache::Draw(std::string_view text, int pixel_size, engine::Text::Align align, float x,
                          float y, float w, float h, engine::Color color, bool fit) {
  if (color.a <= 0) return {};
  SDL_Texture* texture = nullptr;
  const PixelRect r = Place(text, pixel_size, align, x, y, w, h, &texture, fit);
  if (!texture) return {};
  SDL_Rect dst{r.x, r.y, r.w, r.h};
  auto byte = [](float v) {
    return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
  };
  SDL_SetTextureColorMod(texture, byte(color.r), byte(color.g), byte(color.b));
  SDL_SetTextureAlphaMod(texture, byte(color.a));
  SDL_RenderCopy(renderer_, texture, nullptr, &dst);
  return r;
}

}  // namespace backend
