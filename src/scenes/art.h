#pragma once
// The look of the game: one palette and the small builders every view draws with (shapes,
// labels, panels with soft shadows, buttons with labels, icons). Sizes are reference units on a
// canvas and world units elsewhere; the builders do not care which.
//
// Every object of a scene has its own name. Objects that a component field points at are named
// after the field by the views; art parts are named "<parent>/<part>" (see Part()).

#include <functional>
#include <string>
#include <string_view>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui.h"

namespace art {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Scene;
using engine::Vec2;

namespace palette {
// Deep navy night, dusky purple above, gold for everything that matters.
inline constexpr Color kNight{0.050f, 0.043f, 0.118f, 1};
inline constexpr Color kDusk{0.205f, 0.110f, 0.330f, 1};
inline constexpr Color kPanel{0.110f, 0.090f, 0.215f, 1};
inline constexpr Color kPanelTop{0.190f, 0.150f, 0.340f, 1};
inline constexpr Color kPanelRim{0.420f, 0.330f, 0.620f, 1};
inline constexpr Color kShadow{0.0f, 0.0f, 0.02f, 0.42f};
inline constexpr Color kDim{0.02f, 0.015f, 0.05f, 0.62f};
inline constexpr Color kGold{0.985f, 0.775f, 0.250f, 1};
inline constexpr Color kGoldLight{1.0f, 0.900f, 0.520f, 1};
inline constexpr Color kGoldDeep{0.760f, 0.500f, 0.120f, 1};
inline constexpr Color kCream{0.990f, 0.955f, 0.870f, 1};
inline constexpr Color kMuted{0.700f, 0.660f, 0.840f, 1};
inline constexpr Color kInk{0.190f, 0.105f, 0.040f, 1};
inline constexpr Color kMint{0.330f, 0.935f, 0.640f, 1};
inline constexpr Color kRose{0.990f, 0.400f, 0.720f, 1};
inline constexpr Color kHeart{0.965f, 0.275f, 0.370f, 1};
inline constexpr Color kHeartEmpty{0.260f, 0.230f, 0.370f, 1};
inline constexpr Color kViolet{0.560f, 0.360f, 0.930f, 1};
inline constexpr Color kSlate{0.290f, 0.255f, 0.450f, 1};
inline constexpr Color kJewel{0.330f, 0.860f, 0.960f, 1};
inline constexpr Color kDrop{0.400f, 0.700f, 1.000f, 1};
inline constexpr Color kLeaf{0.300f, 0.780f, 0.420f, 1};
inline constexpr Color kBark{0.420f, 0.260f, 0.160f, 1};
inline constexpr Color kBlack{0.0f, 0.0f, 0.0f, 1};
}  // namespace palette

// "<parent>/<part>": the name of an art part.
std::string Part(const GameObject* parent, std::string_view part);

// An empty object (a pivot or a group) at a local position; `size` is its rectangle.
GameObject* Node(Scene& scene, GameObject* parent, std::string name, Vec2 pos,
                 Vec2 size = {100, 100}, bool active = true);

// An object showing one shape. Decoration: it takes no pointer hits unless told otherwise.
Image* Shape(Scene& scene, GameObject* parent, std::string name, Image::Shape shape, Vec2 pos,
             Vec2 size, Color color);
Image* Rounded(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
               float radius, Color color, Color top = engine::colors::kClear);

engine::Text* Label(Scene& scene, GameObject* parent, std::string name, std::string text, Vec2 pos,
                    Vec2 size, float font_size, Color color,
                    engine::Text::Align align = engine::Text::Align::Center);

// A soft round light that fades towards the edge: one Glow image, drawn as a single textured
// quad. `color.a` is the opacity at the centre; `layers` sets the falloff (more is softer).
GameObject* SoftGlow(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                     Color color, int layers = 6);

// A CanvasGroup on the object, for fades.
engine::CanvasGroup* Group(GameObject* object, float alpha = 1.0f);

// A rounded card with a soft shadow and a rim. Content goes under the returned object, which
// blocks pointer hits over its whole rectangle.
GameObject* Panel(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                  float radius = 44.0f);
// A full-screen dark veil that also blocks the pointer.
Image* Veil(Scene& scene, GameObject* parent, std::string name, Color color = palette::kDim);

struct ButtonStyle {
  Color face;
  Color faceTop;
  Color lip;
  Color text;
};
ButtonStyle GoldButton();
ButtonStyle VioletButton();
ButtonStyle SlateButton();
ButtonStyle MintButton();

struct BuiltButton {
  GameObject* root = nullptr;
  engine::Button* button = nullptr;
  Image* face = nullptr;
  engine::Text* label = nullptr;
};
// A raised button: shadow, lip, face with a gloss, and a label. The Button's rectangle covers all
// of it. `label_x` moves the label right to make room for an icon on the left.
BuiltButton MakeButton(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                       const ButtonStyle& style, std::string label, float font_size,
                       std::function<void()> on_click, float label_x = 0);

// Small icons, centred on `pos`, about `size` across.
GameObject* CoinIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size);
GameObject* GemIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size);
GameObject* HeartIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                      Color color = palette::kHeart);
GameObject* GearIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                     Color color);
GameObject* ChestIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                      Color body, Color trim);
GameObject* TreeIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size);
GameObject* BarsIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                     Color color);
GameObject* PlayIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                     Color color);
GameObject* PadlockIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size);
// The games account's mark: a player's head and shoulders with a gold star at the shoulder.
GameObject* AccountIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                        Color color);
// A hand pointing up with its index finger, over a soft shadow.
GameObject* HandIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size);
// A tick mark: two strokes.
GameObject* CheckIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                      Color color);

}  // namespace art
