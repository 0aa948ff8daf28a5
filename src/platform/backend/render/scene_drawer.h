#pragma once
// Draws a scene into an SDL renderer. The 1080 x 1920 reference layout (origin at the centre,
// y up) is scaled to fit the target and letterboxed. World objects come first, through the main
// camera, then each Canvas tree in reference units; within each, parents before children and
// siblings in order.

#include <memory>
#include <vector>

#include "platform/backend/render/shape_mesh.h"
#include "platform/engine/math.h"

struct SDL_Renderer;
struct SDL_Vertex;

namespace engine {
class GameObject;
class Image;
class Scene;
}  // namespace engine

namespace backend {

class TextCache;

// Where the reference layout lands in a target of w x h pixels.
struct Letterbox {
  int width = 0, height = 0;  // the target
  float scale = 1;            // pixels per reference unit
  // Reference units (y up, origin centre) to target pixels (y down, origin top-left).
  engine::Vec2 ToPixels(engine::Vec2 ref) const {
    return {width * 0.5f + ref.x * scale, height * 0.5f - ref.y * scale};
  }
  engine::Vec2 ToReference(engine::Vec2 px) const {
    return {(px.x - width * 0.5f) / scale, (height * 0.5f - px.y) / scale};
  }
  static Letterbox Fit(int width, int height);
};

// What the last Draw sent to the renderer: for benchmarks and tests.
struct DrawStats {
  long long vertices = 0;  // triangle corners, texture quads included
  double covered = 0;      // the drawn triangles' area, clipped to the target, in pixels
};

class SceneDrawer {
 public:
  explicit SceneDrawer(SDL_Renderer* renderer);
  ~SceneDrawer();
  SceneDrawer(const SceneDrawer&) = delete;
  SceneDrawer& operator=(const SceneDrawer&) = delete;

  // Clears the whole target (bars, then the camera's background) and draws the scene, which
  // may be null. Does not present.
  void Draw(const engine::Scene* scene);
  // The mapping of the last Draw (or of the renderer's current output when none yet).
  const Letterbox& letterbox() const { return box_; }
  // Off by default: measuring the covered area clips every triangle once more.
  void set_measure_coverage(bool on) { measure_coverage_ = on; }
  const DrawStats& stats() const { return stats_; }
  // Forgets every cached texture (after the renderer lost them, e.g. a device reset).
  void DropTextures();

 private:
  enum class Space { World, Canvas };
  void DrawTree(const engine::GameObject& object, Space space, float alpha);
  void DrawObject(const engine::GameObject& object, Space space, float alpha);
  Affine ToPixels(const engine::GameObject& object, Space space) const;
  void Flush();
  void Count(const SDL_Vertex* v, int n);
  void CountQuad(float x, float y, float w, float h);

  SDL_Renderer* renderer_;
  std::unique_ptr<TextCache> text_;
  ShapeMesher mesher_;
  Letterbox box_;
  std::vector<MeshVertex> batch_;
  std::vector<SDL_Vertex> sdl_vertices_;
  std::vector<const engine::Image*> dimmed_;
  bool measure_coverage_ = false;
  DrawStats stats_;  // targets of non-interactable buttons
};

}  // namespace backend
