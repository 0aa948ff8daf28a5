#pragma once
// Text through SDL2_ttf: one font, rendered blended in white and tinted at draw time, so a
// label fading or changing colour reuses its texture. Textures are kept in a bounded LRU cache
// keyed by text, pixel size, wrap width and alignment. A label whose size changes frame after
// frame (a zoom, a pop, a breathing button) can be drawn from a texture rendered at another
// size, one of a few steps (StepSize), scaled as it is drawn.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/backend/render/node_pool.h"
#include "platform/engine/ui.h"

struct SDL_Renderer;
struct SDL_Texture;
typedef struct _TTF_Font TTF_Font;

namespace backend {

// Where a label landed, in target pixels; empty when nothing was drawn.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
};

class TextCache {
 public:
  explicit TextCache(SDL_Renderer* renderer, std::size_t capacity = 256);
  ~TextCache();
  TextCache(const TextCache&) = delete;
  TextCache& operator=(const TextCache&) = delete;

  // False when no font could be opened (said once in the log); text is then not drawn.
  bool ready() const { return font_ != nullptr; }

  // Draws `text` at `pixel_size`, aligned inside the pixel rect (x, y, w, h) and vertically
  // centred. Colour components are 0..1, alpha included. Long texts with spaces wrap at the
  // rect's width; '\n' always breaks. With `fit`, the text stays on one line and its size
  // shrinks until it fits the rect's width. Returns where the text went.
  // With a `render_size` (above 0 and other than `pixel_size`) the text is rendered at that
  // size and drawn scaled to `pixel_size`, at fractional pixels: for a label in motion, which
  // so reuses one texture over many sizes. Without it the text is drawn as rendered, on whole
  // pixels.
  PixelRect Draw(std::string_view text, int pixel_size, engine::Text::Align align, float x, float y,
                 float w, float h, engine::Color color, bool fit = false, int render_size = 0);

  // Where Draw would put the text, without drawing it; `texture` (when given) receives it.
  PixelRect Place(std::string_view text, int pixel_size, engine::Text::Align align, float x,
                  float y, float w, float h, SDL_Texture** texture = nullptr, bool fit = false,
                  int render_size = 0);

  // The step at or above `pixel_size` that a label in motion is rendered at: steps about a
  // fifth apart, so a texture is scaled down by less than that and never up.
  static int StepSize(int pixel_size);

  std::size_t size() const { return entries_.size(); }
  // Text textures rendered so far, each a text laid out anew (a cache hit makes none).
  std::size_t made() const { return made_; }
  void Clear();

 private:
  struct Entry {
    pool::String key;
    SDL_Texture* texture;
    int w, h;
  };
  Entry* Lookup(std::string_view text, int pixel_size, engine::Text::Align align, int wrap_px);
  // Where the text goes, in fractional target pixels, and its texture.
  struct Spot {
    float x = 0, y = 0, w = 0, h = 0;
    SDL_Texture* texture = nullptr;
  };
  Spot Locate(std::string_view text, int pixel_size, engine::Text::Align align, float x, float y,
              float w, float h, bool fit, int render_size);

  SDL_Renderer* renderer_;
  TTF_Font* font_ = nullptr;
  int font_size_ = 0;
  std::size_t capacity_;
  // The entries' nodes and keys: those of a text dropped serve the next text laid out.
  pool::Resource nodes_;
  pool::List<Entry> entries_{&nodes_};  // most recently used first
  pool::Map<pool::String, pool::List<Entry>::iterator> index_{&nodes_};
  pool::String key_;  // reused to build lookup keys
  std::size_t made_ = 0;
};

// The font file: <exe dir>/assets/font.ttf when present, else the build's configured font.
std::string FontPath();

}  // namespace backend
