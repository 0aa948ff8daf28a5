/*
 * Turns gathered mesh triangles into SDL geometry calls and keeps the frame's tally. Begin clears
 * the tally and sets the target size that areas are clipped to; Flush then converts, counts and
 * draws what was appended and empties the list. Drawing done by the caller adds to the same totals
 * through Count and CountQuad. Vertices are counted in either case, the covered area only while
 * measuring is on.
 */
#include "platform/backend/render/triangle_batch.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "platform/backend/render/dirty_regions.h"

namespace backend {
namespace {

using engine::Vec2;

// The area of triangle abc inside the rectangle [0, w] x [0, h].
double ClippedArea(Vec2 a, Vec2 b, Vec2 c, float w, float h) {
  // Each of the four cuts adds at most one corner to a convex shape, so 7 is the most that 10
  // places must hold.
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
      // The edge crosses the limit, so `dp` and `dq` differ and the division holds. With -2 and 6
      // the crossing lies at -2 / -8, a quarter of the way from p to q.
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
  // The sign depends only on the winding. Triangle (0,0), (4,0), (0,4) cut at w = 2 becomes (0,0),
  // (2,0), (2,2), (0,4): the sum is 12, the area 6.
  return std::fabs(area) * 0.5;
}

}  // namespace

TriangleBatch::TriangleBatch(SDL_Renderer* renderer) : renderer_(renderer) {
  vertices_.reserve(8192);
  sdl_vertices_.reserve(8192);
}

void TriangleBatch::Begin(int width, int height) {
  width_ = width;
  height_ = height;
  stats_ = {};
  stats_.pixels = static_cast<long long>(width) * height;
}

void TriangleBatch::Flush() {
  if (vertices_.empty()) return;
  sdl_vertices_.resize(vertices_.size());
  // The mesher hands over colours already within 0..1.
  auto byte = [](float v) { return static_cast<Uint8>(v * 255.0f + 0.5f); };
  for (std::size_t i = 0; i < vertices_.size(); ++i) {
    const MeshVertex& v = vertices_[i];
    SDL_Vertex& out = sdl_vertices_[i];
    out.position = {v.x, v.y};
    out.color = {byte(v.r), byte(v.g), byte(v.b), byte(v.a)};
    out.tex_coord = {0, 0};
  }
  Count(sdl_vertices_.data(), static_cast<int>(sdl_vertices_.size()));
  // Runs of opaque triangles go without blending: the software renderer then fills them
  // straight, instead of through a scratch surface blended over the target.
  const std::size_t n = sdl_vertices_.size() - sdl_vertices_.size() % 3;
  // Tested on the rounded byte: an alpha of 0.999 becomes 255 and counts as opaque.
  auto opaque = [this](std::size_t t) {
    return sdl_vertices_[t].color.a == 255 && sdl_vertices_[t + 1].color.a == 255 &&
           sdl_vertices_[t + 2].color.a == 255;
  };
  // Only neighbours are joined, which keeps the drawing order: opaque, opaque, clear, opaque takes
  // three calls.
  for (std::size_t start = 0; start < n;) {
    const bool solid = opaque(start);
    std::size_t end = start + 3;
    while (end < n && opaque(end) == solid) end += 3;
    SDL_SetRenderDrawBlendMode(renderer_, solid ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    screen::RenderGeometry(renderer_, nullptr, sdl_vertices_.data() + start,
                           static_cast<int>(end - start));
    start = end;
  }
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
  vertices_.clear();
}

void TriangleBatch::CountQuad(float x, float y, float w, float h) {
  stats_.vertices += 4;
  if (!measure_coverage_) return;
  const float x0 = std::max(x, 0.0f), y0 = std::max(y, 0.0f);
  const float x1 = std::min(x + w, static_cast<float>(width_));
  const float y1 = std::min(y + h, static_cast<float>(height_));
  if (x1 > x0 && y1 > y0) stats_.covered += static_cast<double>(x1 - x0) * (y1 - y0);
}

void TriangleBatch::Count(const SDL_Vertex* v, int n) {
  stats_.vertices += n;
  if (!measure_coverage_) return;
  const float w = static_cast<float>(width_), h = static_cast<float>(height_);
  for (int i = 0; i + 2 < n; i += 3) {
    stats_.covered +=
        ClippedArea({v[i].position.x, v[i].position.y}, {v[i + 1].position.x, v[i + 1].position.y},
                    {v[i + 2].position.x, v[i + 2].position.y}, w, h);
  }
}

}  // namespace backend
