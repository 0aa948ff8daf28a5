#pragma once
// Only what changed: a frame's drawing to the screen is noted rather than done, compared tile by
// tile with the frame before, and done again only over the tiles whose drawing differs; the rest
// of the screen keeps what it already shows. A tile's drawing is told by a signature of every
// drawing that reaches it, in order: what it draws (a texture and the signature of what that
// texture holds, a copy's rectangles, a triangle's corners) and how (blending, tint, clip).
//
// Everything that draws to the screen goes through the functions below, so that while a frame
// is noted nothing reaches the screen behind the record's back; drawing into a texture goes
// straight on, and what a texture holds is given a new signature each time it is drawn into.

#include <SDL.h>

#include <cstdint>
#include <vector>

namespace backend {

class FrameRecord {
 public:
  // The tile side in pixels: small enough that a needle's sweep or a breathing button marks
  // little beyond itself, large enough that a frame's bookkeeping stays a few microseconds.
  static constexpr int kTile = 16;

  // Notes what goes to the renderer's own output (no target texture set) from now on.
  void Begin(SDL_Renderer* renderer, int width, int height);
  // Whether drawing on `renderer` now is to be noted.
  bool Takes(const SDL_Renderer* renderer) const {
    return recording_ && renderer == renderer_ && SDL_GetRenderTarget(renderer_) == nullptr;
  }
  void Copy(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect* dst);
  void Geometry(SDL_Texture* texture, const SDL_Vertex* vertices, int count);
  void Clear();
  // Ends the note. Draws what changed since the frame last ended (everything when `all`, or
  // when the size changed) into `target`, the output when null. The regions drawn, in pixels.
  const std::vector<SDL_Rect>& End(SDL_Texture* target, bool all);
  // The share of the target that changed since the frame last ended (1 when `all`), before End.
  double Changed(bool all);
  // The record is dropped unfinished (the frame went elsewhere): the next one draws it all.
  void Drop();
  bool recording() const { return recording_; }
  // A texture destroyed while the frame is noted goes once the frame is drawn: a drawing noted
  // before may still copy it.
  void Doom(SDL_Texture* texture) { doomed_.push_back(texture); }
  // Pixels drawn again by the last End.
  long long pixels() const { return pixels_; }

 private:
  enum class Kind : std::uint8_t { Copy, Geometry, Clear };
  struct Op {
    Kind kind;
    SDL_Texture* texture;
    SDL_Rect src;
    bool has_src;
    SDL_FRect dst;
    int first, count;  // vertices
    SDL_BlendMode draw_blend, texture_blend;
    Uint8 r, g, b, a;  // the texture's tint, or the clear's colour
    bool clipped;
    SDL_Rect clip;
    SDL_Rect box;  // what it may touch, in pixels
    // Drawn only whole: a scaled copy cut by a region's clip samples its texture otherwise than
    // the whole copy does.
    bool whole;
  };
  void Note(Op& op);
  void Mark(const SDL_Rect& box, std::uint64_t signature);
  void Replay(const Op& op, const SDL_Rect& region);
  void Regions(bool all);
  void DestroyDoomed();

  SDL_Renderer* renderer_ = nullptr;
  bool recording_ = false;
  bool valid_ = false;  // the output holds what the last End drew
  int width_ = 0, height_ = 0, columns_ = 0, rows_ = 0;
  std::vector<Op> ops_;
  std::vector<SDL_Vertex> vertices_, scratch_;
  std::vector<std::uint64_t> tiles_, last_tiles_;
  std::vector<SDL_Rect> regions_;
  std::vector<std::size_t> open_, next_open_;  // runs of the row above, of this row
  long long pixels_ = 0;
  std::vector<SDL_Texture*> doomed_;
};

namespace screen {

// The one record being noted now, if any (one drawer draws at a time).
FrameRecord*& Recording();

// SDL's drawing calls, noted instead while a record takes them.
int RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
               const SDL_Rect* dst);
int RenderCopyF(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                const SDL_FRect* dst);
int RenderGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices,
                   int count);
int RenderClear(SDL_Renderer* renderer);
// Drawing into a texture, or writing its pixels: what it holds gets a new signature.
int SetRenderTarget(SDL_Renderer* renderer, SDL_Texture* texture);
int UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch);
// Destroys the texture, or, while a frame is noted, once it is drawn.
void DestroyTexture(SDL_Texture* texture);
// The signature of what a texture holds.
std::uint64_t Content(SDL_Texture* texture);

}  // namespace screen
}  // namespace backend
