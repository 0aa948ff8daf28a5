#include "platform/backend/render/shape_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace backend {
namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDeg = kPi / 180.0f;
// Half the feather: the ring runs from half a pixel inside the outline to half a pixel outside.
constexpr float kHalfFeather = 0.5f;

float Cross(Vec2 a, Vec2 b) {
  return a.x * b.y - a.y * b.x;
}
float Dot(Vec2 a, Vec2 b) {
  return a.x * b.x + a.y * b.y;
}

MeshVertex Lerp(const MeshVertex& a, const MeshVertex& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.r + (b.r - a.r) * t,
          a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

MeshVertex Moved(MeshVertex v, Vec2 d, float alpha_scale) {
  v.x += d.x;
  v.y += d.y;
  v.a *= alpha_scale;
  return v;
}

void Triangle(std::vector<MeshVertex>& out, const MeshVertex& a, const MeshVertex& b,
              const MeshVertex& c) {
  out.push_back(a);
  out.push_back(b);
  out.push_back(c);
}

// Appends `n` points of an elliptic arc from a0 to a1 (radians), both ends included when
// `include_end`.
void Arc(std::vector<Vec2>& loop, Vec2 c, float rx, float ry, float a0, float a1, int n,
         bool include_end) {
  int last = include_end ? n : n - 1;
  for (int i = 0; i <= last; ++i) {
    float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    loop.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
}

// Outward vertex normals of a closed outline, already scaled by the miter length.
void OutlineNormals(const std::vector<MeshVertex>& p, std::vector<Vec2>& normals) {
  const std::size_t n = p.size();
  normals.resize(n);
  float area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const MeshVertex& a = p[i];
    const MeshVertex& b = p[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  const float orient = area >= 0 ? 1.0f : -1.0f;
  auto edge_normal = [&](std::size_t i) {
    const MeshVertex& a = p[i];
    const MeshVertex& b = p[(i + 1) % n];
    return Vec2{(b.y - a.y) * orient, -(b.x - a.x) * orient}.Normalized();
  };
  Vec2 prev = edge_normal(n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    Vec2 next = edge_normal(i);
    Vec2 sum = prev + next;
    Vec2 dir = sum.Length() > 1e-3f ? sum.Normalized() : next;
    float cos_half = Dot(dir, next);
    // Limit the miter so that needle-sharp tips do not throw the feather far out.
    float miter = cos_half > 1.0f / 3.0f ? 1.0f / cos_half : 3.0f;
    normals[i] = dir * miter;
    prev = next;
  }
}

// A convex polygon during clipping: a triangle cut by at most four lines stays small.
struct Poly {
  std::array<MeshVertex, 16> v;
  int n = 0;
};

// d(v) = kx * x + ky * y + c, in pixels when (kx, ky) is a unit vector.
struct Line {
  float kx, ky, c;
  float D(const MeshVertex& v) const { return kx * v.x + ky * v.y + c; }
};

// Keeps the part of `in` where line.D >= offset (Sutherland-Hodgman).
void ClipPoly(const Poly& in, const Line& line, float offset, Poly& out) {
  out.n = 0;
  for (int i = 0; i < in.n; ++i) {
    const MeshVertex& a = in.v[static_cast<std::size_t>(i)];
    const MeshVertex& b = in.v[static_cast<std::size_t>((i + 1) % in.n)];
    float da = line.D(a) - offset;
    float db = line.D(b) - offset;
    if (da >= 0 && out.n < 16) out.v[static_cast<std::size_t>(out.n++)] = a;
    if ((da >= 0) != (db >= 0) && out.n < 16) {
      out.v[static_cast<std::size_t>(out.n++)] = Lerp(a, b, da / (da - db));
    }
  }
}

}  // namespace

struct ShapeMesher::Paint {
  const Affine* to_px;
  Color base;
  Color top;
  bool gradient;
  float half_h;
  Color tint;

  MeshVertex At(Vec2 local, float shade) const {
    Vec2 p = to_px->Apply(local);
    Color c = base;
    if (gradient) {
      float t = half_h > 0 ? std::clamp((local.y + half_h) / (2 * half_h), 0.0f, 1.0f) : 0.5f;
      c = {c.r + (top.r - c.r) * t, c.g + (top.g - c.g) * t, c.b + (top.b - c.b) * t,
           c.a + (top.a - c.a) * t};
    }
    auto shaded = [shade](float v) {
      // Above 1 a shade lightens towards white, so highlights work on saturated colours too.
      return shade <= 1 ? v * shade : v + (1 - v) * std::min(shade - 1, 1.0f);
    };
    return {p.x,
            p.y,
            std::clamp(shaded(c.r) * tint.r, 0.0f, 1.0f),
            std::clamp(shaded(c.g) * tint.g, 0.0f, 1.0f),
            std::clamp(shaded(c.b) * tint.b, 0.0f, 1.0f),
            std::clamp(c.a * tint.a, 0.0f, 1.0f)};
  }
};

int ShapeMesher::Segments(float radius_px, float arc_degrees) const {
  const float arc = std::fabs(arc_degrees) * kDeg;
  if (radius_px < 1.0f) return std::max(3, static_cast<int>(std::ceil(arc / (kPi / 4))));
  // Chords within about a pixel of the true curve, and at least 16 a full turn so that small
  // coins stay round.
  float step = 2.0f * std::acos(std::max(0.0f, 1.0f - 1.0f / radius_px));
  int n = static_cast<int>(std::ceil(arc / std::max(step, 1e-3f)));
  if (radius_px >= 6.0f) n = std::max(n, static_cast<int>(std::ceil(16.0f * arc / (2 * kPi))));
  int cap = std::max(4, static_cast<int>(std::ceil(256.0f * arc / (2 * kPi))));
  return std::clamp(n, 3, cap);
}

void ShapeMesher::Fill(const Paint& paint, Vec2 centre, float shade) {
  px_.clear();
  for (Vec2 p : loop_) {
    MeshVertex v = paint.At(p, shade);
    if (!px_.empty()) {
      const MeshVertex& last = px_.back();
      if (std::fabs(last.x - v.x) < 0.02f && std::fabs(last.y - v.y) < 0.02f) continue;
    }
    px_.push_back(v);
  }
  while (px_.size() > 1 && std::fabs(px_.front().x - px_.back().x) < 0.02f &&
         std::fabs(px_.front().y - px_.back().y) < 0.02f) {
    px_.pop_back();
  }
  const std::size_t n = px_.size();
  if (n < 3) return;
  OutlineNormals(px_, normals_);
  // The inner edge of the feather ring: the solid part's outline.
  px_inner_.resize(n);
  for (std::size_t i = 0; i < n; ++i) px_inner_[i] = Moved(px_[i], normals_[i] * -kHalfFeather, 1);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = (i + 1) % n;
    MeshVertex out_i = Moved(px_[i], normals_[i] * kHalfFeather, 0);
    MeshVertex out_j = Moved(px_[j], normals_[j] * kHalfFeather, 0);
    Triangle(tris_, px_inner_[i], out_i, out_j);
    Triangle(tris_, px_inner_[i], out_j, px_inner_[j]);
  }
  // A convex outline is filled with a strip zigzagging across it: short, squat triangles. Any
  // other is fanned from its centre, about which it is star-shaped.
  bool convex = true;
  float turn = 0;
  for (std::size_t i = 0; i < n && convex; ++i) {
    const MeshVertex& a = px_[i];
    const MeshVertex& b = px_[(i + 1) % n];
    const MeshVertex& c = px_[(i + 2) % n];
    float cross = Cross({b.x - a.x, b.y - a.y}, {c.x - b.x, c.y - b.y});
    if (std::fabs(cross) < 1e-4f) continue;
    if (turn == 0)
      turn = cross;
    else if ((cross > 0) != (turn > 0))
      convex = false;
  }
  if (convex) {
    std::size_t lo = 0, hi = n - 1;
    bool left = true;
    while (hi - lo >= 2) {
      if (left) {
        Triangle(tris_, px_inner_[lo], px_inner_[lo + 1], px_inner_[hi]);
        ++lo;
      } else {
        Triangle(tris_, px_inner_[lo], px_inner_[hi - 1], px_inner_[hi]);
        --hi;
      }
      left = !left;
    }
  } else {
    const MeshVertex c = paint.At(centre, shade);
    for (std::size_t i = 0; i < n; ++i) Triangle(tris_, c, px_inner_[i], px_inner_[(i + 1) % n]);
  }
}

void ShapeMesher::Band(const Paint& paint, float shade) {
  const std::size_t n = loop_.size();
  if (n < 3 || inner_.size() != n) return;
  px_.clear();
  px_inner_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    px_.push_back(paint.At(loop_[i], shade));
    px_inner_.push_back(paint.At(inner_[i], shade));
  }
  OutlineNormals(px_, normals_);
  OutlineNormals(px_inner_, normals_inner_);
  // A hairline ring gets a thinner feather so that its two edges do not cross.
  float thickness = std::hypot(px_[0].x - px_inner_[0].x, px_[0].y - px_inner_[0].y);
  float half = std::min(kHalfFeather, thickness * 0.5f);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t j = (i + 1) % n;
    MeshVertex a_in_i = Moved(px_[i], normals_[i] * -half, 1);
    MeshVertex a_in_j = Moved(px_[j], normals_[j] * -half, 1);
    MeshVertex a_out_i = Moved(px_[i], normals_[i] * kHalfFeather, 0);
    MeshVertex a_out_j = Moved(px_[j], normals_[j] * kHalfFeather, 0);
    MeshVertex b_in_i = Moved(px_inner_[i], normals_inner_[i] * half, 1);
    MeshVertex b_in_j = Moved(px_inner_[j], normals_inner_[j] * half, 1);
    MeshVertex b_out_i = Moved(px_inner_[i], normals_inner_[i] * -kHalfFeather, 0);
    MeshVertex b_out_j = Moved(px_inner_[j], normals_inner_[j] * -kHalfFeather, 0);
    Triangle(tris_, a_in_i, a_in_j, b_in_j);
    Triangle(tris_, a_in_i, b_in_j, b_in_i);
    Triangle(tris_, a_in_i, a_out_i, a_out_j);
    Triangle(tris_, a_in_i, a_out_j, a_in_j);
    Triangle(tris_, b_in_i, b_out_j, b_out_i);
    Triangle(tris_, b_in_i, b_in_j, b_out_j);
  }
}

// The rect being meshed: half its size in local units, and how it scales to pixels.
struct ShapeMesher::Box {
  float hw, hh;  // half width and half height, local units
  float sx, sy;  // pixels per local unit along x and y
  float r_px;    // the larger half extent, in pixels
  // Shapes drawn in their own natural box map it onto the rect: (x, y) in [-bx, bx] x [-by, by].
  Vec2 Natural(float x, float y, float bx, float by) const { return {x / bx * hw, y / by * hh}; }
};

void ShapeMesher::Append(const Image& image, Vec2 size, const Affine& to_px, Color tint,
                         std::vector<MeshVertex>& out) {
  const float w = size.x, h = size.y;
  if (!(w > 0) || !(h > 0)) return;
  const bool radial = image.fillMethod == Image::FillMethod::Radial360;
  const float fill = std::isfinite(image.fillAmount) ? image.fillAmount : 0.0f;
  if (radial && fill <= 0) return;
  const bool gradient = image.gradientTop.a > 0;
  if (image.color.a * tint.a <= 0 && (!gradient || image.gradientTop.a * tint.a <= 0)) return;

  const float hw = w * 0.5f, hh = h * 0.5f;
  const float sx = to_px.ex.Length(), sy = to_px.ey.Length();
  const Box box{hw, hh, sx, sy, std::max(hw * sx, hh * sy)};
  const Paint paint{&to_px, image.color, image.gradientTop, gradient, hh, tint};
  tris_.clear();

  switch (image.shape) {
    case Image::Shape::Glow:
      break;  // a texture, not a mesh: the scene drawer lays it down
    case Image::Shape::Rect:
      loop_.assign({{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}});
      Fill(paint, {0, 0}, 1);
      break;
    case Image::Shape::RoundedRect:
      RoundedRect(paint, box, image.cornerRadius);
      break;
    case Image::Shape::Ellipse:
      Ellipse(loop_, {0, 0}, hw, hh, box);
      Fill(paint, {0, 0}, 1);
      break;
    case Image::Shape::Ring:
      Ring(paint, box, image.ringThickness);
      break;
    case Image::Shape::Heart:
      Heart(paint, box);
      break;
    case Image::Shape::Triangle:
      loop_.assign({{0, hh}, {-hw, -hh}, {hw, -hh}});
      Fill(paint, {0, -hh / 3}, 1);
      break;
    case Image::Shape::Star:
      Star(paint, box);
      break;
    case Image::Shape::Coin:
      Coin(paint, box);
      break;
    case Image::Shape::Gem:
      Gem(paint, box);
      break;
    case Image::Shape::Drop:
      Drop(paint, box);
      break;
    case Image::Shape::Keyhole:
      Keyhole(paint, box);
      break;
  }

  if (radial && fill < 1) {
    Clip(image, size, to_px, out);
  } else {
    out.insert(out.end(), tris_.begin(), tris_.end());
  }
}

void ShapeMesher::Ellipse(std::vector<Vec2>& loop, Vec2 c, float rx, float ry, const Box& box) {
  loop.clear();
  int n = Segments(std::max(rx * box.sx, ry * box.sy), 360);
  Arc(loop, c, rx, ry, 0, 2 * kPi, n, false);
}

void ShapeMesher::RoundedRect(const Paint& paint, const Box& box, float corner_radius) {
  const float hw = box.hw, hh = box.hh;
  const float r = std::clamp(corner_radius, 0.0f, std::min(hw, hh));
  loop_.clear();
  if (r <= 0) {
    loop_.assign({{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}});
  } else {
    const int n = Segments(r * std::max(box.sx, box.sy), 90);
    const float ix = hw - r, iy = hh - r;
    Arc(loop_, {ix, -iy}, r, r, -kPi / 2, 0, n, true);
    Arc(loop_, {ix, iy}, r, r, 0, kPi / 2, n, true);
    Arc(loop_, {-ix, iy}, r, r, kPi / 2, kPi, n, true);
    Arc(loop_, {-ix, -iy}, r, r, kPi, 1.5f * kPi, n, true);
  }
  Fill(paint, {0, 0}, 1);
}

void ShapeMesher::Ring(const Paint& paint, const Box& box, float thickness) {
  const float t = std::clamp(thickness, 0.0f, 1.0f);
  if (t <= 0) return;
  Ellipse(loop_, {0, 0}, box.hw, box.hh, box);
  if (t >= 1) {
    Fill(paint, {0, 0}, 1);
    return;
  }
  inner_.clear();
  for (Vec2 p : loop_) inner_.push_back(p * (1 - t));
  Band(paint, 1);
}

void ShapeMesher::Heart(const Paint& paint, const Box& box) {
  // The classic heart curve; x in [-16, 16], y in [-17, 11.92]. It is star-shaped about
  // (0, -3), which the fan needs.
  constexpr float kTop = 11.9231f, kBottom = -17.0f;
  constexpr float kMid = (kTop + kBottom) / 2, kHalf = (kTop - kBottom) / 2;
  loop_.clear();
  const int n = std::max(32, Segments(box.r_px, 360) * 2);
  for (int i = 0; i < n; ++i) {
    float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
    float s = std::sin(a);
    float x = 16 * s * s * s;
    float y = 13 * std::cos(a) - 5 * std::cos(2 * a) - 2 * std::cos(3 * a) - std::cos(4 * a);
    loop_.push_back(box.Natural(x, y - kMid, 16, kHalf));
  }
  Fill(paint, box.Natural(0, -3 - kMid, 16, kHalf), 1);
}

void ShapeMesher::Star(const Paint& paint, const Box& box) {
  // Five points, one straight up; a chunky inner radius reads better at icon sizes.
  constexpr float kInner = 0.48f;
  const float bx = std::cos(18 * kDeg);      // half width of a unit star
  const float by_lo = -std::cos(36 * kDeg);  // its lowest point
  const float mid = (1 + by_lo) / 2, half = (1 - by_lo) / 2;
  loop_.clear();
  for (int i = 0; i < 10; ++i) {
    float a = (90.0f + 36.0f * static_cast<float>(i)) * kDeg;
    float r = i % 2 == 0 ? 1.0f : kInner;
    loop_.push_back(box.Natural(r * std::cos(a), r * std::sin(a) - mid, bx, half));
  }
  Fill(paint, box.Natural(0, -mid, bx, half), 1);
}

void ShapeMesher::Coin(const Paint& paint, const Box& box) {
  // A darker rim, the face, and a thin engraved ring inside the face.
  const float hw = box.hw, hh = box.hh;
  Ellipse(loop_, {0, 0}, hw, hh, box);
  Fill(paint, {0, 0}, 0.72f);
  Ellipse(loop_, {0, 0}, hw * 0.84f, hh * 0.84f, box);
  Fill(paint, {0, 0}, 1);
  Ellipse(loop_, {0, 0}, hw * 0.68f, hh * 0.68f, box);
  inner_.clear();
  for (Vec2 p : loop_) inner_.push_back(p * (0.6f / 0.68f));
  Band(paint, 0.8f);
  Ellipse(loop_, {-hw * 0.2f, hh * 0.22f}, hw * 0.16f, hh * 0.1f, box);
  Fill(paint, {-hw * 0.2f, hh * 0.22f}, 1.35f);
}

void ShapeMesher::Gem(const Paint& paint, const Box& box) {
  // A brilliant seen from the side: table, crown and pavilion facets over the outline.
  const float hw = box.hw, hh = box.hh;
  const Vec2 A{-0.5f, 1}, B{0.5f, 1}, C{1, 0.3f}, D{0, -1}, E{-1, 0.3f};
  const Vec2 G1{-0.38f, 0.3f}, G2{0.38f, 0.3f};
  auto facet = [&](std::initializer_list<Vec2> pts, float shade) {
    loop_.clear();
    Vec2 c{};
    for (Vec2 p : pts) {
      loop_.push_back({p.x * hw, p.y * hh});
      c = c + p;
    }
    c = c * (1.0f / static_cast<float>(pts.size()));
    Fill(paint, {c.x * hw, c.y * hh}, shade);
  };
  facet({A, E, D, C, B}, 1.0f);
  facet({A, E, G1}, 1.12f);
  facet({A, G1, G2, B}, 1.3f);
  facet({B, G2, C}, 0.95f);
  facet({E, D, G1}, 0.8f);
  facet({G1, D, G2}, 1.02f);
  facet({G2, D, C}, 0.66f);
}

void ShapeMesher::Drop(const Paint& paint, const Box& box) {
  // Point up, round below; natural box 0.72 x 1 (half: 0.36 x 0.5).
  constexpr float kR = 0.36f, kCy = -0.14f, kTip = 0.5f;
  const float reach = std::acos(kR / (kTip - kCy));
  loop_.clear();
  loop_.push_back(box.Natural(0, kTip, kR, 0.5f));
  const float a0 = kPi / 2 + reach, a1 = kPi / 2 - reach + 2 * kPi;
  const int n = Segments(box.r_px, (a1 - a0) / kDeg);
  for (int i = 0; i <= n; ++i) {
    float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    loop_.push_back(box.Natural(kR * std::cos(a), kCy + kR * std::sin(a), kR, 0.5f));
  }
  Fill(paint, box.Natural(0, kCy, kR, 0.5f), 1);
}

void ShapeMesher::Keyhole(const Paint& paint, const Box& box) {
  // A round head over a flared slot; natural box 0.64 x 1 (half: 0.32 x 0.5).
  constexpr float kR = 0.32f, kCy = 0.18f, kNeck = 0.13f, kFoot = 0.25f;
  const float neck_y = kCy - std::sqrt(kR * kR - kNeck * kNeck);
  const float a0 = std::atan2(neck_y - kCy, kNeck);
  const float a1 = kPi - a0;
  loop_.clear();
  const int n = Segments(box.r_px * kR / 0.5f, (a1 - a0) / kDeg);
  for (int i = 0; i <= n; ++i) {
    float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    loop_.push_back(box.Natural(kR * std::cos(a), kCy + kR * std::sin(a), kR, 0.5f));
  }
  loop_.push_back(box.Natural(-kFoot, -0.5f, kR, 0.5f));
  loop_.push_back(box.Natural(kFoot, -0.5f, kR, 0.5f));
  // Star-shaped about the middle of the neck: the head above it and the slot below are both
  // convex.
  Fill(paint, box.Natural(0, neck_y, kR, 0.5f), 1);
}

void ShapeMesher::Clip(const Image& image, Vec2 size, const Affine& to_px,
                       std::vector<MeshVertex>& out) {
  const float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
  const float sweep = 360.0f * fill;
  const Vec2 o = to_px.origin;
  // The sector is measured in the rect's normalised space, so a wide ellipse at 0.25 still
  // shows exactly its top-right quarter.
  auto dir = [&](float degrees) {
    float a = degrees * kDeg;
    return to_px.ApplyDir({std::sin(a) * size.x * 0.5f, std::cos(a) * size.y * 0.5f}).Normalized();
  };

  // Split the sector into pieces of at most 90 degrees, each the intersection of two
  // half-planes. Only the sector's own two edges are feathered; the cuts between pieces are
  // exact, so the pieces meet without a seam.
  for (int piece = 0; piece * 90.0f < sweep; ++piece) {
    const float from = piece * 90.0f;
    const float to = std::min(from + 90.0f, sweep);
    if (to - from < 1e-3f) break;
    Vec2 a = dir(from), b = dir(to);
    float s = Cross(a, b) >= 0 ? 1.0f : -1.0f;
    Line lines[2] = {{-s * a.y, s * a.x, 0}, {s * b.y, -s * b.x, 0}};
    for (Line& l : lines) l.c = -(l.kx * o.x + l.ky * o.y);
    const bool feather[2] = {piece == 0, to >= sweep};

    for (std::size_t t = 0; t + 2 < tris_.size(); t += 3) {
      Poly tri;
      tri.n = 3;
      tri.v[0] = tris_[t];
      tri.v[1] = tris_[t + 1];
      tri.v[2] = tris_[t + 2];
      // Two lines, each either a hard cut or a one-pixel ramp: at most four pieces.
      Poly stage1[2];
      int n1 = 0;
      auto cut = [](const Poly& in, const Line& l, bool soft, Poly* outp) -> int {
        if (!soft) {
          ClipPoly(in, l, 0, outp[0]);
          return outp[0].n >= 3 ? 1 : 0;
        }
        Poly band;
        ClipPoly(in, l, -kHalfFeather, band);
        if (band.n < 3) return 0;
        int k = 0;
        ClipPoly(band, l, kHalfFeather, outp[k]);
        if (outp[k].n >= 3) ++k;
        Line flipped{-l.kx, -l.ky, -l.c};
        ClipPoly(band, flipped, -kHalfFeather, outp[k]);
        if (outp[k].n >= 3) {
          for (int i = 0; i < outp[k].n; ++i) {
            MeshVertex& v = outp[k].v[static_cast<std::size_t>(i)];
            v.a *= std::clamp(l.D(v) + kHalfFeather, 0.0f, 1.0f);
          }
          ++k;
        }
        return k;
      };
      n1 = cut(tri, lines[0], feather[0], stage1);
      for (int i = 0; i < n1; ++i) {
        Poly stage2[2];
        int n2 = cut(stage1[i], lines[1], feather[1], stage2);
        for (int j = 0; j < n2; ++j) {
          const Poly& p = stage2[j];
          for (int k = 1; k + 1 < p.n; ++k) {
            Triangle(out, p.v[0], p.v[static_cast<std::size_t>(k)],
                     p.v[static_cast<std::size_t>(k + 1)]);
          }
        }
      }
    }
  }
}

}  // namespace backend
