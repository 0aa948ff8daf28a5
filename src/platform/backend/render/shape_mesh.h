#pragma once
// Tessellates an engine::Image into coloured triangles in target pixels. Every outline gets a
// one-pixel feather ring that fades to alpha 0, which is our antialiasing: SDL's geometry
// renderer has none of its own. Pure math, no SDL, so it can be measured on its own.

#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/ui.h"

namespace backend {

struct MeshVertex {
  float x, y;        // target pixels
  float r, g, b, a;  // straight (not premultiplied) colour, 0..1
};

// An affine map from an object's local space to target pixels.
struct Affine {
  engine::Vec2 origin;  // where local (0, 0) lands
  engine::Vec2 ex;      // where one local unit along x goes (a direction, pixels)
  engine::Vec2 ey;      // the same for local y
  engine::Vec2 Apply(engine::Vec2 p) const {
    return {origin.x + ex.x * p.x + ey.x * p.y, origin.y + ex.y * p.x + ey.y * p.y};
  }
  engine::Vec2 ApplyDir(engine::Vec2 d) const {
    return {ex.x * d.x + ey.x * d.y, ex.y * d.x + ey.y * d.y};
  }
};

class ShapeMesher {
 public:
  // Appends the triangles (three vertices each) of `image`, whose rect is `size` local units
  // centred on the local origin. `tint` multiplies every vertex colour (group opacity, dimming).
  void Append(const engine::Image& image, engine::Vec2 size, const Affine& to_px,
              engine::Color tint, std::vector<MeshVertex>& out);

 private:
  struct Paint;
  struct Box;
  // A filled outline, star-shaped as seen from `centre` (local units); `shade` scales its rgb.
  void Fill(const Paint& paint, engine::Vec2 centre, float shade);
  // The band between two closed outlines of equal point count (outer, then inner).
  void Band(const Paint& paint, float shade);
  void Clip(const engine::Image& image, engine::Vec2 size, const Affine& to_px,
            std::vector<MeshVertex>& out);
  int Segments(float radius_px, float arc_degrees) const;
  // A closed elliptic outline into `loop`, about `c` (local units), fine enough at the box's
  // scale.
  void Ellipse(std::vector<engine::Vec2>& loop, engine::Vec2 c, float rx, float ry, const Box& box);
  // The shapes whose outlines take more than a line, each filling the rect of `box`.
  void RoundedRect(const Paint& paint, const Box& box, float corner_radius);
  void Ring(const Paint& paint, const Box& box, float thickness);
  void Heart(const Paint& paint, const Box& box);
  void Star(const Paint& paint, const Box& box);
  void Coin(const Paint& paint, const Box& box);
  void Gem(const Paint& paint, const Box& box);
  void Drop(const Paint& paint, const Box& box);
  void Keyhole(const Paint& paint, const Box& box);

  // Scratch space, kept between calls so that a frame does not allocate once warmed up.
  std::vector<engine::Vec2> loop_;
  std::vector<engine::Vec2> inner_;
  std::vector<MeshVertex> px_;
  std::vector<MeshVertex> px_inner_;
  std::vector<engine::Vec2> normals_;
  std::vector<engine::Vec2> normals_inner_;
  std::vector<MeshVertex> tris_;
  std::vector<MeshVertex> poly_a_, poly_b_, poly_c_, poly_d_;
};

}  // namespace backend
