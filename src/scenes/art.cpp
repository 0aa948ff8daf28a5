/*
 * Builds the game's drawn look out of plain shapes: cards, veils, buttons and icons. Node places
 * an object, Shape puts an image on it, and Rounded adds corners and a gradient; the larger
 * builders stack these under a root of their own. Children are created from back to front, so the
 * order of the calls is the order of the layers. Images start out deaf to presses, and the few
 * that must catch them are switched on afterwards. Icon parts are sized and placed as fractions of
 * `size`, which lets one recipe serve at different scales.
 */
#include "scenes/art.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "scenes/feedback.h"

namespace art {

using engine::Text;

// Names a child after its parent, as in "card/rim"; without a parent the result is "/rim". The
// builders pass their root here because their own `name` argument has been moved into that root by
// then.
std::string Part(const GameObject* parent, std::string_view part) {
  std::string name = parent ? parent->name() : std::string();
  name += '/';
  name += part;
  return name;
}

GameObject* Node(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                 bool active) {
  GameObject* o = scene.CreateObject(std::move(name), parent, active);
  o->transform.localPosition = {pos.x, pos.y, 0};
  o->transform.size = size;
  return o;
}

Image* Shape(Scene& scene, GameObject* parent, std::string name, Image::Shape shape, Vec2 pos,
             Vec2 size, Color color) {
  GameObject* o = Node(scene, parent, std::move(name), pos, size);
  auto* image = o->AddComponent<Image>();
  image->shape = shape;
  image->color = color;
  // Decoration must not stand between a press and the control beneath it. A caller that wants the
  // image to take presses sets this back to true, as Panel, Veil and MakeButton do.
  image->raycastTarget = false;
  return image;
}

Image* Rounded(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
               float radius, Color color, Color top) {
  Image* image = Shape(scene, parent, std::move(name), Image::Shape::RoundedRect, pos, size, color);
  image->cornerRadius = radius;
  image->gradientTop = top;
  return image;
}

Text* Label(Scene& scene, GameObject* parent, std::string name, std::string text, Vec2 pos,
            Vec2 size, float font_size, Color color, Text::Align align) {
  GameObject* o = Node(scene, parent, std::move(name), pos, size);
  auto* label = o->AddComponent<Text>();
  label->text = std::move(text);
  label->fontSize = font_size;
  label->color = color;
  label->align = align;
  return label;
}

GameObject* SoftGlow(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                     Color color, int layers) {
  Image* glow = Shape(scene, parent, std::move(name), Image::Shape::Glow, pos, size, color);
  // At least one step is kept, so a `layers` of 0 or less still gives 1.
  glow->glowSteps = std::max(layers, 1);
  return glow->gameObject();
}

// Reuses a group already on the object, so calling this again changes the opacity alone and leaves
// the group's other settings as they were.
engine::CanvasGroup* Group(GameObject* object, float alpha) {
  auto* group = object->GetComponent<engine::CanvasGroup>();
  if (!group) group = object->AddComponent<engine::CanvasGroup>();
  group->alpha = alpha;
  return group;
}

GameObject* Panel(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                  float radius) {
  GameObject* root = Node(scene, parent, std::move(name), pos, size);
  // The shadow is 8 larger than the card and lies 18 lower, so it shows mainly along the bottom
  // edge.
  Rounded(scene, root, Part(root, "shadow"), {0, -18}, {size.x + 8, size.y + 8}, radius + 4,
          palette::kShadow);
  Image* rim = Rounded(scene, root, Part(root, "rim"), {0, 0}, size, radius, palette::kPanelRim);
  rim->raycastTarget = true;  // a card swallows taps meant for what lies under it
  // Being 8 smaller each way, the face leaves a rim 4 wide all round, and the radius shrinks by
  // the same 4 to keep the corners parallel. The radius passed in should therefore be at least 4.
  Rounded(scene, root, Part(root, "face"), {0, 0}, {size.x - 8, size.y - 8}, radius - 4,
          palette::kPanel, palette::kPanelTop);
  // A thin highlight 34 below the top edge: on a card 400 high it is centred at y = 166. It stops
  // 30 short of either side, so the card has to be wider than 60.
  Rounded(scene, root, Part(root, "gloss"), {0, size.y * 0.5f - 34}, {size.x - 60, 10}, 5,
          {1, 1, 1, 0.07f});
  return root;
}

// Overshoots the reference screen by 20 on each side, so that no bare strip shows at the edges,
// and takes the presses meant for what lies beneath.
Image* Veil(Scene& scene, GameObject* parent, std::string name, Color color) {
  Image* veil = Shape(scene, parent, std::move(name), Image::Shape::Rect, {0, 0},
                      {engine::kReferenceWidth + 40, engine::kReferenceHeight + 40}, color);
  veil->raycastTarget = true;
  return veil;
}

// The four colours of a style are the face, the top of its gradient, the lip below it and the
// lettering. Gold and mint are light enough for dark lettering; violet and slate take cream.
ButtonStyle GoldButton() {
  return {palette::kGoldDeep, palette::kGold, {0.52f, 0.30f, 0.06f, 1}, palette::kInk};
}
ButtonStyle VioletButton() {
  return {{0.42f, 0.24f, 0.80f, 1}, palette::kViolet, {0.24f, 0.12f, 0.50f, 1}, palette::kCream};
}
ButtonStyle SlateButton() {
  return {{0.230f, 0.200f, 0.370f, 1}, palette::kSlate, {0.12f, 0.10f, 0.22f, 1}, palette::kCream};
}
ButtonStyle MintButton() {
  return {
      {0.16f, 0.62f, 0.44f, 1}, palette::kMint, {0.07f, 0.34f, 0.24f, 1}, {0.04f, 0.16f, 0.10f, 1}};
}

BuiltButton MakeButton(Scene& scene, GameObject* parent, std::string name, Vec2 pos, Vec2 size,
                       const ButtonStyle& style, std::string label, float font_size,
                       std::function<void()> on_click, float label_x) {
  BuiltButton b;
  b.root = Node(scene, parent, std::move(name), pos, size);
  // Corners follow the height up to a limit: a button 100 high gets a radius of 34, and from about
  // 118 upwards it stays at 40.
  const float r = std::min(size.y * 0.34f, 40.0f);
  Rounded(scene, b.root, Part(b.root, "shadow"), {0, -14}, size, r, palette::kShadow);
  // The lip is the same shape as the face set 8 lower, so just its bottom edge shows, as the
  // button's thickness.
  Rounded(scene, b.root, Part(b.root, "lip"), {0, -8}, size, r, style.lip);
  b.face = Rounded(scene, b.root, Part(b.root, "face"), {0, 0}, size, r, style.face, style.faceTop);
  // The face is what catches the press for the button on the root; the other shapes here let it
  // through.
  b.face->raycastTarget = true;
  Rounded(scene, b.root, Part(b.root, "gloss"), {0, size.y * 0.25f}, {size.x - 30, size.y * 0.26f},
          size.y * 0.13f, {1, 1, 1, 0.11f});
  // With an empty caption no text object is made and b.label is not assigned. A shifted caption
  // gives up as much width as it moves, to either side: 400 wide with label_x = 30 leaves 346.
  if (!label.empty()) {
    b.label = Label(scene, b.root, Part(b.root, "label"), std::move(label), {label_x, 2},
                    {size.x - 24 - std::fabs(label_x), size.y}, font_size, style.text);
  }
  b.button = b.root->AddComponent<engine::Button>();
  b.button->onClick = std::move(on_click);
  b.button->targetGraphic = b.face;
  // Held down, the face sinks onto its lip under a shade.
  GameObject* shade =
      Rounded(scene, b.root, Part(b.root, "shade"), {0, 0}, size, r, {0.02f, 0.0f, 0.06f, 0.28f})
          ->gameObject();
  // Created after the label, the shade lies over the whole face, caption included. It starts
  // hidden and is handed to PressLook together with the button.
  shade->SetActive(false);
  auto* look = b.root->AddComponent<feedback::PressLook>();
  look->button = b.button;
  look->shade = shade;
  return b;
}

GameObject* CoinIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size) {
  return Shape(scene, parent, std::move(name), Image::Shape::Coin, pos, {size, size},
               palette::kGold)
      ->gameObject();
}

GameObject* GemIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size) {
  return Shape(scene, parent, std::move(name), Image::Shape::Gem, pos, {size, size * 0.86f},
               palette::kJewel)
      ->gameObject();
}

GameObject* HeartIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                      Color color) {
  return Shape(scene, parent, std::move(name), Image::Shape::Heart, pos, {size, size * 0.9f}, color)
      ->gameObject();
}

GameObject* GearIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                     Color color) {
  GameObject* g = Node(scene, parent, std::move(name), pos, {size, size});
  // Each tooth hangs from an arm at the gear's centre, and turning the arm by 45 degrees a step
  // carries its cap round the circle. A cap reaches from 0.26 to 0.5 of the size outwards, while
  // the ring ends at 0.37, so the two overlap without a gap.
  for (int i = 0; i < 8; ++i) {
    GameObject* arm = Node(scene, g, Part(g, "tooth" + std::to_string(i)), {0, 0});
    arm->transform.localRotation = 45.0f * static_cast<float>(i);
    Rounded(scene, arm, Part(arm, "cap"), {0, size * 0.38f}, {size * 0.2f, size * 0.24f},
            size * 0.04f, color);
  }
  Image* ring = Shape(scene, g, Part(g, "ring"), Image::Shape::Ring, {0, 0},
                      {size * 0.74f, size * 0.74f}, color);
  ring->ringThickness = 0.48f;
  return g;
}

GameObject* ChestIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                      Color body, Color trim) {
  GameObject* c = Node(scene, parent, std::move(name), pos, {size, size});
  const float w = size, h = size * 0.8f;
  // The dome's lower part runs into the box: at size 100, h is 80, the dome spans y from -4 to 36
  // and the box from -39.2 to 10.4.
  Shape(scene, c, Part(c, "dome"), Image::Shape::Ellipse, {0, h * 0.20f}, {w, h * 0.5f}, body);
  Rounded(scene, c, Part(c, "box"), {0, -h * 0.18f}, {w, h * 0.62f}, size * 0.06f, body);
  // Covers the seam between dome and box, and is a little wider than both so that it stands out at
  // the sides. The bands, plate and keyhole follow because they lie on top.
  Shape(scene, c, Part(c, "rim"), Image::Shape::Rect, {0, h * 0.12f}, {w * 1.02f, h * 0.09f}, trim);
  Shape(scene, c, Part(c, "bandL"), Image::Shape::Rect, {-w * 0.32f, -h * 0.05f},
        {w * 0.09f, h * 0.86f}, trim);
  Shape(scene, c, Part(c, "bandR"), Image::Shape::Rect, {w * 0.32f, -h * 0.05f},
        {w * 0.09f, h * 0.86f}, trim);
  Rounded(scene, c, Part(c, "plate"), {0, -h * 0.06f}, {w * 0.24f, h * 0.32f}, size * 0.04f, trim);
  Shape(scene, c, Part(c, "keyhole"), Image::Shape::Keyhole, {0, -h * 0.08f},
        {w * 0.08f, h * 0.16f}, {0.08f, 0.05f, 0.10f, 1});
  return c;
}

GameObject* TreeIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size) {
  GameObject* t = Node(scene, parent, std::move(name), pos, {size, size});
  // The trunk's top at -0.06 of the size is hidden by the side leaves, which are drawn later and
  // reach down to -0.17.
  Rounded(scene, t, Part(t, "trunk"), {0, -size * 0.28f}, {size * 0.18f, size * 0.44f},
          size * 0.05f, palette::kBark);
  Shape(scene, t, Part(t, "leafL"), Image::Shape::Ellipse, {-size * 0.2f, size * 0.06f},
        {size * 0.5f, size * 0.46f}, {0.22f, 0.62f, 0.34f, 1});
  Shape(scene, t, Part(t, "leafR"), Image::Shape::Ellipse, {size * 0.2f, size * 0.06f},
        {size * 0.5f, size * 0.46f}, {0.22f, 0.62f, 0.34f, 1});
  Shape(scene, t, Part(t, "leafTop"), Image::Shape::Ellipse, {0, size * 0.24f},
        {size * 0.56f, size * 0.5f}, palette::kLeaf);
  Shape(scene, t, Part(t, "fruit"), Image::Shape::Gem, {size * 0.1f, size * 0.14f},
        {size * 0.2f, size * 0.17f}, palette::kJewel);
  return t;
}

GameObject* BarsIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                     Color color) {
  GameObject* b = Node(scene, parent, std::move(name), pos, {size, size});
  for (int i = 0; i < 3; ++i) {
    // Bar heights are 34, 62 and 90 at size 100. Lifting each centre by half its height puts all
    // three feet on the same line, y = -40.
    float h = size * (0.34f + 0.28f * static_cast<float>(i));
    Rounded(scene, b, Part(b, "bar" + std::to_string(i)),
            {size * (-0.3f + 0.3f * static_cast<float>(i)), -size * 0.4f + h * 0.5f},
            {size * 0.22f, h}, size * 0.06f, color);
  }
  return b;
}

GameObject* PlayIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                     Color color) {
  Image* tri = Shape(scene, parent, std::move(name), Image::Shape::Triangle, pos,
                     {size, size * 0.9f}, color);
  // The quarter turn swaps the sides on screen: the icon ends up 0.9 of the size wide and the full
  // size high.
  tri->transform().localRotation = -90;  // apex to the right
  return tri->gameObject();
}

GameObject* PadlockIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size) {
  GameObject* p = Node(scene, parent, std::move(name), pos, {size, size});
  // A whole ring, whose lower part disappears behind the body drawn next; what remains visible is
  // the arch. The body must stay after it.
  Image* shackle = Shape(scene, p, Part(p, "shackle"), Image::Shape::Ring, {0, size * 0.16f},
                         {size * 0.62f, size * 0.66f}, {0.78f, 0.80f, 0.88f, 1});
  shackle->ringThickness = 0.26f;
  Rounded(scene, p, Part(p, "body"), {0, -size * 0.16f}, {size * 0.86f, size * 0.62f}, size * 0.1f,
          palette::kGoldDeep, palette::kGold);
  Shape(scene, p, Part(p, "keyhole"), Image::Shape::Keyhole, {0, -size * 0.17f},
        {size * 0.16f, size * 0.3f}, {0.2f, 0.11f, 0.05f, 1});
  return p;
}

GameObject* AccountIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                        Color color) {
  GameObject* a = Node(scene, parent, std::move(name), pos, {size, size});
  // Head and shoulders sit slightly left of centre to leave room for the star at the lower right.
  Shape(scene, a, Part(a, "head"), Image::Shape::Ellipse, {-size * 0.06f, size * 0.2f},
        {size * 0.4f, size * 0.4f}, color);
  Shape(scene, a, Part(a, "shoulders"), Image::Shape::Ellipse, {-size * 0.06f, -size * 0.26f},
        {size * 0.78f, size * 0.46f}, color);
  // The star sits on a dark disc, so that it stays apart from the shoulder behind it.
  Shape(scene, a, Part(a, "starDisc"), Image::Shape::Ellipse, {size * 0.28f, -size * 0.24f},
        {size * 0.46f, size * 0.46f}, {0.08f, 0.06f, 0.16f, 1});
  Shape(scene, a, Part(a, "star"), Image::Shape::Star, {size * 0.28f, -size * 0.23f},
        {size * 0.34f, size * 0.34f}, palette::kGold);
  return a;
}

GameObject* HandIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size) {
  GameObject* h = Node(scene, parent, std::move(name), pos, {size, size});
  // Each part twice: a dark copy a little larger for the outline, then the skin over it.
  struct Piece {
    // Position and extent are fractions of the icon's size, and the turn is in degrees. The part
    // name also selects the colour, so renaming "cuff" would give it the skin colour.
    const char* part;
    Vec2 at, extent;
    float turn;
  };
  const Piece pieces[] = {
      {"finger", {-0.1f, 0.2f}, {0.2f, 0.56f}, 0},
      {"thumb", {-0.27f, -0.12f}, {0.17f, 0.36f}, 38},
      {"palm", {0.04f, -0.17f}, {0.5f, 0.42f}, 0},
      {"knuckle1", {0.06f, 0.04f}, {0.16f, 0.24f}, 0},
      {"knuckle2", {0.2f, 0.02f}, {0.16f, 0.22f}, 0},
      {"knuckle3", {0.32f, -0.02f}, {0.14f, 0.2f}, 0},
      {"cuff", {0.06f, -0.41f}, {0.44f, 0.14f}, 0},
  };
  constexpr Color kOutline{0.10f, 0.06f, 0.14f, 1};
  constexpr Color kSkin{1.0f, 0.86f, 0.70f, 1};
  constexpr Color kCuff{0.56f, 0.36f, 0.93f, 1};
  Shape(scene, h, Part(h, "shadow"), Image::Shape::Ellipse, {size * 0.08f, -size * 0.56f},
        {size * 0.7f, size * 0.14f}, {0, 0, 0.02f, 0.35f});
  // The passes form the outer loop so that all outlines lie beneath all the skin. With the loops
  // swapped, the outline of a later piece would cut across the skin of an earlier one, and the
  // hand would fall apart into separate shapes.
  for (int pass = 0; pass < 2; ++pass)
    for (const Piece& piece : pieces) {
      const float grow = pass == 0 ? size * 0.06f : 0;
      const Vec2 extent{piece.extent.x * size + grow, piece.extent.y * size + grow};
      const bool cuff = std::string_view(piece.part) == "cuff";
      // The suffix keeps the two copies apart by name, "fingerLine" and "finger". Half the shorter
      // side as radius gives fully rounded ends.
      Image* i = Rounded(scene, h, Part(h, std::string(piece.part) + (pass == 0 ? "Line" : "")),
                         {piece.at.x * size, piece.at.y * size}, extent,
                         std::min(extent.x, extent.y) * 0.5f,
                         pass == 0 ? kOutline : (cuff ? kCuff : kSkin));
      i->transform().localRotation = piece.turn;
    }
  return h;
}

GameObject* CheckIcon(Scene& scene, GameObject* parent, std::string name, Vec2 pos, float size,
                      Color color) {
  GameObject* c = Node(scene, parent, std::move(name), pos, {size, size});
  // The strokes are level bars turned about their own centres, so their positions are chosen to
  // make the lower ends meet: the short one ends near (-0.05, -0.21) of the size and the long one
  // near (-0.11, -0.23), close enough for their thickness of 0.15 to join them. Changing an angle
  // or a length means moving the centres too.
  Image* a = Rounded(scene, c, Part(c, "short"), {-size * 0.2f, -size * 0.06f},
                     {size * 0.42f, size * 0.15f}, size * 0.07f, color);
  a->transform().localRotation = -45;
  Image* b = Rounded(scene, c, Part(c, "long"), {size * 0.12f, size * 0.06f},
                     {size * 0.74f, size * 0.15f}, size * 0.07f, color);
  b->transform().localRotation = 52;
  return c;
}

}  // namespace art
