#include "platform/backend/render/dirty_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace backend {
namespace {

// A word at a time: a frame's thousands of corners are hashed in a few microseconds.
inline void Mix(std::uint64_t& h, std::uint64_t v) {
  h = (h ^ v) * 0x9E3779B97F4A7C15ull;
  h ^= h >> 29;
}
template <class T>
void MixBytes(std::uint64_t& h, const T& value) {
  static_assert(sizeof(T) % 4 == 0);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  for (std::size_t i = 0; i < sizeof(T); i += 4) {
    std::uint32_t word;
    std::memcpy(&word, bytes + i, 4);
    Mix(h, word);
  }
}

constexpr std::uint64_t kSeed = 0x84222325CBF29CE4ull;

bool Intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out) {
  return SDL_IntersectRect(&a, &b, &out) == SDL_TRUE;
}

// The pixels a drawing between (x0, y0) and (x1, y1) may touch: a pixel more on every side, for
// the rasterizer's rounding.
SDL_Rect Reach(float x0, float y0, float x1, float y1) {
  const int left = static_cast<int>(std::floor(x0)) - 1, top = static_cast<int>(std::floor(y0)) - 1;
  return {left, top, static_cast<int>(std::ceil(x1)) + 1 - left,
          static_cast<int>(std::ceil(y1)) + 1 - top};
}

}  // namespace

void FrameRecord::Begin(SDL_Renderer* renderer, int width, int height) {
  if (renderer != renderer_ || width != width_ || height != height_) valid_ = false;
  renderer_ = renderer;
  width_ = width, height_ = height;
  columns_ = (width + kTile - 1) / kTile, rows_ = (height + kTile - 1) / kTile;
  ops_.clear();
  vertices_.clear();
  tiles_.assign(static_cast<std::size_t>(columns_) * rows_, kSeed);
  recording_ = true;
}

void FrameRecord::Drop() {
  recording_ = false;
  valid_ = false;
  ops_.clear();
  vertices_.clear();
  DestroyDoomed();
}

void FrameRecord::DestroyDoomed() {
  for (SDL_Texture* t : doomed_) SDL_DestroyTexture(t);
  doomed_.clear();
}

void FrameRecord::Note(Op& op) {
  SDL_GetRenderDrawBlendMode(renderer_, &op.draw_blend);
  op.texture_blend = SDL_BLENDMODE_NONE;
  op.clipped = SDL_RenderIsClipEnabled(renderer_) == SDL_TRUE;
  op.clip = {0, 0, width_, height_};
  if (op.clipped) SDL_RenderGetClipRect(renderer_, &op.clip);
  if (op.texture) {
    SDL_GetTextureBlendMode(op.texture, &op.texture_blend);
    SDL_GetTextureColorMod(op.texture, &op.r, &op.g, &op.b);
    SDL_GetTextureAlphaMod(op.texture, &op.a);
  }
  const SDL_Rect all{0, 0, width_, height_};
  SDL_Rect bounded;
  if (!Intersect(op.clip, all, bounded)) return;  // clipped away whole
  // How it is drawn, whatever it draws: what the texture holds, blending, tint, clip.
  std::uint64_t how = kSeed;
  Mix(how, static_cast<std::uint64_t>(op.kind));
  Mix(how, op.texture ? screen::Content(op.texture) : 0);
  Mix(how, static_cast<std::uint64_t>(op.draw_blend));
  Mix(how, static_cast<std::uint64_t>(op.texture_blend));
  Mix(how, (std::uint64_t{op.r} << 24) | (std::uint64_t{op.g} << 16) | (op.b << 8) | op.a);
  Mix(how, op.clipped);
  MixBytes(how, bounded);
  if (op.kind == Kind::Geometry) {
    op.whole = op.texture != nullptr;  // a texture mapped onto triangles: sampled as a whole too
    // Triangle by triangle, so that one that moves marks only where it was and is; each one's
    // signature takes its predecessor's corners too, as the renderer may draw a pair as one.
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    std::uint64_t before = 0;
    for (int t = 0; t + 2 < op.count; t += 3) {
      const SDL_Vertex* v = vertices_.data() + op.first + t;
      std::uint64_t own = how;
      float x0 = v[0].position.x, x1 = x0, y0 = v[0].position.y, y1 = y0;
      for (int k = 0; k < 3; ++k) {
        MixBytes(own, v[k]);
        x0 = std::min(x0, v[k].position.x), x1 = std::max(x1, v[k].position.x);
        y0 = std::min(y0, v[k].position.y), y1 = std::max(y1, v[k].position.y);
      }
      std::uint64_t signature = own;
      Mix(signature, before);
      before = own;
      SDL_Rect box;
      if (Intersect(Reach(x0, y0, x1, y1), bounded, box)) Mark(box, signature);
      if (t == 0) lo[0] = x0, lo[1] = y0, hi[0] = x1, hi[1] = y1;
      lo[0] = std::min(lo[0], x0), lo[1] = std::min(lo[1], y0);
      hi[0] = std::max(hi[0], x1), hi[1] = std::max(hi[1], y1);
    }
    if (!Intersect(Reach(lo[0], lo[1], hi[0], hi[1]), bounded, op.box)) return;
  } else if (op.kind == Kind::Copy) {
    if (op.has_src) MixBytes(how, op.src);
    MixBytes(how, op.dst);
    int w = 0, h = 0;
    if (op.has_src) {
      w = op.src.w, h = op.src.h;
    } else {
      SDL_QueryTexture(op.texture, nullptr, nullptr, &w, &h);
    }
    op.whole = std::fabs(op.dst.w - static_cast<float>(w)) > 1e-3f ||
               std::fabs(op.dst.h - static_cast<float>(h)) > 1e-3f;
    if (!Intersect(Reach(op.dst.x, op.dst.y, op.dst.x + op.dst.w, op.dst.y + op.dst.h), bounded,
                   op.box))
      return;
    Mark(op.box, how);
  } else {
    op.box = all;  // a clear takes no clip
    Mark(op.box, how);
  }
  ops_.push_back(op);
}

void FrameRecord::Mark(const SDL_Rect& box, std::uint64_t signature) {
  const int c0 = box.x / kTile, c1 = (box.x + box.w - 1) / kTile;
  const int r0 = box.y / kTile, r1 = (box.y + box.h - 1) / kTile;
  for (int r = r0; r <= r1; ++r) {
    std::uint64_t* row = tiles_.data() + static_cast<std::size_t>(r) * columns_;
    for (int c = c0; c <= c1; ++c) Mix(row[c], signature);
  }
}

void FrameRecord::Copy(SDL_Texture* texture, const SDL_Rect* src, const SDL_FRect* dst) {
  Op op{};
  op.kind = Kind::Copy;
  op.texture = texture;
  op.has_src = src != nullptr;
  if (src) op.src = *src;
  if (dst) {
    op.dst = *dst;
  } else {
    op.dst = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
  }
  Note(op);
}

void FrameRecord::Geometry(SDL_Texture* texture, const SDL_Vertex* vertices, int count) {
  if (count < 3) return;
  Op op{};
  op.kind = Kind::Geometry;
  op.texture = texture;
  op.first = static_cast<int>(vertices_.size());
  op.count = count;
  vertices_.insert(vertices_.end(), vertices, vertices + count);
  const std::size_t size = ops_.size();
  Note(op);
  if (ops_.size() == size) vertices_.resize(static_cast<std::size_t>(op.first));
}

void FrameRecord::Clear() {
  Op op{};
  op.kind = Kind::Clear;
  SDL_GetRenderDrawColor(renderer_, &op.r, &op.g, &op.b, &op.a);
  Note(op);
}

void FrameRecord::Regions(bool all) {
  regions_.clear();
  if (all) {
    regions_.push_back({0, 0, width_, height_});
    return;
  }
  // Runs of changed tiles along each row, a run grown downwards while the row below has the
  // same one.
  std::vector<SDL_Rect>& out = regions_;
  open_.clear();
  for (int r = 0; r < rows_; ++r) {
    next_open_.clear();
    for (int c = 0; c < columns_;) {
      const std::size_t i = static_cast<std::size_t>(r) * columns_ + c;
      if (tiles_[i] == last_tiles_[i]) {
        ++c;
        continue;
      }
      int end = c + 1;
      while (end < columns_ && tiles_[i + (end - c)] != last_tiles_[i + (end - c)]) ++end;
      const SDL_Rect run{c * kTile, r * kTile, (end - c) * kTile, kTile};
      std::size_t at = out.size();
      for (std::size_t k : open_)
        if (out[k].x == run.x && out[k].w == run.w) at = k;
      if (at == out.size())
        out.push_back(run);
      else
        out[at].h += kTile;
      next_open_.push_back(at);
      c = end;
    }
    open_.swap(next_open_);
  }
  // Many small regions cost a pass over every drawing each: neighbours are merged while their
  // union adds little.
  constexpr std::size_t kMost = 12, kWeighed = 32;
  // Far too many to weigh pair by pair: folded two by two in order (neighbours in a row or
  // a column) first.
  while (out.size() > kWeighed) {
    std::size_t n = 0;
    for (std::size_t k = 0; k < out.size(); k += 2, ++n) {
      SDL_Rect u = out[k];
      if (k + 1 < out.size()) SDL_UnionRect(&out[k], &out[k + 1], &u);
      out[n] = u;
    }
    out.resize(n);
  }
  auto area = [](const SDL_Rect& a) { return static_cast<long long>(a.w) * a.h; };
  while (out.size() > 1) {
    long long best = std::numeric_limits<long long>::max();
    std::size_t bi = 0, bj = 0;
    SDL_Rect bu{};
    for (std::size_t i = 0; i < out.size(); ++i) {
      for (std::size_t j = i + 1; j < out.size(); ++j) {
        SDL_Rect u;
        SDL_UnionRect(&out[i], &out[j], &u);
        const long long added = area(u) - area(out[i]) - area(out[j]);
        if (added < best) best = added, bi = i, bj = j, bu = u;
      }
    }
    // Merged for free (side by side), or to keep the count down.
    if (best > 0 && out.size() <= kMost) break;
    out[bi] = bu;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(bj));
  }
  // A drawing that is drawn only whole lies inside one region, or outside them all: a region
  // that cuts it takes it in, and the regions it then meets with it.
  for (bool grew = true; grew;) {
    grew = false;
    for (const Op& op : ops_) {
      if (!op.whole) continue;
      for (std::size_t i = 0; i < out.size(); ++i) {
        SDL_Rect common, u;
        if (!Intersect(op.box, out[i], common)) continue;
        SDL_UnionRect(&op.box, &out[i], &u);
        if (u.x == out[i].x && u.y == out[i].y && u.w == out[i].w && u.h == out[i].h) continue;
        out[i] = u;
        for (std::size_t j = 0; j < out.size();) {
          if (j != i && Intersect(out[i], out[j], common)) {
            SDL_UnionRect(&out[i], &out[j], &out[i]);
            out.erase(out.begin() + static_cast<std::ptrdiff_t>(j));
            if (j < i) --i;
            j = 0;
          } else {
            ++j;
          }
        }
        grew = true;
        break;
      }
    }
  }
  const SDL_Rect bounds{0, 0, width_, height_};
  for (SDL_Rect& r : out) Intersect(r, bounds, r);
}

void FrameRecord::Replay(const Op& op, const SDL_Rect& region) {
  SDL_Rect clip;
  if (!Intersect(op.box, region, clip)) return;
  if (op.kind != Kind::Clear && !Intersect(op.clip, clip, clip)) return;
  SDL_RenderSetClipRect(renderer_, &clip);
  SDL_BlendMode blend{}, texture_blend{};
  Uint8 r = 0, g = 0, b = 0, a = 0;
  if (op.texture) {
    SDL_GetTextureBlendMode(op.texture, &texture_blend);
    SDL_GetTextureColorMod(op.texture, &r, &g, &b);
    SDL_GetTextureAlphaMod(op.texture, &a);
    SDL_SetTextureBlendMode(op.texture, op.texture_blend);
    SDL_SetTextureColorMod(op.texture, op.r, op.g, op.b);
    SDL_SetTextureAlphaMod(op.texture, op.a);
  }
  SDL_GetRenderDrawBlendMode(renderer_, &blend);
  SDL_SetRenderDrawBlendMode(renderer_, op.draw_blend);
  switch (op.kind) {
    case Kind::Copy:
      SDL_RenderCopyF(renderer_, op.texture, op.has_src ? &op.src : nullptr, &op.dst);
      break;
    case Kind::Geometry: {
      // Only the triangles that reach the region: a frame's few changed tiles do not pay for
      // setting up every triangle of the canvas again.
      const SDL_Vertex* v = vertices_.data() + op.first;
      scratch_.clear();
      for (int t = 0; t + 2 < op.count; t += 3) {
        float x0 = v[t].position.x, x1 = x0, y0 = v[t].position.y, y1 = y0;
        for (int k = 1; k < 3; ++k) {
          x0 = std::min(x0, v[t + k].position.x), x1 = std::max(x1, v[t + k].position.x);
          y0 = std::min(y0, v[t + k].position.y), y1 = std::max(y1, v[t + k].position.y);
        }
        const SDL_Rect reach = Reach(x0, y0, x1, y1);
        if (SDL_HasIntersection(&reach, &clip)) scratch_.insert(scratch_.end(), v + t, v + t + 3);
      }
      if (!scratch_.empty())
        SDL_RenderGeometry(renderer_, op.texture, scratch_.data(),
                           static_cast<int>(scratch_.size()), nullptr, 0);
      break;
    }
    case Kind::Clear:
      // A clear ignores the clip: the region alone is filled, as the clear would fill it.
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, op.r, op.g, op.b, op.a);
      SDL_RenderFillRect(renderer_, &clip);
      break;
  }
  SDL_SetRenderDrawBlendMode(renderer_, blend);
  if (op.texture) {
    SDL_SetTextureBlendMode(op.texture, texture_blend);
    SDL_SetTextureColorMod(op.texture, r, g, b);
    SDL_SetTextureAlphaMod(op.texture, a);
  }
}

double FrameRecord::Changed(bool all) {
  all = all || !valid_ || last_tiles_.size() != tiles_.size();
  if (all) return 1;
  Regions(false);
  long long area = 0;
  for (const SDL_Rect& r : regions_) area += static_cast<long long>(r.w) * r.h;
  return static_cast<double>(area) / (static_cast<double>(width_) * height_);
}

const std::vector<SDL_Rect>& FrameRecord::End(SDL_Texture* target, bool all) {
  recording_ = false;
  all = all || !valid_ || last_tiles_.size() != tiles_.size();
  Regions(all);
  pixels_ = 0;
  SDL_Texture* was = SDL_GetRenderTarget(renderer_);
  if (target) SDL_SetRenderTarget(renderer_, target);
  for (const SDL_Rect& region : regions_) {
    pixels_ += static_cast<long long>(region.w) * region.h;
    for (const Op& op : ops_) Replay(op, region);
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (target) SDL_SetRenderTarget(renderer_, was);
  last_tiles_.swap(tiles_);
  valid_ = true;
  DestroyDoomed();
  return regions_;
}

namespace screen {

FrameRecord*& Recording() {
  static FrameRecord* recording = nullptr;
  return recording;
}

int RenderCopy(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
               const SDL_Rect* dst) {
  if (FrameRecord* r = Recording(); r && r->Takes(renderer)) {
    if (dst) {
      const SDL_FRect f{static_cast<float>(dst->x), static_cast<float>(dst->y),
                        static_cast<float>(dst->w), static_cast<float>(dst->h)};
      r->Copy(texture, src, &f);
    } else {
      r->Copy(texture, src, nullptr);
    }
    return 0;
  }
  return SDL_RenderCopy(renderer, texture, src, dst);
}

int RenderCopyF(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Rect* src,
                const SDL_FRect* dst) {
  if (FrameRecord* r = Recording(); r && r->Takes(renderer)) {
    r->Copy(texture, src, dst);
    return 0;
  }
  return SDL_RenderCopyF(renderer, texture, src, dst);
}

int RenderGeometry(SDL_Renderer* renderer, SDL_Texture* texture, const SDL_Vertex* vertices,
                   int count) {
  if (FrameRecord* r = Recording(); r && r->Takes(renderer)) {
    r->Geometry(texture, vertices, count);
    return 0;
  }
  return SDL_RenderGeometry(renderer, texture, vertices, count, nullptr, 0);
}

int RenderClear(SDL_Renderer* renderer) {
  if (FrameRecord* r = Recording(); r && r->Takes(renderer)) {
    r->Clear();
    return 0;
  }
  return SDL_RenderClear(renderer);
}

void DestroyTexture(SDL_Texture* texture) {
  if (FrameRecord* r = Recording(); r && r->recording()) {
    r->Doom(texture);
    return;
  }
  SDL_DestroyTexture(texture);
}

namespace {
// Signatures of what textures hold, kept in the textures themselves: a texture made at the
// address of one destroyed has none yet, so it is never taken for it.
void Renew(SDL_Texture* texture) {
  static std::uintptr_t next = 0;
  SDL_SetTextureUserData(texture, reinterpret_cast<void*>(++next));
}
}  // namespace

std::uint64_t Content(SDL_Texture* texture) {
  if (!SDL_GetTextureUserData(texture)) Renew(texture);
  return reinterpret_cast<std::uintptr_t>(SDL_GetTextureUserData(texture));
}

int SetRenderTarget(SDL_Renderer* renderer, SDL_Texture* texture) {
  if (texture) Renew(texture);
  return SDL_SetRenderTarget(renderer, texture);
}

int UpdateTexture(SDL_Texture* texture, const SDL_Rect* rect, const void* pixels, int pitch) {
  Renew(texture);
  return SDL_UpdateTexture(texture, rect, pixels, pitch);
}

}  // namespace screen
}  // namespace backend
