#pragma once
// Draws a scene into an SDL renderer. The 1080 x 1920 reference layout (origin at the centre,
// y up) is scaled to fit the target; the world and the backdrops reach past it to the target's
// edges, the canvases stay inside it. World objects come first, through the main
// camera, then each Canvas tree in reference units; within each, parents before children and
// siblings in order.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend/render/shape_mesh.h"
#include "platform/engine/math.h"
#include "platform/engine/ui.h"

struct SDL_Color;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Vertex;

namespace engine {
class GameObject;
class Image;
class Scene;
class Text;
}  // namespace engine

namespace backend {

class SpriteCache;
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

  // Covers the whole target (the world, or the camera's background) and draws the scene, which
  // may be null. Does not present.
  void Draw(const engine::Scene* scene);
  // Draws the canvases of the overlay scene over what Draw left, in the same letterbox.
  void DrawOverlay(const engine::Scene& overlay);
  // The mapping of the last Draw (or of the renderer's current output when none yet).
  const Letterbox& letterbox() const { return box_; }
  // Off by default: measuring the covered area clips every triangle once more.
  void set_measure_coverage(bool on) { measure_coverage_ = on; }
  const DrawStats& stats() const { return stats_; }
  // Lays out a label on a canvas as the next Draw would, so that its first drawing finds it
  // ready (a scene loading in the background has its labels laid out as they are built).
  void Prepare(const engine::Text& label);
  // The same, a little at a time: PrepareLater notes the label as it is now, and each
  // PrepareNext lays out the oldest one noted; false when none was left. A window spends the
  // time left before its next frame on them, so that no frame of a load pays for many labels.
  void PrepareLater(const engine::Text& label);
  bool PrepareNext();
  std::size_t preparing() const { return pending_texts_.size(); }
  // Forgets every cached texture (after the renderer lost them, e.g. a device reset).
  void DropTextures();
  // Text textures rendered so far (a label drawn again from its texture makes none).
  std::size_t texts_made() const;

 private:
  enum class Space { World, Canvas };
  // Of a world drawn around its still beginning: what of an object is in that beginning, and
  // which part a drawing pass draws.
  enum class Lead { None, Own, Whole };  // Own: the object itself, not all of its children
  enum class Pass { All, Lead, Rest };
  // A texture the drawer owns, kept between frames.
  struct Picture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
  };
  // Whether a picture may be slid by whole pixels to where its content now is: while that
  // keeps moving (a shake, a pan) yes; once it rests off the whole pixel, it is drawn again.
  struct Settling {
    engine::Vec2 last;
    int frames = 0;  // frames in a row at `last`
    bool MaySlide(engine::Vec2 now, engine::Vec2 slide);
    bool Moving(engine::Vec2 now);  // notes `now`; true unless it has rested there a while
  };
  // The backdrop as last drawn: reused while nothing in it changed and it only slid a little.
  struct BackdropCache {
    Picture picture;
    const engine::GameObject* root = nullptr;
    std::uint64_t signature = 0;
    engine::Vec2 origin, ex, ey;  // the root's mapping to pixels when it was drawn
    engine::Vec2 corner;          // the target pixel of the picture's top-left then
    Settling zoom;                // the scale it is shown at, frame after frame
    bool valid = false;
    std::size_t lead = 0;  // how many of the root's children it holds
  };
  // The world (everything outside the canvases) as last drawn, over the camera's background.
  struct WorldCache {
    Picture picture;
    std::uint64_t signature = 0;
    engine::Vec2 origin;  // the target pixel of the world's origin when it was drawn
    int margin = 0;       // the picture reaches this far beyond the view on every side
    Settling settling;
    std::uint64_t last_signature = 0;  // of the last frame, drawn or not
    int changing = 0;                  // frames in a row it changed
    bool valid = false;
  };
  struct Glow {
    int size, steps, alpha;  // the key: texture size, falloff, opacity at the centre (0..255)
    SDL_Texture* texture;
  };

  // How a canvas object has looked relative to its parent, frame after frame.
  struct Still {
    std::uint64_t signature = 0;
    int frames = 0;     // frames in a row it looked the same
    unsigned seen = 0;  // the frame it was last looked at
  };
  // A run of still siblings laid down as one picture in straight alpha: one copy a frame.
  struct RunPicture {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    int x = 0, y = 0;     // its top-left in target pixels when drawn
    engine::Vec2 anchor;  // the parent's origin then, in target pixels
    std::uint64_t signature = 0;
    unsigned used = 0;
    Settling settling;
    bool target = false;  // a render target holding premultiplied colour, or straight pixels
    std::uint64_t last_signature = 0;  // of the last frame, drawn or not
    int changing = 0;                  // frames in a row it changed
  };
  // What the group's two pictures hold: the group they were drawn for, as it looked then.
  // A sibling while DrawChildren looks for runs.
  struct Sibling {
    const engine::GameObject* object;
    std::uint64_t signature;
    float box[4];
    bool still;
  };

  void DrawTree(const engine::GameObject& object, Space space, float alpha);
  // The children of `parent` in order; on a canvas, runs of siblings that keep still are drawn
  // from pictures.
  void DrawChildren(const engine::GameObject& parent, Space space, float alpha);
  // Siblings [first, last) of the scratch list as one picture, drawn again only when changed.
  void DrawRun(std::size_t first, std::size_t last, engine::Vec2 anchor, Space space, float alpha);
  bool Cacheable(const engine::GameObject& object) const;
  void ForgetStill();
  void DrawObject(const engine::GameObject& object, Space space, float alpha);
  Affine ToPixels(const engine::GameObject& object, Space space) const;
  void Flush();
  void Count(const SDL_Vertex* v, int n);
  void CountQuad(float x, float y, float w, float h);

  // The size a label of `px` pixels is rendered at this frame, 0 for its own: a label whose
  // size keeps changing (a zoom, a pop, a breathing button) is drawn scaled from a step size
  // (TextCache::StepSize) rather than rendered anew each frame; once its size has held for a
  // few frames it is drawn as rendered, pixel for pixel.
  int TextRenderSize(const engine::Text& label, int px);
  void DrawGlow(const engine::Image& image, engine::Vec2 size, const Affine& to_px, float alpha);
  SDL_Texture* GlowTexture(int size, int steps, int alpha);
  bool DrawBackdrop(const engine::GameObject& root, Space space, float alpha);
  void DrawGroup(const engine::GameObject& object, Space space, float alpha);
  // The pixel box of everything the tree draws (target pixels); false when it draws nothing.
  bool Bounds(const engine::GameObject& object, Space space, float box[4]);
  int Drawables(const engine::GameObject& object, int enough) const;
  // A plain rectangle on a canvas (one colour, or a vertical gradient) that covers the whole
  // reference area: drawn to the target's edges.
  bool Veil(const engine::Image& image, engine::Vec2 size, const Affine& to_px) const;
  // The root and its first `children` children.
  std::uint64_t Signature(const engine::GameObject& root, std::size_t children) const;
  // `root_alpha` false leaves the root's own group opacity out.
  void MixTree(std::uint64_t& h, const engine::GameObject& o, const engine::GameObject* root,
               bool world, std::size_t children = SIZE_MAX, bool root_alpha = true) const;
  // How many of the children, from the first, have looked the same for a few frames.
  std::size_t StillLead(const engine::GameObject& parent);
  // Lays down the world from its picture, redrawing that first if anything in it changed.
  // False when there is no world to draw or no picture could be made.
  bool DrawWorldPicture(const engine::Scene& scene);
  // A world that keeps changing after a still beginning: that beginning from a picture, the rest
  // drawn over it. False when there is no such beginning.
  bool DrawWorldAroundLead(const engine::Scene& scene, engine::Vec2 origin, std::uint64_t mapping);
  // Draws the world (all of it, or the pass's part) into `c`'s picture over the camera's
  // background, reaching `margin` beyond the target on every side. False when no picture could
  // be made.
  bool RedrawWorld(const engine::Scene& scene, WorldCache& c, int margin, Pass pass);
  // Marks in `lead_` what of the tree of `o` belongs to the still beginning; true when all of it.
  // `cut` is set at the first part that changed.
  bool WalkLead(const engine::GameObject& o, bool& cut, std::uint64_t& signature);
  // How far beyond the view the world and backdrop pictures reach, for slides.
  int Margin() const;
  SDL_Rect ViewInTarget() const;
  void SetArea(int x, int y, int w, int h);
  bool Ensure(Picture& picture, int w, int h);
  void Release(Picture& picture);
  void ViewClip();
  // Draws into `texture` instead of the target: cleared to `clear`, with pixel positions taken
  // from `corner` (the picture's top left in target pixels), `paint` run, then flushed. The
  // texture stays the render target, so the caller may read it back before it sets the target
  // again.
  template <class Paint>
  void DrawIntoPicture(SDL_Texture* texture, const SDL_Color& clear, engine::Vec2 corner,
                       Paint&& paint);

  SDL_Renderer* renderer_;
  std::unique_ptr<TextCache> text_;
  std::unique_ptr<SpriteCache> sprites_;
  ShapeMesher mesher_;
  Letterbox box_;
  int view_[4] = {0, 0, 0, 0};  // x, y, w, h of the reference area in target pixels
  int full_[4] = {0, 0, 0, 0};  // the whole target, where the world and backdrops reach
  int area_[4] = {0, 0, 0, 0};  // what is drawn to now, in target pixels: the view or a picture
  engine::Vec2 offset_;         // subtracted from every pixel position (drawing into a picture)
  std::vector<MeshVertex> batch_;
  std::vector<SDL_Vertex> sdl_vertices_;
  std::vector<const engine::Image*> dimmed_;  // targets of non-interactable buttons
  std::vector<Glow> glows_;                   // most recently used last
  BackdropCache backdrop_;
  WorldCache world_;
  // Of a world drawn around its still beginning: what of each object is in it, the picture.
  std::unordered_map<const engine::GameObject*, Lead> lead_;
  std::unordered_map<const engine::GameObject*, Still> lead_still_;
  WorldCache lead_picture_;
  int lead_changing_ = 0;
  int lead_drawables_ = 0;           // in the lead, this frame
  bool lead_backdrop_left_ = false;  // a backdrop fell outside it
  Pass pass_ = Pass::All;
  SDL_Texture* target_ = nullptr;  // where drawing goes outside pictures: the screen or the world
  // A group fading as a whole, as last drawn: its coverage (on a GPU, its premultiplied colour
  // with it) and its colour, and where they went.
  struct GroupPictures {
    Picture alpha, color;
    std::uint64_t signature = 0;
    engine::Vec2 at;      // the group's origin then, in target pixels
    engine::Vec2 corner;  // the pictures' top-left then, in target pixels
    int w = 0, h = 0;
    bool clipped = false;  // by the view
    Settling settling;
    unsigned used = 0;
    bool valid = false;
  };
  std::unordered_map<const engine::GameObject*, GroupPictures> groups_;
  Picture run_target_;  // where a run is drawn before it is read back
  std::unordered_map<const engine::GameObject*, Still> still_;
  std::unordered_map<const engine::GameObject*, RunPicture> runs_;  // by the run's first object
  std::vector<Sibling> siblings_;
  // How a label's pixel size went, frame after frame.
  struct LabelSize {
    int px = 0;
    int steady = 0;     // frames in a row at `px`
    unsigned seen = 0;  // the frame it was last looked at
  };
  std::unordered_map<const engine::Text*, LabelSize> label_sizes_;
  // A label to lay out: what Prepare takes from it.
  struct PendingText {
    std::string text;
    int px = 0;
    engine::Text::Align align = engine::Text::Align::Center;
    float w = 0, h = 0;
    bool fit = false;
  };
  bool ToPrepare(const engine::Text& label, PendingText& out) const;
  std::deque<PendingText> pending_texts_;
  unsigned label_sizes_pruned_ = 0;  // the frame they were last looked through
  std::vector<std::uint32_t> pixels_;
  unsigned frame_ = 0;
  int premultiplied_ = 0;  // an SDL_BlendMode: source colour already weighted by its alpha
  bool premultiplied_ok_ = false;
  bool software_ = false;   // SDL's software renderer
  bool drawn_ = false;      // something was drawn over the background this frame
  bool offscreen_ = false;  // drawing into a picture now
  bool measure_coverage_ = false;
  DrawStats stats_;
};

}  // namespace backend
