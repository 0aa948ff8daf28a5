// The notice card: what went wrong with the player's files, over the top of the screen, until
// tapped away.

#include "scenes/notice_view.h"

#include "platform/engine/ui.h"
#include "scenes/art.h"
#include "scenes/feedback.h"
#include "screens/notice_box.h"

namespace scenes {
namespace {
namespace pal = art::palette;
// Six lines of 40 characters hold the longest notice with a data-folder path of a typical
// length; the font size is the largest that fits 40 of them across the card.
constexpr int kLines = 6;
constexpr float kFont = 36;
constexpr float kLineStep = 46;
constexpr engine::Vec2 kCardSize{980, 420};
// Below the top bar, above the dial: the game stays in view.
constexpr engine::Vec2 kCardAt{0, 520};
}  // namespace

NoticeBox* BuildNotice(engine::Scene& scene, engine::GameObject* canvas) {
  auto* box = scene.CreateObject("NoticeBox")->AddComponent<NoticeBox>();
  engine::GameObject* card = art::Panel(scene, canvas, "notice", kCardAt, kCardSize, 36);
  float y = kCardSize.y / 2 - 56;
  for (int i = 0; i < kLines; ++i, y -= kLineStep) {
    box->lines.push_back(art::Label(scene, card, art::Part(card, "line" + std::to_string(i + 1)),
                                    "", {0, y}, {kCardSize.x - 60, kLineStep}, kFont, pal::kCream));
  }
  art::Label(scene, card, art::Part(card, "hint"), "Tap to close", {0, -kCardSize.y / 2 + 40},
             {kCardSize.x - 60, 44}, 30, pal::kMuted);
  auto* button = card->AddComponent<engine::Button>();
  button->onClick = [box] { box->Dismiss(); };
  button->takesPress = true;  // a tap that closes the card is no tap on the dial below
  card->AddComponent<feedback::PressLook>()->sink = 5;
  box->notice = card;
  box->lineLength = 40;
  card->SetActive(false);
  return box;
}

}  // namespace scenes
