#pragma once
// Coloured triangles gathered in drawing order and sent to the renderer in as few calls as keep
// that order; and the count of what a frame sent, texture copies included, for benchmarks and
// tests.

#include <vector>

#include "platform/backend/render/shape_mesh.h"

struct SDL_Renderer;
struct SDL_Vertex;

namespace backend {

// What the last Draw sent to the renderer: for benchmarks and tests.
struct DrawStats {
  long long vertices = 0;  // triangle corners, texture quads included
  double covered = 0;      // the drawn triangles' area, clipped to the target, in pixels
  long long pixels = 0;    // of the target, drawn again: all of it, or the regions that changed
};

class TriangleBatch {
 public:
  explicit TriangleBatch(SDL_Renderer* renderer);

  // Where the mesher appends the triangles to draw next.
  std::vector<MeshVertex>& vertices() { return vertices_; }
  // Sends what was gathered, in order. Whatever is drawn otherwise (a texture copy) must come
  // after a Flush, so that it lands over what went before it.
  void Flush();

  // A frame begins on a target of `width` x `height` pixels: the counts start again.
  void Begin(int width, int height);
  // A texture copy to (x, y, w, h), drawn by the caller.
  void CountQuad(float x, float y, float w, float h);
  // Of the target, only `pixels` were drawn again this frame.
  void CountPixels(long long pixels) { stats_.pixels = pixels; }
  // Triangles drawn by the caller.
  void Count(const SDL_Vertex* v, int n);
  // Off by default: measuring the covered area clips every triangle once more.
  void set_measure_coverage(bool on) { measure_coverage_ = on; }
  const DrawStats& stats() const { return stats_; }

 private:
  SDL_Renderer* renderer_;
  std::vector<MeshVertex> vertices_;
  std::vector<SDL_Vertex> sdl_vertices_;
  int width_ = 0, height_ = 0;
  bool measure_coverage_ = false;
  DrawStats stats_;
};

}  // namespace backend
