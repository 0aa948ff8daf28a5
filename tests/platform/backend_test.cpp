// The drawing backend, through what it produces: PNG files, read back by a small decoder of our
// own (stored and fixed-Huffman deflate blocks, which is what a PNG writer of ours may emit).

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/backend/render/png_writer.h"
#include "platform/backend/render/scene_drawer.h"
#include "platform/backend/sdl/window_app.h"
#include "platform/engine/log.h"
#include "platform/engine/overlay.h"
#include "platform/engine/scene.h"
#include "platform/engine/storage.h"
#include "platform/engine/time.h"
#include "platform/engine/ui.h"
#include "scenes/scenes.h"
#include "support/harness.h"

namespace {

using engine::Color;
using engine::Image;
using engine::Vec2;

struct Rgb {
  int r, g, b;
};

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  Rgb At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

class Bits {
 public:
  explicit Bits(const std::vector<std::uint8_t>& d) : d_(d) {}
  int Get(int n) {
    int v = 0;
    for (int i = 0; i < n; ++i) {
      if (pos_ / 8 >= d_.size()) throw std::runtime_error("deflate: out of data");
      v |= ((d_[pos_ / 8] >> (pos_ % 8)) & 1) << i;
      ++pos_;
    }
    return v;
  }
  int Rev(int n) {  // a Huffman code, most significant bit first
    int v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | Get(1);
    return v;
  }
  void Align() { pos_ = (pos_ + 7) / 8 * 8; }
  std::size_t byte() const { return pos_ / 8; }
  void Skip(std::size_t bytes) { pos_ += bytes * 8; }

 private:
  const std::vector<std::uint8_t>& d_;
  std::size_t pos_ = 0;
};

int FixedLiteral(Bits& in) {
  int code = in.Rev(7);
  if (code <= 0x17) return code + 256;
  code = (code << 1) | in.Get(1);
  if (code >= 0x30 && code <= 0xBF) return code - 0x30;
  if (code >= 0xC0 && code <= 0xC7) return code - 0xC0 + 280;
  code = (code << 1) | in.Get(1);
  return code - 0x190 + 144;
}

std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& z) {
  static const int kLen[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                             31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int kLenX[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int kDist[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                              33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                              1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
  static const int kDistX[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                               6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
  if (z.size() < 6 || (z[0] * 256 + z[1]) % 31 != 0 || (z[0] & 0x0F) != 8)
    throw std::runtime_error("zlib header");
  std::vector<std::uint8_t> body(z.begin() + 2, z.end());
  Bits in(body);
  std::vector<std::uint8_t> out;
  for (bool last = false; !last;) {
    last = in.Get(1);
    int type = in.Get(2);
    if (type == 0) {
      in.Align();
      std::size_t at = in.byte();
      int len = body.at(at) | body.at(at + 1) << 8;
      out.insert(out.end(), body.begin() + at + 4, body.begin() + at + 4 + len);
      in.Skip(4 + len);
    } else if (type == 1) {
      for (;;) {
        int sym = FixedLiteral(in);
        if (sym < 256) {
          out.push_back(static_cast<std::uint8_t>(sym));
        } else if (sym == 256) {
          break;
        } else {
          int len = kLen[sym - 257] + in.Get(kLenX[sym - 257]);
          int dc = in.Rev(5);
          int dist = kDist[dc] + in.Get(kDistX[dc]);
          if (dist > static_cast<int>(out.size())) throw std::runtime_error("distance");
          for (int i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
        }
      }
    } else {
      throw std::runtime_error("unsupported block type");
    }
  }
  in.Align();
  std::size_t at = in.byte();
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t v : out) a = (a + v) % 65521, b = (b + a) % 65521;
  std::uint32_t want = static_cast<std::uint32_t>(body.at(at)) << 24 | body.at(at + 1) << 16 |
                       body.at(at + 2) << 8 | body.at(at + 3);
  if (want != ((b << 16) | a)) throw std::runtime_error("adler32");
  return out;
}

std::uint32_t Crc(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// Throws on anything malformed, so that a test fails loudly rather than reading garbage.
Picture DecodePng(const std::vector<std::uint8_t>& png) {
  static const std::uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 8 || !std::equal(kSig, kSig + 8, png.begin())) throw std::runtime_error("sig");
  Picture pic;
  std::vector<std::uint8_t> idat;
  bool ended = false;
  for (std::size_t at = 8; at + 12 <= png.size() && !ended;) {
    std::uint32_t len = Be32(&png[at]);
    std::string type(png.begin() + at + 4, png.begin() + at + 8);
    if (at + 12 + len > png.size()) throw std::runtime_error("chunk length");
    if (Crc(&png[at + 4], len + 4) != Be32(&png[at + 8 + len])) throw std::runtime_error("crc");
    const std::uint8_t* data = &png[at + 8];
    if (type == "IHDR") {
      pic.width = static_cast<int>(Be32(data));
      pic.height = static_cast<int>(Be32(data + 4));
      if (data[8] != 8 || data[9] != 2 || data[12] != 0) throw std::runtime_error("format");
    } else if (type == "IDAT") {
      idat.insert(idat.end(), data, data + len);
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + len;
  }
  if (!ended || pic.width <= 0) throw std::runtime_error("structure");
  std::vector<std::uint8_t> raw = Inflate(idat);
  const std::size_t stride = static_cast<std::size_t>(pic.width) * 3;
  if (raw.size() != (stride + 1) * pic.height) throw std::runtime_error("size");
  pic.rgb.resize(stride * pic.height);
  for (int y = 0; y < pic.height; ++y) {
    int filter = raw[y * (stride + 1)];
    const std::uint8_t* src = &raw[y * (stride + 1) + 1];
    std::uint8_t* row = &pic.rgb[y * stride];
    const std::uint8_t* up = y > 0 ? row - stride : nullptr;
    for (std::size_t x = 0; x < stride; ++x) {
      int a = x >= 3 ? row[x - 3] : 0, b = up ? up[x] : 0, c = up && x >= 3 ? up[x - 3] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int paeth = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
      int pred = filter == 0   ? 0
                 : filter == 1 ? a
                 : filter == 2 ? b
                 : filter == 3 ? (a + b) / 2
                               : paeth;
      if (filter > 4) throw std::runtime_error("filter");
      row[x] = static_cast<std::uint8_t>(src[x] + pred);
    }
  }
  return pic;
}

Picture ReadPng(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
  return DecodePng(bytes);
}

std::string TempPng(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("pinpick_backend_" + name + ".png")).string();
}

// Reference units (origin centre, y up) to pixels of a width x height shot, letterboxed.
std::pair<int, int> ToPixel(Vec2 ref, int w, int h) {
  float s = std::min(w / engine::kReferenceWidth, h / engine::kReferenceHeight);
  return {static_cast<int>(std::lround(w * 0.5f + ref.x * s)),
          static_cast<int>(std::lround(h * 0.5f - ref.y * s))};
}

bool Near(Rgb got, Rgb want, int tolerance = 6) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

// Appended piece by piece: GCC 12 can warn (-Wrestrict, wrongly) on "(" + std::to_string(...).
std::string Show(Rgb c) {
  std::string out(1, '(');
  out.append(std::to_string(c.r)).append(1, ',').append(std::to_string(c.g)).append(1, ',');
  return out.append(std::to_string(c.b)).append(1, ')');
}

// Without a camera the drawer clears to its default background.
constexpr Rgb kBackground{20, 18, 31};

engine::GameObject* AddImage(engine::Scene& scene, engine::GameObject* parent, const char* name,
                             Image::Shape shape, Color color, Vec2 pos, Vec2 size) {
  engine::GameObject* o = scene.CreateObject(name, parent);
  o->transform.localPosition = {pos.x, pos.y, 0};
  o->transform.size = size;
  auto* img = o->AddComponent<Image>();
  img->shape = shape;
  img->color = color;
  return o;
}

TEST(BackendTest, PngRoundTripsThroughAnIndependentDecoder) {
  std::mt19937 rng(7);
  struct Case {
    const char* name;
    int w, h;
    std::function<std::uint8_t(int x, int y, int c)> pixel;
  };
  const Case cases[] = {
      {"noise", 37, 23, [&](int, int, int) { return static_cast<std::uint8_t>(rng()); }},
      {"flat", 300, 200, [](int, int, int c) { return static_cast<std::uint8_t>(40 * c + 10); }},
      {"gradient", 256, 64,
       [](int x, int y, int c) { return static_cast<std::uint8_t>(x + y * c); }},
      {"one pixel", 1, 1, [](int, int, int c) { return static_cast<std::uint8_t>(200 + c); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < 3; ++k) rgb.push_back(c.pixel(x, y, k));
    Picture pic = DecodePng(backend::EncodePng(rgb.data(), c.w, c.h));
    EXPECT_EQ(pic.width, c.w);
    EXPECT_EQ(pic.height, c.h);
    EXPECT_EQ(pic.rgb, rgb);
  }
  // Flat art is what screenshots mostly are; it must pack far below its raw size.
  std::vector<std::uint8_t> flat(1080 * 1920 * 3, 90);
  EXPECT_LT(backend::EncodePng(flat.data(), 1080, 1920).size(), flat.size() / 100);
  EXPECT_TRUE(backend::EncodePng(flat.data(), 0, 10).empty());
}

TEST(BackendTest, ScreenshotDrawsShapesTextAndLetterbox) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  AddImage(scene, canvas, "Red", Image::Shape::Rect, {1, 0, 0, 1}, {0, 500}, {200, 200});
  auto* ring =
      AddImage(scene, canvas, "Ring", Image::Shape::Ring, {0, 1, 0, 1}, {0, -300}, {400, 400})
          ->GetComponent<Image>();
  ring->ringThickness = 0.3f;
  ring->fillMethod = Image::FillMethod::Radial360;
  ring->fillAmount = 0.5f;
  engine::GameObject* label = scene.CreateObject("Label", canvas);
  label->transform.size = {600, 120};
  auto* text = label->AddComponent<engine::Text>();
  text->text = "PINPICK";
  text->fontSize = 100;
  // Reaching past the bottom of the layout, on the canvas; past its top, in the world.
  AddImage(scene, canvas, "Low", Image::Shape::Rect, {1, 1, 0, 1}, {0, -960}, {200, 200});
  AddImage(scene, nullptr, "High", Image::Shape::Rect, {0, 0, 1, 1}, {0, 10.2f}, {2, 1});
  scene.Activate();

  // The full reference size, and a squatter window with room above and below the layout.
  for (const auto& size : {std::pair{1080, 1920}, std::pair{540, 1080}}) {
    const int w = size.first, h = size.second;
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string path = TempPng("shapes");
    ASSERT_TRUE(backend::WriteScreenshot(scene, path, w, h));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    ASSERT_EQ(pic.width, w);
    ASSERT_EQ(pic.height, h);
    auto at = [&](Vec2 ref) {
      auto [x, y] = ToPixel(ref, w, h);
      return pic.At(x, y);
    };
    EXPECT_TRUE(Near(at({0, 500}), {255, 0, 0})) << Show(at({0, 500}));
    EXPECT_TRUE(Near(at({90, 590}), {255, 0, 0})) << Show(at({90, 590}));
    EXPECT_TRUE(Near(at({120, 500}), kBackground)) << Show(at({120, 500}));
    // The ring's filled half runs clockwise from its top: the right side.
    EXPECT_TRUE(Near(at({170, -300}), {0, 255, 0})) << Show(at({170, -300}));
    EXPECT_TRUE(Near(at({-170, -300}), kBackground)) << Show(at({-170, -300}));
    EXPECT_TRUE(Near(at({0, -300}), kBackground)) << "the ring's hole";

    int bright = 0;
    for (int x = 0; x < w; ++x)
      for (int y = h / 2 - h / 40; y <= h / 2 + h / 40; ++y)
        if (pic.At(x, y).r > 200 && pic.At(x, y).b > 200) ++bright;
    EXPECT_GT(bright, 0) << "the label drew no glyphs";

    if (h == 1080) {
      // No bars: 60 pixels above and below the 540 x 960 layout show the background and the
      // world there; a canvas stays inside the layout.
      EXPECT_TRUE(Near(pic.At(40, 10), kBackground)) << Show(pic.At(40, 10));
      EXPECT_TRUE(Near(pic.At(270, 30), {0, 0, 255})) << "world beyond the layout";
      EXPECT_TRUE(Near(pic.At(270, 1065), kBackground)) << "canvas beyond the layout";
      EXPECT_TRUE(Near(pic.At(270, 1015), {255, 255, 0})) << Show(pic.At(270, 1015));
    }
  }
}

// The sector starts at the image's top and runs clockwise; 0 draws nothing, 1 the whole ring.
TEST(BackendTest, RadialFillCoversExactlyItsSector) {
  constexpr int kW = 270, kH = 480;
  for (float fill : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
    SCOPED_TRACE("fill " + std::to_string(fill));
    engine::Scene scene(0);
    engine::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    for (auto [shape, y] :
         {std::pair{Image::Shape::Ring, 400.f}, {Image::Shape::Ellipse, -400.f}}) {
      auto* img = AddImage(scene, canvas, "Dial", shape, {1, 1, 1, 1}, {0, y}, {600, 600})
                      ->GetComponent<Image>();
      img->ringThickness = 0.4f;
      img->fillMethod = Image::FillMethod::Radial360;
      img->fillAmount = fill;
    }
    scene.Activate();
    const std::string path = TempPng("radial");
    ASSERT_TRUE(backend::WriteScreenshot(scene, path, kW, kH));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    for (float y : {400.f, -400.f}) {
      for (int angle = 15; angle < 360; angle += 30) {
        float a = static_cast<float>(angle) * std::numbers::pi_v<float> / 180;
        auto [px, py] = ToPixel({250 * std::sin(a), y + 250 * std::cos(a)}, kW, kH);
        bool drawn = Near(pic.At(px, py), {255, 255, 255}, 10);
        bool empty = Near(pic.At(px, py), kBackground, 10);
        EXPECT_TRUE(angle < 360 * fill ? drawn : empty)
            << "angle " << angle << " at y " << y << ": " << Show(pic.At(px, py));
      }
    }
  }
}

TEST(BackendTest, DrawOrderVisibilityAndOpacity) {
  engine::Scene scene(0);
  // Created before the world object, the canvas still draws over it.
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  AddImage(scene, canvas, "Over", Image::Shape::Rect, {0, 0, 1, 1}, {300, 0}, {100, 100});
  // One world unit is 100 reference units without a camera.
  AddImage(scene, nullptr, "World", Image::Shape::Rect, {1, 0, 0, 1}, {3, 0}, {2, 2});
  AddImage(scene, nullptr, "WorldOnly", Image::Shape::Rect, {1, 0, 0, 1}, {-3, 0}, {1, 1});
  // Later siblings draw over earlier ones.
  AddImage(scene, canvas, "Under", Image::Shape::Rect, {1, 0, 0, 1}, {0, 600}, {200, 200});
  AddImage(scene, canvas, "Top", Image::Shape::Rect, {0, 1, 0, 1}, {0, 600}, {100, 100});
  // Hidden parent, transparent group, half-transparent group.
  engine::GameObject* hidden = scene.CreateObject("Hidden", canvas, false);
  AddImage(scene, hidden, "HiddenChild", Image::Shape::Rect, {1, 1, 1, 1}, {0, -600}, {100, 100});
  engine::GameObject* faded = scene.CreateObject("Faded", canvas);
  faded->AddComponent<engine::CanvasGroup>()->alpha = 0;
  AddImage(scene, faded, "FadedChild", Image::Shape::Rect, {1, 1, 1, 1}, {300, -600}, {100, 100});
  engine::GameObject* half = scene.CreateObject("Half", canvas);
  half->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
  AddImage(scene, half, "HalfChild", Image::Shape::Rect, {1, 1, 1, 1}, {-300, -600}, {100, 100});
  // A button that cannot be pressed is faded as a whole, and its image dimmed on top.
  auto* off =
      AddImage(scene, canvas, "Off", Image::Shape::Rect, {1, 1, 1, 1}, {-300, 600}, {100, 100});
  auto* button = off->AddComponent<engine::Button>();
  button->interactable = false;
  button->targetGraphic = off->GetComponent<Image>();
  scene.Activate();

  constexpr int kW = 540, kH = 960;
  const std::string path = TempPng("order");
  ASSERT_TRUE(backend::WriteScreenshot(scene, path, kW, kH));
  Picture pic = ReadPng(path);
  std::filesystem::remove(path);
  auto blend = [](int under, int over, float a) {
    return static_cast<int>(std::lround(under * (1 - a) + over * a));
  };
  constexpr float kOff = 0.5f * 0.55f;
  const int dim = blend(kBackground.r, 153, kOff);
  struct Probe {
    const char* what;
    Vec2 ref;
    Rgb want;
  };
  const Probe probes[] = {
      {"canvas over world", {300, 0}, {0, 0, 255}},
      {"world around the canvas rect", {380, 0}, {255, 0, 0}},
      {"world object", {-300, 0}, {255, 0, 0}},
      {"later sibling on top", {0, 600}, {0, 255, 0}},
      {"earlier sibling around it", {80, 600}, {255, 0, 0}},
      {"inactive parent", {0, -600}, kBackground},
      {"group alpha 0", {300, -600}, kBackground},
      {"group alpha 0.5",
       {-300, -600},
       {blend(kBackground.r, 255, 0.5f), blend(kBackground.g, 255, 0.5f),
        blend(kBackground.b, 255, 0.5f)}},
      {"disabled button",
       {-300, 600},
       {dim, blend(kBackground.g, 153, kOff), blend(kBackground.b, 153, kOff)}},
  };
  for (const Probe& p : probes) {
    auto [x, y] = ToPixel(p.ref, kW, kH);
    EXPECT_TRUE(Near(pic.At(x, y), p.want))
        << p.what << ": " << Show(pic.At(x, y)) << " want " << Show(p.want);
  }
}

TEST(BackendTest, ShownOverlayIsDrawnAboveTheScene) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  AddImage(scene, canvas, "Red", Image::Shape::Rect, {1, 0, 0, 1}, {0, 0}, {400, 400});
  scene.Activate();
  engine::Scene& overlay = engine::Overlay::scene();
  engine::GameObject* sheet = overlay.CreateObject("Sheet");
  sheet->AddComponent<engine::Canvas>();
  AddImage(overlay, sheet, "Green", Image::Shape::Rect, {0, 1, 0, 1}, {100, 0}, {200, 200});

  constexpr int kW = 540, kH = 960;
  auto shot = [&] {
    const std::string path = TempPng("overlay");
    EXPECT_TRUE(backend::WriteScreenshot(scene, path, kW, kH));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    return pic;
  };
  auto at = [&](const Picture& pic, Vec2 ref) {
    auto [x, y] = ToPixel(ref, kW, kH);
    return pic.At(x, y);
  };
  Picture hidden = shot();
  EXPECT_TRUE(Near(at(hidden, {100, 0}), {255, 0, 0})) << Show(at(hidden, {100, 0}));
  engine::Overlay::Show(true);
  Picture shown = shot();
  EXPECT_TRUE(Near(at(shown, {100, 0}), {0, 255, 0})) << Show(at(shown, {100, 0}));
  EXPECT_TRUE(Near(at(shown, {-100, 0}), {255, 0, 0})) << Show(at(shown, {-100, 0}));
  engine::Overlay::Reset();
}

TEST(BackendTest, ScreenshotFailuresAreReportedNotThrown) {
  engine::Scene scene(0);
  scene.Activate();
  EXPECT_FALSE(backend::WriteScreenshot(scene, "/nonexistent-dir/shot.png", 54, 96));
  EXPECT_FALSE(backend::WriteScreenshot(scene, TempPng("bad"), 0, 100));
}

}  // namespace

// A fading group is one picture laid down at the group's opacity: its parts cover each other as
// when it is opaque (nothing under the top part shows through it), and a translucent part keeps
// its own opacity times the group's.
TEST(BackendTest, GroupFadesAsOnePicture) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* group = scene.CreateObject("Group", canvas);
  group->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
  AddImage(scene, group, "Body", Image::Shape::Rect, {1, 0, 0, 1}, {0, 0}, {400, 400});
  AddImage(scene, group, "Shackle", Image::Shape::Ellipse, {0, 1, 0, 1}, {0, 0}, {200, 200});
  AddImage(scene, group, "Veil", Image::Shape::Rect, {1, 1, 1, 0.5f}, {0, 500}, {200, 200});
  // A button that cannot be pressed fades the same way.
  engine::GameObject* off = scene.CreateObject("OffButton", canvas);
  off->transform.localPosition = {300, -200, 0};
  off->AddComponent<engine::Button>()->interactable = false;
  AddImage(scene, off, "OffBody", Image::Shape::Rect, {1, 0, 0, 1}, {0, 0}, {200, 200});
  AddImage(scene, off, "OffLabel", Image::Shape::Rect, {0, 1, 0, 1}, {0, 0}, {100, 100});
  // In the world too.
  engine::GameObject* world = scene.CreateObject("WorldGroup");
  world->AddComponent<engine::CanvasGroup>()->alpha = 0.25f;
  AddImage(scene, world, "WorldUnder", Image::Shape::Rect, {0, 0, 1, 1}, {0, -5}, {3, 3});
  AddImage(scene, world, "WorldOver", Image::Shape::Rect, {1, 1, 1, 1}, {0, -5}, {1, 1});
  scene.Activate();

  constexpr int kW = 540, kH = 960;
  const std::string path = TempPng("group");
  ASSERT_TRUE(backend::WriteScreenshot(scene, path, kW, kH));
  Picture pic = ReadPng(path);
  std::filesystem::remove(path);
  auto over = [](Rgb under, Rgb top, float a) {
    auto mix = [a](int u, int t) { return static_cast<int>(std::lround(u * (1 - a) + t * a)); };
    return Rgb{mix(under.r, top.r), mix(under.g, top.g), mix(under.b, top.b)};
  };
  struct Probe {
    const char* what;
    Vec2 ref;
    Rgb want;
  };
  const Probe probes[] = {
      {"overlap shows only the top part", {0, 0}, over(kBackground, {0, 255, 0}, 0.5f)},
      {"lower part alone", {160, 160}, over(kBackground, {255, 0, 0}, 0.5f)},
      {"translucent part", {0, 500}, over(kBackground, {255, 255, 255}, 0.25f)},
      {"button that cannot be pressed, overlap",
       {300, -200},
       over(kBackground, {0, 255, 0}, 0.55f)},
      {"button that cannot be pressed, lower part",
       {380, -120},
       over(kBackground, {255, 0, 0}, 0.55f)},
      {"world overlap", {0, -500}, over(kBackground, {255, 255, 255}, 0.25f)},
      {"world lower part", {120, -500}, over(kBackground, {0, 0, 255}, 0.25f)},
  };
  for (const Probe& p : probes) {
    auto [x, y] = ToPixel(p.ref, kW, kH);
    EXPECT_TRUE(Near(pic.At(x, y), p.want))
        << p.what << ": " << Show(pic.At(x, y)) << " want " << Show(p.want);
  }
}

// A plain rectangle over the whole layout (a dimming veil, a fade) covers a target of another
// shape to its edges, alone and inside a fading group, kept still or not; a smaller one stays
// where it is.
TEST(BackendTest, AVeilOverTheLayoutReachesTheTargetsEdges) {
  for (bool grouped : {false, true}) {
    SCOPED_TRACE(grouped ? "in a fading group" : "alone");
    engine::Scene scene(0);
    engine::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* parent = canvas;
    if (grouped) {
      parent = scene.CreateObject("Group", canvas);
      parent->AddComponent<engine::CanvasGroup>()->alpha = 0.5f;
    }
    AddImage(scene, parent, "Veil", Image::Shape::Rect, {1, 1, 1, 1}, {0, 0},
             {engine::kReferenceWidth, engine::kReferenceHeight});
    AddImage(scene, parent, "Card", Image::Shape::Rect, {1, 0, 0, 1}, {0, 0}, {400, 400});
    AddImage(scene, canvas, "Panel", Image::Shape::Rect, {0, 0, 1, 1}, {0, -700},
             {engine::kReferenceWidth, 300});
    scene.Activate();
    const Rgb veil = grouped ? Rgb{138, 137, 143} : Rgb{255, 255, 255};
    // 960 x 540: the layout is 304 pixels wide in the middle.
    const std::string path = TempPng("veil");
    ASSERT_TRUE(backend::WriteScreenshot(scene, path, 960, 540));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    EXPECT_TRUE(Near(pic.At(5, 5), veil)) << Show(pic.At(5, 5));
    EXPECT_TRUE(Near(pic.At(955, 270), veil)) << Show(pic.At(955, 270));
    EXPECT_TRUE(Near(pic.At(480, 100), veil)) << Show(pic.At(480, 100));
    EXPECT_TRUE(Near(pic.At(480, 270), grouped ? Rgb{138, 9, 15} : Rgb{255, 0, 0}))
        << Show(pic.At(480, 270));
    // The panel only spans the layout's width: not a veil.
    EXPECT_TRUE(Near(pic.At(480, 470), {0, 0, 255})) << Show(pic.At(480, 470));
    EXPECT_TRUE(Near(pic.At(100, 470), veil)) << Show(pic.At(100, 470));
  }
}

// The loading screen's sky goes on past the layout, at the same height the same colour, in a
// window wider than the layout and in one taller.
// A veil in a vertical gradient keeps its gradient beside the layout and its end colours above
// and below it.
TEST(BackendTest, AGradientVeilGoesOnInItsColours) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  AddImage(scene, canvas, "Veil", Image::Shape::Rect, {0, 0, 1, 1}, {0, 0},
           {engine::kReferenceWidth, engine::kReferenceHeight})
      ->GetComponent<Image>()
      ->gradientTop = {1, 0, 0, 1};
  scene.Activate();
  for (auto [w, h] : {std::pair{960, 540}, std::pair{540, 1400}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string path = TempPng("gradient_veil");
    ASSERT_TRUE(backend::WriteScreenshot(scene, path, w, h));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    for (int y = 2; y < h; y += h / 9) {
      EXPECT_TRUE(Near(pic.At(1, y), pic.At(w / 2, y), 3))
          << y << ": " << Show(pic.At(1, y)) << " beside " << Show(pic.At(w / 2, y));
    }
    if (h > w) {
      EXPECT_TRUE(Near(pic.At(270, 3), {255, 0, 0})) << Show(pic.At(270, 3));
      EXPECT_TRUE(Near(pic.At(270, h - 3), {0, 0, 255})) << Show(pic.At(270, h - 3));
      // No seam where the gradient meets its end colours.
      auto [x, top] = ToPixel({0, engine::kReferenceHeight / 2}, w, h);
      for (int y = top - 3; y <= top + 3; ++y)
        EXPECT_TRUE(Near(pic.At(x, y), {255, 0, 0}, 12)) << y << ": " << Show(pic.At(x, y));
    }
  }
}

TEST(BackendTest, TheLoadingScreenFillsAWindowOfAnyShape) {
  engine::Scene scene(0);
  BuildLoadingScene(scene);
  scene.Activate();
  for (auto [w, h] : {std::pair{960, 540}, std::pair{540, 1400}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    const std::string path = TempPng("loading_wide");
    ASSERT_TRUE(backend::WriteScreenshot(scene, path, w, h));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    auto [left, top] = ToPixel({-engine::kReferenceWidth / 2, engine::kReferenceHeight / 2}, w, h);
    auto [right, bottom] =
        ToPixel({engine::kReferenceWidth / 2, -engine::kReferenceHeight / 2}, w, h);
    if (w > h) {
      // Beside the layout: the sky's colour of that height, not the plain background.
      for (int y : {top + 8, bottom - 8}) {
        EXPECT_TRUE(Near(pic.At(3, y), pic.At(left + 3, y), 3))
            << y << ": " << Show(pic.At(3, y)) << " beside " << Show(pic.At(left + 3, y));
        EXPECT_TRUE(Near(pic.At(w - 3, y), pic.At(right - 4, y), 3)) << y;
      }
    } else {
      // Above and below it: the sky's end colours.
      EXPECT_TRUE(Near(pic.At(w / 2, 2), pic.At(w / 2, top + 2), 4))
          << Show(pic.At(w / 2, 2)) << " over " << Show(pic.At(w / 2, top + 2));
      EXPECT_TRUE(Near(pic.At(8, h - 2), pic.At(8, bottom - 3), 4))
          << Show(pic.At(8, h - 2)) << " under " << Show(pic.At(8, bottom - 3));
    }
  }
}

// Which OpenGL drivers the window leaves for the 2D software renderer.
TEST(BackendTest, SoftwareRasterizersAreToldFromGpus) {
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Mesa DRI swrast", true},
      {"Software Rasterizer", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
      {"", false},
      {nullptr, false},
  };
  for (auto [name, soft] : cases)
    EXPECT_EQ(backend::IsSoftwareGl(name), soft) << (name ? name : "(none)");
}

// What the window draws with, from what was asked and what the driver made of OpenGL: software
// by itself only where OpenGL is a software rasterizer, and what was asked always wins.
TEST(BackendTest, TheWindowLeavesASoftwareOpenGlForTheSoftwareRenderer) {
  using R = backend::WindowOptions::Renderer;
  const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits)";
  const char* gpu = "Mesa Intel(R) UHD Graphics 620 (KBL GT2)";
  struct Case {
    R asked;
    bool made;
    const char* gl;
    bool software;
    const char* why;  // a part of the reason the log gives
  };
  const Case cases[] = {
      {R::Auto, true, llvmpipe, true, "only a software rasterizer here (llvmpipe"},
      {R::Auto, true, "softpipe", true, "software rasterizer"},
      {R::Auto, true, gpu, false, "OpenGL on Mesa Intel"},
      {R::Auto, true, nullptr, false, "the first the driver offers"},
      {R::Auto, false, nullptr, true, "no other renderer"},
      {R::Gl, true, llvmpipe, false, "asked for with --renderer gl, though"},
      {R::Gl, true, gpu, false, "asked for with --renderer gl"},
      {R::Gl, false, nullptr, true, "no other renderer"},
      {R::Software, true, gpu, true, "asked for with --renderer software"},
      {R::Software, false, nullptr, true, "asked for with --renderer software"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gl ? c.gl : "(no OpenGL)") + ", asked " +
                 std::to_string(static_cast<int>(c.asked)));
    const backend::RendererChoice choice = backend::ChooseRenderer(c.asked, c.made, c.gl);
    EXPECT_EQ(choice.software, c.software);
    EXPECT_NE(choice.why.find(c.why), std::string::npos) << choice.why;
  }
}

// A hidden window (minimised) stops the game's clock, and with it the lock's countdown and a
// video break; shown again, the game goes on from where it stood.
TEST(BackendTest, AHiddenWindowPausesTheGame) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  engine::Time::Reset();
  {
    backend::WindowApp app({});
    ASSERT_TRUE(app.Open());
    auto window_event = [](SDL_WindowEventID id) {
      SDL_Event e{};
      e.type = SDL_WINDOWEVENT;
      e.window.event = static_cast<Uint8>(id);
      ASSERT_EQ(SDL_PushEvent(&e), 1);
    };
    auto steps = [&](int n) {
      for (int i = 0; i < n; ++i) {
        SDL_Delay(5);
        ASSERT_TRUE(app.Step());
      }
    };
    steps(2);
    window_event(SDL_WINDOWEVENT_MINIMIZED);
    steps(1);
    const double paused_at = engine::Time::time();
    const std::uint64_t frames = engine::Time::frameCount();
    steps(5);
    EXPECT_EQ(engine::Time::time(), paused_at);
    EXPECT_EQ(engine::Time::frameCount(), frames);
    window_event(SDL_WINDOWEVENT_RESTORED);
    steps(2);
    EXPECT_GT(engine::Time::time(), paused_at);
  }
  ::unsetenv("SDL_VIDEODRIVER");
}

// The frame log has a line a frame, "INDEX MS", and one that cannot be written (a full disk) is
// told at once, in the log, and ends the run with status 1; nothing more is tried on it.
TEST(BackendTest, TheFrameLogWritesALineAFrameAndTellsAFailureAtOnce) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  const std::string dir = pinpick::test::MakeTempDir("pinpick-frame-log");
  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "a full disk" : "written");
    backend::WindowOptions opts;
    opts.frameLogPath = dir + (full ? "/full.log" : "/frames.log");
    engine::Log::Clear();
    {
      backend::WindowApp app(opts);
      ASSERT_TRUE(app.Open());
      if (full) engine::storage_faults::FailWrites("/full.log", ENOSPC);
      auto told = [] {
        const auto& log = engine::Log::Lines();
        return std::count_if(log.begin(), log.end(), [](const std::string& l) {
          return l.starts_with("Frame log: cannot write") &&
                 l.find(std::strerror(ENOSPC)) != std::string::npos;
        });
      };
      ASSERT_TRUE(app.Step());
      EXPECT_EQ(told(), full ? 1 : 0) << "at the first frame";
      for (int i = 0; i < 4; ++i) ASSERT_TRUE(app.Step());
      EXPECT_EQ(told(), full ? 1 : 0);
      EXPECT_EQ(app.result(), full ? 1 : 0);
    }
    engine::storage_faults::Clear();
    std::ifstream in(opts.frameLogPath);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), full ? 0u : 5u);
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_TRUE(std::regex_match(lines[i], std::regex(std::to_string(i) + R"( \d+\.\d{3})")))
          << lines[i];
  }
  std::filesystem::remove_all(dir);
  ::unsetenv("SDL_VIDEODRIVER");
}

// A label that must stay on one line inside its rect (a player's name in a row, in a field)
// shrinks its font to fit instead of running over what lies beside it.
TEST(BackendTest, AFittedLabelShrinksToItsRect) {
  for (bool fit : {false, true}) {
    SCOPED_TRACE(fit ? "fitted" : "free");
    engine::Scene scene(0);
    engine::GameObject* canvas = scene.CreateObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::GameObject* label = scene.CreateObject("Label", canvas);
    label->transform.size = {400, 100};
    auto* text = label->AddComponent<engine::Text>();
    text->text = "WWWWWWWWWWWWWWWWWWWWWWWW";
    text->fontSize = 56;
    text->align = engine::Text::Align::Left;
    text->fitWidth = fit;
    scene.Activate();
    const int w = 1080, h = 1920;
    const std::string path = TempPng("fit");
    ASSERT_TRUE(backend::WriteScreenshot(scene, path, w, h));
    Picture pic = ReadPng(path);
    std::filesystem::remove(path);
    auto [left, top] = ToPixel({-200, 50}, w, h);
    auto [right, bottom] = ToPixel({200, -50}, w, h);
    int inside = 0, outside = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (pic.At(x, y).r > 200 && pic.At(x, y).b > 200)
          ++(x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1 ? inside : outside);
    EXPECT_GT(inside, 0);
    if (fit)
      EXPECT_EQ(outside, 0);
    else
      EXPECT_GT(outside, 0) << "the case shows nothing unless the text is too long";
  }
}

// An offscreen target for the drawer, at a quarter of the reference size.
constexpr int kW = 270, kH = 480;
struct Target {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
  Target() = default;
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  ~Target() {
    if (renderer) SDL_DestroyRenderer(renderer);
    if (surface) SDL_FreeSurface(surface);
  }
  int Channel(int x, int y, int c) const {
    return static_cast<const std::uint8_t*>(surface->pixels)[y * surface->pitch + x * 4 + c];
  }
};

// How many pixels of `kept` differ from a fresh drawer's drawing of the scene by more than
// rounding. Rasterising into a picture may settle a sliver at a sharp notch differently, a
// pixel here and there.
int Differing(const engine::Scene& scene, const Target& kept) {
  Target fresh;
  {
    backend::SceneDrawer drawer(fresh.renderer);
    drawer.Draw(&scene);
    SDL_RenderFlush(fresh.renderer);
  }
  int count = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(kept.Channel(x, y, c) - fresh.Channel(x, y, c)));
      count += worst > 6;  // as Near() allows
    }
  }
  return count;
}
constexpr int kFew = 12;

// What the drawer keeps between frames (pictures of still parts) must not show: frame after
// frame, and after a change, the drawing matches a fresh drawer's first one.
TEST(BackendTest, KeptPicturesLookLikeAFreshDrawing) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* dial = scene.CreateObject("Dial", canvas);
  dial->transform.localPosition = {0, 200, 0};
  AddImage(scene, dial, "Shadow", Image::Shape::Ellipse, {0, 0, 0, 0.4f}, {10, -10}, {600, 600});
  AddImage(scene, dial, "Rim", Image::Shape::Ring, {1, 0.8f, 0.2f, 1}, {0, 0}, {600, 600});
  AddImage(scene, dial, "Face", Image::Shape::Ellipse, {0.2f, 0.1f, 0.4f, 0.7f}, {0, 0},
           {480, 480});
  engine::GameObject* needle =
      AddImage(scene, dial, "Needle", Image::Shape::Rect, {1, 1, 1, 0.8f}, {0, 100}, {20, 200});
  AddImage(scene, dial, "Hub", Image::Shape::Ellipse, {0.9f, 0.6f, 0.1f, 0.9f}, {0, 0}, {120, 120});
  engine::GameObject* glow = scene.CreateObject("Glow", dial);
  glow->transform.size = {900, 900};
  auto* g = glow->AddComponent<Image>();
  g->shape = Image::Shape::Glow;
  g->color = {0.6f, 0.4f, 1, 0.3f};
  engine::GameObject* label = scene.CreateObject("Label", dial);
  label->transform.size = {400, 100};
  auto* text = label->AddComponent<engine::Text>();
  text->text = "17";
  text->fontSize = 80;
  engine::GameObject* hearts = scene.CreateObject("Hearts", canvas);
  hearts->transform.localPosition = {0, -500, 0};
  engine::Image* heart[3];
  for (int i = 0; i < 3; ++i) {
    heart[i] = AddImage(scene, hearts, "Heart", Image::Shape::Heart, {1, 0.3f, 0.4f, 1},
                        {-200.0f + 200 * i, 0}, {150, 140})
                   ->GetComponent<Image>();
  }
  auto* off = AddImage(scene, canvas, "Off", Image::Shape::RoundedRect, {0.9f, 0.7f, 0.2f, 1},
                       {0, -800}, {500, 150});
  auto* button = off->AddComponent<engine::Button>();
  button->interactable = false;
  button->targetGraphic = off->GetComponent<Image>();
  scene.Activate();

  auto differing = [&](const Target& kept) { return Differing(scene, kept); };

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  auto frames = [&](int n, const std::function<void(int)>& step) {
    for (int i = 0; i < n; ++i) {
      step(i);
      drawer.Draw(&scene);
      SDL_RenderFlush(kept.renderer);
    }
  };
  // The needle turns every frame; everything else keeps still, long enough to be kept.
  auto turn = [&](int i) { needle->transform.localRotation = 3.0f * i; };
  frames(8, turn);
  EXPECT_LE(differing(kept), kFew) << "still parts around a moving one";
  const long long first_vertices = drawer.stats().vertices;
  frames(1, turn);
  EXPECT_LT(drawer.stats().vertices, first_vertices + 1) << "kept parts are not meshed again";
  // A change to a kept part shows at once.
  heart[1]->color = {0.3f, 0.3f, 0.4f, 1};
  text->text = "16";
  frames(1, turn);
  EXPECT_LE(differing(kept), kFew) << "after a heart and the label changed";
  frames(6, turn);
  EXPECT_LE(differing(kept), kFew) << "kept again after the change";
  // The whole canvas moves by a fraction of a pixel (a shake) and rests there: the kept parts
  // follow it, and once it rests they stand exactly where they belong.
  canvas->transform.localPosition = {41, -30, 0};
  frames(6, [](int) {});
  EXPECT_LE(differing(kept), kFew) << "after the canvas moved";
}

// A world that changes every frame (a star glinting over a still sky, a stand bobbing under a
// still chest) keeps its still parts as pictures: they are not meshed again, and the frame
// still looks like a fresh drawing.
TEST(BackendTest, AWorldThatKeepsChangingKeepsItsStillParts) {
  engine::Scene scene(0);
  engine::GameObject* sky = scene.CreateObject("Sky");
  sky->AddComponent<engine::Backdrop>();
  AddImage(scene, sky, "Night", Image::Shape::Rect, {0.1f, 0.1f, 0.3f, 1}, {0, 0}, {12, 20});
  AddImage(scene, sky, "Aurora", Image::Shape::Ellipse, {0.3f, 0.6f, 0.5f, 0.5f}, {-2, 5}, {8, 3});
  Image* star =
      AddImage(scene, sky, "Star", Image::Shape::Star, {1, 1, 0.9f, 0.7f}, {2, 6}, {0.6f, 0.6f})
          ->GetComponent<Image>();
  engine::GameObject* holder = scene.CreateObject("Holder");
  engine::GameObject* stand = scene.CreateObject("Stand", holder);
  AddImage(scene, stand, "Body", Image::Shape::RoundedRect, {0.6f, 0.4f, 0.2f, 1}, {0, 0}, {4, 3});
  AddImage(scene, stand, "Lid", Image::Shape::Ellipse, {0.7f, 0.5f, 0.3f, 0.9f}, {0, 1.5f},
           {4, 1.5f});
  AddImage(scene, stand, "Lock", Image::Shape::Heart, {0.8f, 0.8f, 0.8f, 1}, {0, 0}, {1, 1});
  scene.Activate();

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  // The star's light changes every frame; the stand moves by whole pixels (a unit is 25 of
  // them here) up and down.
  long long fresh_vertices = 0;
  for (int i = 0; i < 12; ++i) {
    star->color.a = 0.4f + 0.05f * static_cast<float>(i % 7);
    stand->transform.localPosition.y = 0.04f * static_cast<float>((i % 4) - 2);
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
    if (i == 0) fresh_vertices = drawer.stats().vertices;
  }
  EXPECT_LE(Differing(scene, kept), kFew);
  EXPECT_LT(drawer.stats().vertices * 2, fresh_vertices)
      << "the sky and the stand's parts are laid down from pictures";
}

// A world whose changing parts all come after a still beginning (a sky, a broad light on the
// floor, then a stand that bobs and stars that glint) keeps that beginning as one opaque
// picture: the light is not laid down again each frame, the frame looks like a fresh drawing,
// and a change to the beginning shows at once.
TEST(BackendTest, AChangingWorldKeepsItsStillBeginningAsOnePicture) {
  engine::Scene scene(0);
  engine::GameObject* sky = scene.CreateObject("Sky");
  sky->AddComponent<engine::Backdrop>();
  AddImage(scene, sky, "Night", Image::Shape::Rect, {0.1f, 0.1f, 0.3f, 1}, {0, 0}, {12, 20});
  engine::GameObject* holder = scene.CreateObject("Holder");
  engine::GameObject* light = scene.CreateObject("Light", holder);
  light->transform.size = {9, 8};
  auto* glow = light->AddComponent<Image>();
  glow->shape = Image::Shape::Glow;
  glow->color = {0.7f, 0.5f, 1, 0.5f};
  engine::GameObject* stand = scene.CreateObject("Stand", holder);
  AddImage(scene, stand, "Body", Image::Shape::RoundedRect, {0.6f, 0.4f, 0.2f, 1}, {0, 0}, {4, 3});
  engine::GameObject* glints = scene.CreateObject("Glints");
  Image* star =
      AddImage(scene, glints, "Star", Image::Shape::Star, {1, 1, 0.9f, 0.7f}, {3, 7}, {0.6f, 0.6f})
          ->GetComponent<Image>();
  scene.Activate();

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  drawer.set_measure_coverage(true);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      star->color.a = 0.4f + 0.05f * static_cast<float>(i % 7);
      stand->transform.localPosition.y = 0.04f * static_cast<float>((i % 4) - 2);
      drawer.Draw(&scene);
      SDL_RenderFlush(kept.renderer);
    }
  };
  frames(12);
  EXPECT_LE(Differing(scene, kept), kFew);
  // The light covers about half the target: laid down again it would count on top of the
  // one screen of the picture.
  const double screen = static_cast<double>(kW) * kH;
  EXPECT_LT(drawer.stats().covered, 1.25 * screen)
      << drawer.stats().covered / screen << " screens a frame";
  glow->color = {1, 0.4f, 0.3f, 0.6f};
  frames(1);
  EXPECT_LE(Differing(scene, kept), kFew) << "after the light changed";
  frames(8);
  EXPECT_LE(Differing(scene, kept), kFew) << "kept again after the change";
  EXPECT_LT(drawer.stats().covered, 1.25 * screen);
}

// Shapes that come back alike frame after frame (coins in flight) are copied from a picture of
// themselves: a quad each instead of their triangles, and they look as the triangles do,
// wherever in a pixel they land.
TEST(BackendTest, TokensInFlightAreCopiedFromPicturesThatLookAsDrawn) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  AddImage(scene, canvas, "Sky", Image::Shape::Rect, {0.2f, 0.1f, 0.3f, 1}, {0, 0}, {1080, 1920});
  // Two of each: one alone never reaches a picture within a fresh drawer's single frame.
  struct Token {
    Image::Shape shape;
    Color color;
    Vec2 size;
  };
  const Token kinds[] = {{Image::Shape::Coin, {0.98f, 0.78f, 0.25f, 1}, {80, 80}},
                         {Image::Shape::Gem, {0.33f, 0.86f, 0.96f, 0.9f}, {80, 80}},
                         {Image::Shape::Drop, {0.4f, 0.7f, 1, 1}, {22, 30}}};
  std::vector<engine::GameObject*> tokens;
  for (const Token& k : kinds)
    for (int i = 0; i < 2; ++i)
      tokens.push_back(AddImage(scene, canvas, "Token", k.shape, k.color, {0, 0}, k.size));
  scene.Activate();

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  long long first_vertices = 0;
  // A reference unit is a quarter of a pixel here: the tokens step through every quarter.
  for (int frame = 0; frame < 10; ++frame) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const float f = static_cast<float>(frame), k = static_cast<float>(i);
      tokens[i]->transform.localPosition = {-400 + 150 * k + 5 * f, 600 - 170 * k - 3 * f, 0};
    }
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
    if (frame == 0) first_vertices = drawer.stats().vertices;
    EXPECT_LE(Differing(scene, kept), kFew) << "frame " << frame;
  }
  EXPECT_LT(drawer.stats().vertices * 4, first_vertices) << "the tokens are quads now";
}

// A panel that fades out as it slides away is laid down from the pictures drawn at its first
// frame: it looks as drawn afresh at every step, and a change inside it shows at once.
TEST(BackendTest, AFadingSlidingGroupKeepsItsPicturesAndShowsChanges) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* panel = scene.CreateObject("Panel", canvas);
  auto* fade = panel->AddComponent<engine::CanvasGroup>();
  AddImage(scene, panel, "Card", Image::Shape::RoundedRect, {0.3f, 0.2f, 0.6f, 0.95f}, {0, 0},
           {700, 500})
      ->GetComponent<Image>()
      ->cornerRadius = 60;
  Image* badge =
      AddImage(scene, panel, "Badge", Image::Shape::Coin, {1, 0.8f, 0.2f, 1}, {0, 80}, {200, 200})
          ->GetComponent<Image>();
  engine::GameObject* label = scene.CreateObject("Label", panel);
  label->transform.localPosition = {0, -150, 0};
  label->transform.size = {600, 120};
  auto* text = label->AddComponent<engine::Text>();
  text->text = "Unlocked";
  text->fontSize = 90;
  scene.Activate();

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  long long first_vertices = 0;
  // Four reference units are a pixel here: the panel slides by whole pixels as it fades.
  for (int frame = 0; frame < 8; ++frame) {
    fade->alpha = 0.9f - 0.1f * static_cast<float>(frame);
    panel->transform.localPosition = {0, -12.0f * static_cast<float>(frame), 0};
    if (frame == 5) badge->color = {0.4f, 0.9f, 0.5f, 1};
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
    if (frame == 0) first_vertices = drawer.stats().vertices;
    EXPECT_LE(Differing(scene, kept), kFew) << "frame " << frame;
    if (frame == 4) {
      EXPECT_LT(drawer.stats().vertices * 10, first_vertices) << "copied";
    }
  }
}

// A screen that fades in while a part of it keeps turning (the lock's dial, its needle going
// round) is drawn again every frame, but its still parts come from the pictures of their runs:
// a handful of copies instead of every shape twice, looking as drawn afresh at every step; at
// rest it is drawn as it always was.
TEST(BackendTest, AFadingGroupThatKeepsChangingCopiesItsStillParts) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* screen = scene.CreateObject("Screen", canvas);
  auto* fade = screen->AddComponent<engine::CanvasGroup>();
  engine::GameObject* dial = scene.CreateObject("Dial", screen);
  // Turned stars: drawn as triangles, not from the pictures of small shapes.
  for (int i = 0; i < 6; ++i)
    AddImage(scene, dial, ("Star" + std::to_string(i)).c_str(), Image::Shape::Star,
             {0.2f + 0.1f * static_cast<float>(i), 0.3f, 0.7f, 1}, {0, 0},
             {600.0f - 80.0f * static_cast<float>(i), 600.0f - 80.0f * static_cast<float>(i)})
        ->transform.localRotation = 7.0f * static_cast<float>(i + 1);
  engine::GameObject* needle = AddImage(scene, dial, "Needle", Image::Shape::Triangle,
                                        {1, 0.85f, 0.3f, 1}, {0, 150}, {40, 300});
  scene.Activate();

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  long long first_vertices = 0;
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame));
    fade->alpha = 0.1f + 0.07f * static_cast<float>(frame);
    needle->transform.localRotation = -9.0f * static_cast<float>(frame);
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
    if (frame == 0) first_vertices = drawer.stats().vertices;
    EXPECT_LE(Differing(scene, kept), kFew);
    if (frame >= 6) {
      EXPECT_LT(drawer.stats().vertices * 4, first_vertices) << "copied";
    }
  }
  // At rest, half faded, the group is drawn shape by shape again, as a fresh drawer draws it.
  needle->transform.localRotation = 0;
  for (int frame = 0; frame < 8; ++frame) {
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
  }
  EXPECT_EQ(Differing(scene, kept), 0);
}

// A fading group is laid down only where its parts drew: two badges in opposite corners cost
// their own areas, not the whole screen between them, and look as drawn afresh.
TEST(BackendTest, AFadingGroupIsLaidDownOnlyWhereItDrew) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* screen = scene.CreateObject("Screen", canvas);
  auto* fade = screen->AddComponent<engine::CanvasGroup>();
  AddImage(scene, screen, "TopLeft", Image::Shape::Ellipse, {0.9f, 0.3f, 0.2f, 1}, {-400, 800},
           {200, 200});
  AddImage(scene, screen, "BottomRight", Image::Shape::Gem, {0.2f, 0.8f, 0.9f, 1}, {400, -800},
           {200, 200});
  scene.Activate();
  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  drawer.set_measure_coverage(true);
  for (int frame = 0; frame < 4; ++frame) {
    fade->alpha = 0.2f + 0.2f * static_cast<float>(frame);
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
    EXPECT_LE(Differing(scene, kept), kFew) << "frame " << frame;
  }
  // Two copies (coverage, colour) of each badge's box, a little wider: far below the box that
  // holds both (most of the screen).
  const double badge = std::pow(200.0 * kW / 1080 + 6, 2);
  EXPECT_LT(drawer.stats().covered, 2 * 2 * badge * 1.5);
}

// A backdrop's picture reaches past the view by a margin, so that a shake or the first frames of
// a zoom slide or scale it without showing its edge: drawn again and again, it looks as a fresh
// drawing does to the target's edges.
TEST(BackendTest, ASlidingBackdropShowsItsSkyToTheEdges) {
  engine::Scene scene(0);
  engine::GameObject* sky = scene.CreateObject("Sky");
  sky->AddComponent<engine::Backdrop>();
  AddImage(scene, sky, "Night", Image::Shape::Rect, {0.1f, 0.1f, 0.3f, 1}, {0, 0}, {12, 20})
      ->GetComponent<Image>()
      ->gradientTop = {0.5f, 0.2f, 0.6f, 1};
  scene.Activate();
  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      drawer.Draw(&scene);
      SDL_RenderFlush(kept.renderer);
    }
  };
  frames(6);
  // Ten pixels down and to the right, then a little larger: both within what the picture holds.
  sky->transform.localPosition = {0.4f, -0.4f, 0};
  frames(1);
  EXPECT_LE(Differing(scene, kept), kFew) << "slid";
  sky->transform.localScale = {1.05f, 1.05f};
  frames(1);
  EXPECT_LE(Differing(scene, kept), kFew) << "scaled";
}

// A label whose pixel size changes frame after frame (a zoom, a panel popping, a button that
// breathes) is drawn from a few textures, scaled, instead of a new rendering each frame: where
// it stands and how large it is match a fresh drawing at that size, and once it rests it is
// drawn exactly as a fresh drawer draws it.
TEST(BackendTest, AScalingLabelReusesAFewTextures) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  engine::GameObject* label = scene.CreateObject("Label", canvas);
  label->transform.size = {900, 300};
  auto* text = label->AddComponent<engine::Text>();
  text->text = "Unlocked!";
  text->fontSize = 200;  // 50 pixels at rest on this target
  scene.Activate();

  // The box of the label's white pixels.
  auto ink = [](const Target& t) {
    int box[4] = {kW, kH, -1, -1};
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (t.Channel(x, y, 0) > 128 && t.Channel(x, y, 2) > 128) {
          box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
          box[2] = std::max(box[2], x), box[3] = std::max(box[3], y);
        }
    return std::vector<int>(box, box + 4);
  };
  auto fresh_ink = [&] {
    Target fresh;
    backend::SceneDrawer drawer(fresh.renderer);
    drawer.Draw(&scene);
    SDL_RenderFlush(fresh.renderer);
    return ink(fresh);
  };

  Target kept;
  ASSERT_NE(kept.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(kept.renderer);
  auto frame = [&](float scale) {
    label->transform.localScale = {scale, scale};
    drawer.Draw(&scene);
    SDL_RenderFlush(kept.renderer);
  };
  frame(1);
  const std::size_t at_rest = drawer.texts_made();
  EXPECT_EQ(at_rest, 1u);

  struct Case {
    const char* name;
    int frames;
    std::function<float(int)> scale;
    std::size_t most;  // textures it may add
  };
  const Case cases[] = {
      // From half to one and a half: 50 sizes from 25 to 75 pixels.
      {"zoom", 100, [](int i) { return 0.5f + static_cast<float>(i) / 99.0f; }, 8},
      // About 1 in 20 up and down, over and over: 5 sizes, round and round.
      {"breathing", 240,
       [](int i) { return 1.0f + 0.05f * std::sin(static_cast<float>(i) * 0.2f); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = drawer.texts_made();
    for (int i = 0; i < c.frames; ++i) {
      frame(c.scale(i));
      if (i == c.frames / 2) {
        // In motion it stands where, and is as large as, a fresh drawing says.
        const std::vector<int> got = ink(kept), want = fresh_ink();
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[k], want[k], 2) << "edge " << k;
      }
    }
    EXPECT_LE(drawer.texts_made() - before, c.most);
  }

  // At rest again, after a third of a second: drawn exactly as a fresh drawer draws it, from the
  // texture it had at rest before.
  const std::size_t before_rest = drawer.texts_made();
  for (int i = 0; i < 20; ++i) frame(1);
  EXPECT_EQ(drawer.texts_made(), before_rest);
  Target fresh;
  {
    backend::SceneDrawer fresh_drawer(fresh.renderer);
    fresh_drawer.Draw(&scene);
    SDL_RenderFlush(fresh.renderer);
  }
  int differing = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int ch = 0; ch < 3; ++ch) differing += kept.Channel(x, y, ch) != fresh.Channel(x, y, ch);
  EXPECT_EQ(differing, 0);
}

// Labels noted for later are laid out one at a time, each as its drawing will want it (a label
// that shrinks to fit its rect included), so their first drawing renders nothing more.
TEST(BackendTest, LabelsPreparedLaterAreReadyForTheirFirstDrawing) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  struct Case {
    const char* text;
    float y;
    bool fit;
  };
  const Case cases[] = {{"Open chest", 600, false},
                        {"A long line that wraps at the width of its rect", 200, false},
                        {"A name far too long to fit its rect on one line", -200, true}};
  std::vector<const engine::Text*> labels;
  for (const Case& c : cases) {
    engine::GameObject* o = scene.CreateObject(c.text, canvas);
    o->transform.localPosition = {0, c.y, 0};
    o->transform.size = {600, 200};
    auto* t = o->AddComponent<engine::Text>();
    t->text = c.text;
    t->fontSize = 64;
    t->fitWidth = c.fit;
    labels.push_back(t);
  }
  scene.Activate();

  Target target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(target.renderer);
  for (const engine::Text* t : labels) drawer.PrepareLater(*t);
  EXPECT_EQ(drawer.texts_made(), 0u) << "nothing is laid out when noted";
  EXPECT_EQ(drawer.preparing(), labels.size());
  // One label a call (the fitted one tries a size or two before the one that fits).
  for (std::size_t left = labels.size(); left > 0; --left) {
    const std::size_t before = drawer.texts_made();
    ASSERT_TRUE(drawer.PrepareNext());
    EXPECT_GT(drawer.texts_made(), before);
    EXPECT_EQ(drawer.preparing(), left - 1);
  }
  EXPECT_FALSE(drawer.PrepareNext());
  const std::size_t prepared = drawer.texts_made();
  drawer.Draw(&scene);
  EXPECT_EQ(drawer.texts_made(), prepared) << "the drawing found every label ready";
}

// The driver's first look at each way of drawing leaves every pixel as it was, and the drawer's
// next frame as it would have been: it draws between frames, over what the window shows.
TEST(BackendTest, TheDriversPreparationChangesNoPixel) {
  engine::Scene scene(0);
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  AddImage(scene, canvas, "Veil", Image::Shape::Rect, {0.3f, 0.5f, 0.7f, 0.6f}, {0, 0},
           {1080, 1920});
  AddImage(scene, canvas, "Coin", Image::Shape::Coin, {1, 0.8f, 0.2f, 1}, {-200, 300}, {300, 300});
  engine::GameObject* label = scene.CreateObject("Label", canvas);
  label->transform.size = {600, 120};
  label->AddComponent<engine::Text>()->text = "Open chest";
  scene.Activate();

  Target target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(target.renderer);
  auto pixels = [&] {
    SDL_RenderFlush(target.renderer);
    const auto* p = static_cast<const std::uint8_t*>(target.surface->pixels);
    return std::vector<std::uint8_t>(p, p + static_cast<std::size_t>(target.surface->pitch) * kH);
  };
  drawer.Draw(&scene);
  const std::vector<std::uint8_t> drawn = pixels();
  int steps = 0;
  while (drawer.PrepareDriverNext() && steps < 1000) ++steps;
  EXPECT_GT(steps, 0);
  EXPECT_LT(steps, 1000) << "the preparation ends";
  EXPECT_FALSE(drawer.PrepareDriverNext());
  EXPECT_TRUE(pixels() == drawn) << "a pixel changed under the preparation";
  drawer.Invalidate();
  drawer.Draw(&scene);
  EXPECT_TRUE(pixels() == drawn) << "the next frame was drawn otherwise";
}

// A picture that stands still is not drawn again: once every kept picture has settled the drawer
// tells the frame is the one last drawn, and any change to what shows (a colour, a label, a
// position, the camera, an overlay coming up, a button greyed) makes it draw at once.
TEST(BackendTest, AStillPictureIsNotDrawnAgainAndAnyChangeIs) {
  engine::Scene scene(0);
  engine::GameObject* world = scene.CreateObject("Cam");
  auto* camera = world->AddComponent<engine::Camera>();
  AddImage(scene, nullptr, "Stand", Image::Shape::Ellipse, {0.4f, 0.3f, 0.2f, 1}, {0, -2}, {2, 1});
  engine::GameObject* canvas = scene.CreateObject("Canvas");
  canvas->AddComponent<engine::Canvas>();
  auto* heart = AddImage(scene, canvas, "Heart", Image::Shape::Heart, {1, 0.3f, 0.4f, 1},
                         {-200, 300}, {150, 140});
  engine::GameObject* label = scene.CreateObject("Label", canvas);
  label->transform.size = {400, 100};
  auto* text = label->AddComponent<engine::Text>();
  text->text = "17";
  auto* play = AddImage(scene, canvas, "Play", Image::Shape::RoundedRect, {0.9f, 0.7f, 0.2f, 1},
                        {0, -600}, {500, 150});
  auto* button = play->AddComponent<engine::Button>();
  button->targetGraphic = play->GetComponent<Image>();
  scene.Activate();
  camera->MakeMain();
  engine::Scene& overlay = engine::Overlay::scene();
  engine::GameObject* sheet = overlay.CreateObject("Sheet");
  sheet->AddComponent<engine::Canvas>();
  AddImage(overlay, sheet, "Panel", Image::Shape::Rect, {0, 1, 0, 1}, {0, 0}, {200, 200});

  Target target;
  ASSERT_NE(target.renderer, nullptr) << SDL_GetError();
  backend::SceneDrawer drawer(target.renderer);
  // Frames as a window runs them; how many of `n` it drew.
  auto frames = [&](int n) {
    int drawn = 0;
    for (int i = 0; i < n; ++i) {
      const engine::Scene* shown = engine::Overlay::shown();
      if (drawer.Unchanged(&scene, shown)) continue;
      drawer.Draw(&scene);
      if (shown) drawer.DrawOverlay(*shown);
      ++drawn;
    }
    return drawn;
  };
  const int settle = frames(60);
  EXPECT_GT(settle, 15) << "a still picture is drawn until its labels and pictures settle";
  EXPECT_LT(settle, 60);
  EXPECT_EQ(frames(30), 0) << "then not at all";
  EXPECT_LE(Differing(scene, target), kFew) << "what stays shown is the settled picture";

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"a colour", [&] { heart->GetComponent<Image>()->color.a = 0.5f; }},
      {"a label's text", [&] { text->text = "16"; }},
      {"a canvas object's place", [&] { heart->transform.localPosition.x += 0.25f; }},
      {"a world object's place", [&] { scene.Find("Stand")->transform.localPosition.y += 0.01f; }},
      {"the camera's zoom", [&] { camera->zoom = 1.1f; }},
      {"the camera's place", [&] { world->transform.localPosition.x = 0.5f; }},
      {"a button greyed", [&] { button->interactable = false; }},
      {"an object hidden", [&] { label->SetActive(false); }},
      {"the overlay shown", [&] { engine::Overlay::Show(true); }},
      {"the window exposed", [&] { drawer.Invalidate(); }},
  };
  for (const Change& c : changes) {
    c.make();
    EXPECT_EQ(frames(1), 1) << c.what << " is drawn at once";
    frames(60);
    EXPECT_EQ(frames(5), 0) << "and kept still after " << c.what;
  }
  engine::Overlay::Show(false);
  EXPECT_EQ(frames(1), 1) << "the overlay hidden is drawn at once";
  frames(60);
  EXPECT_LE(Differing(scene, target), kFew) << "after every change";
  engine::Overlay::Reset();
}

// The window presents only frames whose picture changed, while the game's frames run on.
TEST(BackendTest, TheWindowPresentsNothingWhileThePictureStandsStill) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  engine::Time::Reset();
  {
    backend::WindowApp app({});
    ASSERT_TRUE(app.Open());
    for (int i = 0; i < 60; ++i) ASSERT_TRUE(app.Step());
    const int presented = app.framesPresented();
    EXPECT_LT(presented, 60);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(app.Step());
    EXPECT_EQ(app.framesPresented(), presented) << "a still picture is not presented again";
    EXPECT_EQ(engine::Time::frameCount(), 90u) << "the game's frames still run";
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_EXPOSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    ASSERT_TRUE(app.Step());
    EXPECT_EQ(app.framesPresented(), presented + 1) << "an exposed window is drawn again";
  }
  ::unsetenv("SDL_VIDEODRIVER");
}
