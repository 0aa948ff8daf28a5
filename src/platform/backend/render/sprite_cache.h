#pragma once
// Small shapes that come back frame after frame looking the same (the coins of a payout, dozens
// in flight at once) are drawn from a picture of themselves: one texture copy instead of hundreds
// of triangles each. The picture is the mesher's own drawing of the shape, made once, so it looks
// as the shape does drawn straight; it is laid down on the pixel grid, its centre within a
// quarter of a pixel of the shape's.

#include <cstdint>
#include <vector>

#include "platform/backend/render/shape_mesh.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace backend {

class SpriteCache {
 public:
  // `premultiplied`: an SDL_BlendMode that lays down premultiplied colour, where the renderer has
  // one (0 where not): a picture is then drawn once into its own texture, never read back.
  SpriteCache(SDL_Renderer* renderer, int premultiplied);
  ~SpriteCache();
  SpriteCache(const SpriteCache&) = delete;
  SpriteCache& operator=(const SpriteCache&) = delete;

  // The picture of `image` (its rect `size` local units, mapped by `to_px`, every colour times
  // `tint`) and where to copy it in the current target, or null where the shape is better drawn
  // as triangles: turned, large, partly filled, or not yet seen often enough to be worth a
  // picture. Making a picture draws into a texture of its own and puts the renderer's target
  // and clip back as they were.
  SDL_Texture* Find(const engine::Image& image, engine::Vec2 size, const Affine& to_px,
                    engine::Color tint, SDL_Rect* dst);
  // A frame begins: keys not asked for in a while give their places up.
  void NextFrame();
  // Forgets every picture (after the renderer lost its textures).
  void Clear();

 private:
  // Everything the mesher's drawing depends on, in pixels where it is a size.
  struct Key {
    int shape;
    float color[4], top[4], tint[4];
    float radius, thickness;
    std::int32_t w16, h16;     // the rect in sixteenths of a pixel
    std::int32_t phase[2];     // the centre's place within its pixel, in quarters
    std::int32_t scale256[2];  // the mapping's scale, for the corner radius's segments
    bool operator==(const Key& o) const;
  };
  struct Entry {
    Key key{};
    int uses = 0;       // asks since it was first asked for
    unsigned seen = 0;  // the frame it was last asked for
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;   // the picture's size; the shape's centre is at (w / 2, h / 2) + phase
    bool used = false;  // a slot in use
  };

  bool Make(Entry& e, const engine::Image& image, engine::Vec2 size, const Affine& local,
            engine::Color tint);

  // Draws the mesh into `texture` over `clear` (a grey level; alpha 0 or 255) and, given
  // `out`, reads it back.
  bool Render(SDL_Texture* texture, int w, int h, int clear, int clear_alpha, std::uint32_t* out);

  SDL_Renderer* renderer_;
  int premultiplied_;
  ShapeMesher mesher_;
  std::vector<MeshVertex> mesh_;
  std::vector<SDL_Vertex> vertices_;
  std::vector<Entry> entries_;  // a fixed number of slots
  std::vector<std::uint32_t> pixels_;
  SDL_Texture* scratch_ = nullptr;
  int scratch_w_ = 0, scratch_h_ = 0;
  unsigned frame_ = 0;
  int made_ = 0;  // pictures made this frame
};

}  // namespace backend
