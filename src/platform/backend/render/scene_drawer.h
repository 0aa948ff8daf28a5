#pragma once
// Draws a scene into an SDL renderer. The 1080 x 1920 reference layout (origin at the centre,
// y up) is scaled to fit the target; the world and the backdrops reach past it to the target's
// edges, the canvases stay inside it. World objects come first, through the main
// camera, then each Canvas tree in reference units; within each, parents before children and
// siblings in order.
//
// Most of what stands still is laid down from pictures kept between frames, each compared with
// what it holds by a signature of how that looks. The drawer's rooms, a file each:
// scene_drawer.cpp    the frame: the world, then the canvases; trees and objects; pictures' upkeep
// world_picture.cpp   the world as one picture, or its still beginning as one under the rest
// backdrops.cpp       backdrops and veils, which reach the target's edges
// group_pictures.cpp  a group fading as a whole, drawn once and laid down at its opacity
// sibling_runs.cpp    runs of still siblings on a canvas, one picture each
// tree_looks.cpp      what the pictures ask of a tree: its signature, its bounds, what stays still
// glow_textures.cpp   glows, copied from textures of their falloff
// text_preparation.cpp  the size a label is rendered at, and labels laid out ahead of time
// triangle_batch.cpp  the triangles sent in drawing order, and the frame's counts
// dirty_regions.cpp   the frame's drawing to the target noted, and done again only where it changed
// driver_preparation.cpp  each way of drawing shown to the driver once, ahead of the views

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/backend/render/dirty_regions.h"
#include "platform/backend/render/glow_textures.h"
#include "platform/backend/render/node_pool.h"
#include "platform/backend/render/shape_mesh.h"
#include "platform/backend/render/triangle_batch.h"
#include "platform/engine/math.h"
#include "platform/engine/ui.h"

struct SDL_Color;
struct SDL_FRect;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;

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
  // Whether the frame the scene (and the overlay, when one is shown) would give now is the one
  // drawn last: it has looked the same for long enough that every picture the drawer keeps has
  // settled (labels rendered at their own size, pictures redrawn where they came to rest). A
  // window that hears true need neither draw nor present. Call it once a frame, before drawing.
  bool Unchanged(const engine::Scene* scene, const engine::Scene* overlay);
  // What was presented is lost (the window exposed, its pixels dropped): the next frame is drawn,
  // all of it.
  void Invalidate() { invalid_ = redraw_all_ = true; }
  // Off by default. On, Draw and DrawOverlay only note the frame, and Finish draws the parts of
  // it that changed since the frame before: the target must keep what Finish drew (a surface, a
  // window's own pixels), or, on a GPU, the frame is kept in a picture of its own and copied
  // whole to the target. `kept_frame` keeps the frame in a picture on any renderer, as a GPU
  // does (to see that way drawn where a GPU is not at hand).
  void set_dirty_regions(bool on, bool kept_frame = false);
  // Ends the frame Draw began: the regions of the target drawn again (in target pixels), to
  // present. Without dirty regions, the whole target.
  const std::vector<SDL_Rect>& Finish();
  // The mapping of the last Draw (or of the renderer's current output when none yet).
  const Letterbox& letterbox() const { return box_; }
  // Off by default: measuring the covered area clips every triangle once more.
  void set_measure_coverage(bool on) { batch_.set_measure_coverage(on); }
  const DrawStats& stats() const { return batch_.stats(); }
  // Lays out a label on a canvas as the next Draw would, so that its first drawing finds it
  // ready (a scene loading in the background has its labels laid out as they are built).
  void Prepare(const engine::Text& label);
  // The same, a little at a time: PrepareLater notes the label as it is now, and each
  // PrepareNext lays out the oldest one noted; false when none was left. A window spends the
  // time left before its next frame on them, so that no frame of a load pays for many labels.
  void PrepareLater(const engine::Text& label);
  bool PrepareNext();
  std::size_t preparing() const { return pending_texts_.size(); }
  // Shows the driver, one at a time, each way the drawer draws (its blends, filters and
  // targets), by a drawing that changes no pixel, so that a driver that readies a shader for
  // each on first sight does so here rather than in a view; false when all were shown. A window
  // spends the time left before its next frame on them.
  bool PrepareDriverNext();
  static constexpr int kDriverTextures = 4;  // texture shapes it is shown
  // Forgets every cached texture (after the renderer lost them, e.g. a device reset).
  void DropTextures();
  // Text textures rendered so far (a label drawn again from its texture makes none).
  std::size_t texts_made() const;

 private:
  enum class Space { World, Canvas };

  // --- the frame (scene_drawer.cpp) ---------------------------------------------------------
  // The tree of `object`, parents before children, siblings in order.
  void DrawTree(const engine::GameObject& object, Space space, float alpha);
  // The object's own images and labels.
  void DrawObject(const engine::GameObject& object, Space space, float alpha);
  // Every top canvas of the scene, in creation order.
  void DrawCanvases(const engine::Scene& scene);
  // The images of the scene's buttons that cannot be pressed now: drawn dimmed.
  void NoteDimmed(const engine::Scene& scene);
  Affine ToPixels(const engine::GameObject& object, Space space) const;
  // Pictures go when they have not been drawn for a while.
  void ForgetStill();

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
  // How an object has looked, frame after frame: a picture holds it once it keeps still.
  struct Still {
    std::uint64_t signature = 0;
    int frames = 0;     // frames in a row it looked the same
    unsigned seen = 0;  // the frame it was last looked at
  };
  bool Ensure(Picture& picture, int w, int h);
  void Release(Picture& picture);
  // Draws into `texture` instead of the target: cleared to `clear`, with pixel positions taken
  // from `corner` (the picture's top left in target pixels), `paint` run, then flushed. The
  // texture stays the render target, so the caller may read it back before it sets the target
  // again. (Defined in drawer_shared.h.)
  template <class Paint>
  void DrawIntoPicture(SDL_Texture* texture, const SDL_Color& clear, engine::Vec2 corner,
                       Paint&& paint);
  // How far beyond the view the world and backdrop pictures reach, for slides.
  int Margin() const;
  // The reference area in the target, the whole target, or a picture's area: what is drawn to.
  SDL_Rect ViewInTarget() const;
  void SetArea(int x, int y, int w, int h);
  void ViewClip();

  // --- the world's still picture (world_picture.cpp) ----------------------------------------
  // Of a world drawn around its still beginning: what of an object is in that beginning, and
  // which part a drawing pass draws.
  enum class Lead { None, Own, Whole };  // Own: the object itself, not all of its children
  enum class Pass { All, Lead, Rest };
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
  // DrawTree's part in a pass other than All: the lead into its picture, or the rest.
  void DrawTreeInPass(const engine::GameObject& object, float alpha);

  // --- backdrops and veils, to the target's edges (backdrops.cpp) ---------------------------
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
  // A backdrop drawn over the whole target, its margin included; false when it could not be.
  bool DrawBackdropToEdges(const engine::GameObject& root, Space space, float alpha);
  bool DrawBackdrop(const engine::GameObject& root, Space space, float alpha);
  // Where the kept picture, scaled to follow a zoom to `now`, still covers the area drawn to:
  // false when the zoom is not one it can follow.
  bool ScaledBackdrop(const Affine& now, engine::Vec2 at, int w, int h, SDL_FRect& scaled) const;
  // Draws the backdrop's root and its first `lead` children into its picture.
  bool RedrawBackdrop(const engine::GameObject& root, Space space, float alpha, std::size_t lead,
                      engine::Vec2 corner, int w, int h);
  // A plain rectangle on a canvas (one colour, or a vertical gradient) that covers the whole
  // reference area: drawn to the target's edges.
  bool Veil(const engine::Image& image, engine::Vec2 size, const Affine& to_px) const;
  void DrawVeil(const engine::Image& image, engine::Vec2 size, const Affine& to_px,
                engine::Color tint);

  // --- groups fading as one (group_pictures.cpp) --------------------------------------------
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
    float last_alpha = -1;  // the opacity it was laid down at last
    int resting = 0;        // frames in a row at that opacity
    // Where in the pictures anything was drawn, as rects that do not overlap (0: the whole).
    struct Part {
      int x, y, w, h;
    };
    std::array<Part, 16> parts{};
    int part_count = 0;  // -1: nothing drawn
  };
  void DrawGroup(const engine::GameObject& object, Space space, float alpha);
  // Draws the group, opaque, into its pictures placed at `corner`; false when they could not be
  // made.
  // `fading`: its still parts from their runs' pictures.
  bool RedrawGroup(GroupPictures& kept, const engine::GameObject& object, Space space,
                   engine::Vec2 corner, int w, int h, bool fading);
  // Lays the group's pictures down at `alpha`, slid by `slide`: only where it drew.
  void LayDownGroup(const GroupPictures& kept, engine::Vec2 slide, float alpha);
  void LayDownGroupPart(const GroupPictures& kept, const GroupPictures::Part& part, int x, int y,
                        float alpha);
  // Where the group drew, from its children's boxes; `x0`, `y0`: the pictures' corner.
  void FindGroupParts(GroupPictures& kept, const engine::GameObject& object, Space space, int x0,
                      int y0);

  // --- runs of still siblings (sibling_runs.cpp) --------------------------------------------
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
    bool may_slide = false;            // as this frame's first look found
  };
  // A sibling while DrawChildren looks for runs.
  struct Sibling {
    const engine::GameObject* object;
    std::uint64_t signature;
    float box[4];
    bool still;
  };
  // Where a run's picture goes: its top-left and size in the pixels drawn to now, and the corner
  // that drawing into it measures from (as DrawIntoPicture takes it).
  struct RunArea {
    int x, y, w, h;
    engine::Vec2 corner;
  };
  // The children of `parent` in order; on a canvas, runs of siblings that keep still are drawn
  // from pictures.
  void DrawChildren(const engine::GameObject& parent, Space space, float alpha);
  // Siblings [first, last) of the scratch list as one picture, drawn again only when changed.
  void DrawRun(std::size_t first, std::size_t last, engine::Vec2 anchor, Space space, float alpha);
  // Draws the run into `pic`, as premultiplied colour where the renderer can lay that down, or
  // drawn twice and read back. False when no picture could be made.
  bool PaintRunPremultiplied(RunPicture& pic, std::size_t first, std::size_t last, Space space,
                             float alpha, const RunArea& run);
  bool PaintRunReadBack(RunPicture& pic, std::size_t first, std::size_t last, Space space,
                        float alpha, const RunArea& run);
  // The run itself, drawn into the picture's area.
  void PaintRun(std::size_t first, std::size_t last, Space space, float alpha, const RunArea& run);
  // Whether the tree can be held in a run's picture.
  bool Cacheable(const engine::GameObject& object) const;

  // --- how a tree looks to the pictures (tree_looks.cpp) ------------------------------------
  // The pixel box of everything the tree draws (target pixels); false when it draws nothing.
  bool Bounds(const engine::GameObject& object, Space space, float box[4]);
  // How many images and labels the tree draws, counted up to `enough`.
  int Drawables(const engine::GameObject& object, int enough) const;
  // The root and its first `children` children.
  std::uint64_t Signature(const engine::GameObject& root, std::size_t children) const;
  // `root_alpha` false leaves the root's own group opacity out.
  void MixTree(std::uint64_t& h, const engine::GameObject& o, const engine::GameObject* root,
               bool world, std::size_t children = SIZE_MAX, bool root_alpha = true) const;
  // How many of the children, from the first, have looked the same for a few frames.
  std::size_t StillLead(const engine::GameObject& parent);
  // Everything a frame shows: the target's size, the camera, every tree of both scenes.
  std::uint64_t FrameSignature(const engine::Scene* scene, const engine::Scene* overlay) const;

  // --- glows (glow_textures.cpp) ------------------------------------------------------------
  void DrawGlow(const engine::Image& image, engine::Vec2 size, const Affine& to_px, float alpha);

  // --- labels' sizes and their layout ahead of time (text_preparation.cpp) -------------------
  // How a label's pixel size went, frame after frame.
  struct LabelSize {
    int px = 0;
    int steady = 0;     // frames in a row at `px`
    unsigned seen = 0;  // the frame it was last looked at
  };
  // A label to lay out: what Prepare takes from it.
  struct PendingText {
    std::string text;
    int px = 0;
    engine::Text::Align align = engine::Text::Align::Center;
    float w = 0, h = 0;
    bool fit = false;
  };
  // The size a label of `px` pixels is rendered at this frame, 0 for its own: a label whose
  // size keeps changing (a zoom, a pop, a breathing button) is drawn scaled from a step size
  // (TextCache::StepSize) rather than rendered anew each frame; once its size has held for a
  // few frames it is drawn as rendered, pixel for pixel.
  int TextRenderSize(const engine::Text& label, int px);
  bool ToPrepare(const engine::Text& label, PendingText& out) const;

  // --- state --------------------------------------------------------------------------------
  SDL_Renderer* renderer_;
  std::unique_ptr<TextCache> text_;
  std::unique_ptr<SpriteCache> sprites_;
  ShapeMesher mesher_;
  TriangleBatch batch_;
  GlowTextures glows_;
  Letterbox box_;
  int view_[4] = {0, 0, 0, 0};  // x, y, w, h of the reference area in target pixels
  int full_[4] = {0, 0, 0, 0};  // the whole target, where the world and backdrops reach
  int area_[4] = {0, 0, 0, 0};  // what is drawn to now, in target pixels: the view or a picture
  engine::Vec2 offset_;         // subtracted from every pixel position (drawing into a picture)
  std::vector<const engine::Image*> dimmed_;  // targets of non-interactable buttons
  // This frame's canvases outside any other, in creation order, and whether each is passive.
  struct TopCanvas {
    const engine::GameObject* object;
    bool passive;
  };
  std::vector<TopCanvas> top_canvases_;
  unsigned frame_ = 0;
  // Of the frames asked about (Unchanged): the last one's signature, how many in a row had it.
  std::uint64_t frame_signature_ = 0;
  int same_frames_ = 0;
  bool invalid_ = true;
  // Only what changed is drawn: the frame's record, and on a GPU the frame kept between frames.
  bool dirty_regions_ = false;
  bool redraw_all_ = true;
  bool kept_stale_ = true;   // on a GPU: the kept frame is not the one last drawn
  bool kept_frame_ = false;  // the frame is kept in a picture even where the target keeps it
  FrameRecord record_;
  Picture kept_;
  std::vector<SDL_Rect> whole_;
  int premultiplied_ = 0;  // an SDL_BlendMode: source colour already weighted by its alpha
  bool premultiplied_ok_ = false;
  bool software_ = false;          // SDL's software renderer
  bool drawn_ = false;             // something was drawn over the background this frame
  bool offscreen_ = false;         // drawing into a picture now
  SDL_Texture* target_ = nullptr;  // where drawing goes outside pictures: the screen or the world
  SDL_Texture* group_target_ = nullptr;  // the group picture being drawn, on a canvas
  bool in_run_ = false;                  // drawing a run's picture

  // The world's pictures. Of a world drawn around its still beginning: what of each object is in
  // it, the picture.
  WorldCache world_;
  // The nodes of the maps below: a node freed (a map cleared each frame, an object forgotten)
  // serves the next one, so that no frame goes to the heap for them.
  pool::Resource nodes_;
  pool::Map<const engine::GameObject*, Lead> lead_{&nodes_};
  pool::Map<const engine::GameObject*, Still> lead_still_{&nodes_};
  WorldCache lead_picture_;
  int lead_changing_ = 0;
  int lead_drawables_ = 0;           // in the lead, this frame
  bool lead_backdrop_left_ = false;  // a backdrop fell outside it
  Pass pass_ = Pass::All;

  BackdropCache backdrop_;
  pool::Map<const engine::GameObject*, GroupPictures> groups_{&nodes_};

  // How each sibling and backdrop part has looked relative to its parent; the runs' pictures.
  pool::Map<const engine::GameObject*, Still> still_{&nodes_};
  Picture run_target_;  // where a run is drawn before it is read back
  pool::Map<const engine::GameObject*, RunPicture> runs_{&nodes_};  // by first object
  std::vector<Sibling> siblings_;
  std::vector<std::uint32_t> pixels_;

  pool::Map<const engine::Text*, LabelSize> label_sizes_{&nodes_};
  unsigned label_sizes_pruned_ = 0;  // the frame they were last looked through
  std::deque<PendingText> pending_texts_;

  // The driver's preparation (driver_preparation.cpp): the next way to show it, what with.
  bool MakeDriverTextures();
  void ReleaseDriverPreparation();
  int driver_step_ = 0;
  SDL_Texture* driver_textures_[kDriverTextures] = {};
  SDL_Texture* driver_target_ = nullptr;
};

}  // namespace backend
