// The dial: zone placement, the needle, the lock timer and the judgement of a tap.

#include <cmath>
#include <string>

#include "core/audio_manager.h"
#include "core/camera_shake.h"
#include "core/format.h"
#include "core/game_manager.h"
#include "core/lock_time.h"
#include "core/saturating.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "progression/chest_type.h"

namespace {
constexpr engine::Color kTimerRed{0.996f, 0.0f, 0.043f, 1.0f};

}  // namespace

bool GameManager::Inside(float v, float low, float high) {
  if (low < high) return low < v && v < high;
  return v > low || v < high;  // the window wraps past 0
}

void GameManager::PlaceZone(int j, ZoneSlot slot) {
  auto index = static_cast<std::size_t>(j);
  if (j < 0 || index >= levelStart.size() || index >= levelSize.size() ||
      index >= levelSpeed.size())
    return;
  const bool first = slot == ZoneSlot::First;
  engine::Transform* rotator = first ? zoneRotator : zone2Rotator;
  engine::Image* fill = first ? zoneFill : zone2Fill;
  engine::Transform* end_ball = first ? endBallRotator : endBallRotator2;

  float size = levelSize[index];
  speed = levelSpeed[index];
  startPoint = std::fmod(static_cast<float>(levelStart[index]) - size * 0.5f + 100.0f, 100.0f);
  rotator->localRotation = -(startPoint * 3.6f);
  fill->fillAmount = size / 100.0f;
  end_ball->localRotation = -(size * 3.6f);

  // One frame of needle travel plus the hit margin beyond each end of the arc.
  float m = 100.0f / speed * engine::Time::deltaTime() + dial::kHitMargin;
  float low = std::fmod((startPoint - m) * 3.6f + 360.0f, 360.0f);
  float high = std::fmod((startPoint + size + m) * 3.6f + 360.0f, 360.0f);
  if (first) {
    zonePointA = low;
    zonePointB = high;
  } else {
    zonePointC = low;
    zonePointD = high;
  }
  lastZoneSize_ = size;
  lastMargin_ = m;
}

void GameManager::SetZone() {
  int k = endlessRun ? actualLockLife : lockLife - actualLockLife;
  if (chestType != chest::kTwoZones) {
    PlaceZone(k, ZoneSlot::First);
  } else if (k == 0) {
    PlaceZone(0, ZoneSlot::First);
    PlaceZone(1, ZoneSlot::Second);
  } else {
    engine::Log::Write(std::to_string(k + 1));  // the number alone: log readers match it
    // The zone just hit makes way for the next; the other one stays.
    PlaceZone(k + 1, firstZone ? ZoneSlot::First : ZoneSlot::Second);
  }
  lockLifeText->SetText(std::to_string(actualLockLife));
  // The auto-play window sits inside the first zone's hit window (degrees and percent mixed as
  // they are: it only needs to be well inside).
  pickTargetA = std::fmod(zonePointA + lastZoneSize_ + lastMargin_ + 360.0f, 360.0f);
  pickTargetB = std::fmod(zonePointB - lastZoneSize_ - lastMargin_ + 360.0f, 360.0f);
}

GameManager::DialResult GameManager::DialFrame() {
  const float dt = engine::Time::deltaTime();
  AutoPick();
  if (JudgeTap() == DialResult::FrameEnds) return DialResult::FrameEnds;
  FadeZone(dt);
  MoveNeedle(dt);
  RunLockTimer(dt);
  ShowLockTime();
  return DialResult::Continue;
}

void GameManager::AutoPick() {
  if (autoWin && Inside(actualValue, pickTargetA, pickTargetB)) PickTheLock(true);
}

GameManager::DialResult GameManager::JudgeTap() {
  // A lock that the auto-pick just finished takes no further tap.
  if (!isPlaying || !engine::Input::GetPointerDown()) return DialResult::Continue;
  if (chestType != chest::kTwoZones) {
    PickTheLock(Inside(actualValue, zonePointA, zonePointB));
    return DialResult::Continue;
  }
  // A hit on the two-zone chest ends the frame's work: the needle and the timer wait a frame.
  if (Inside(actualValue, zonePointA, zonePointB)) {
    firstZone = true;
    PickTheLock(true);
    return DialResult::FrameEnds;
  }
  if (Inside(actualValue, zonePointC, zonePointD)) {
    firstZone = false;
    PickTheLock(true);
    return DialResult::FrameEnds;
  }
  PickTheLock(false);
  return DialResult::Continue;
}

void GameManager::FadeZone(float dt) {
  if (chestType == chest::kFading && zoneAlpha->alpha > 0)
    zoneAlpha->alpha = std::fmax(0.0f, zoneAlpha->alpha - dt);
}

void GameManager::MoveNeedle(float dt) {
  float step = dt * 360.0f / speed;
  actualValue += spinDirectionRight ? step : -step;
  actualValue = std::fmod(actualValue + 360.0f, 360.0f);
  pickerRotator->localRotation = -actualValue;
}

void GameManager::RunLockTimer(float dt) {
  if (!timeIsCountdown) {
    timeForChest += dt;
    return;
  }
  timeForChest -= dt;
  if (timeForChest <= 3.0f) timer->color = kTimerRed;
  if (timeForChest > 0.0f) return;
  timeForChest = 0.0f;
  // Only a lock still running can run out of time: one won or lost by this frame's tap is
  // over, and failing it again would play its end twice.
  if (isPlaying) {
    while (life > 0) {
      life -= 1;
      heartAnimator[static_cast<std::size_t>(life)]->SetTrigger("Damage");
    }
    Dead(false);
  } else if (isDead && !endlessRun) {
    // Lost by a miss in the frame the time ran out: a revive would find no time left.
    getNewHeartsButton->SetActive(false);
  }
}

void GameManager::ShowLockTime() {
  // The label shows whole seconds, so it is formatted only when that number changes (or when
  // something else wrote the label since). Rounding half away from zero, as the format does.
  const double shown = std::round(static_cast<double>(timeForChest));
  if (shown == shownTime_ && std::signbit(shown) == std::signbit(shownTime_) &&
      timer->text == shownTimeText_)
    return;
  shownTime_ = shown;
  shownTimeText_ = FormatF0(timeForChest);
  timer->SetText(shownTimeText_);
}

void GameManager::PickTheLock(bool click) {
  if (chestType == chest::kFading) zoneAlpha->alpha = 1.0f;
  AudioManager::PlayCue(cues::kButton);
  AudioManager* audio = AudioManager::instance;
  if (click) {
    // Counted first, so that a winning pin is in the save the win makes.
    AddSaturating(stat_klickedPins, 1);
    if (endlessRun) {
      AudioManager::PlayCue(cues::kPick);
      if (audio) audio->pickInARow += 1;
      actualLockLife += 1;
      if (actualLockLife >= 100) {
        actualLockLife = 0;
        AddSaturating(hundredReached, 1);
      }
      SetZone();
      lockLifeText->SetText(std::to_string(static_cast<long long>(actualLockLife) +
                                           100LL * static_cast<long long>(hundredReached)));
    } else {
      actualLockLife -= 1;
      lockLifeText->SetText(std::to_string(actualLockLife));
      AudioManager::PlayCue(cues::kPick);
      if (actualLockLife <= 0) {
        AudioManager::PlayCue(cues::kWin);
        GameWon();
      } else {
        if (audio) audio->pickInARow += 1;
        SetZone();
      }
    }
    if (zigZag) spinDirectionRight = !spinDirectionRight;
  } else {
    if (audio) audio->pickInARow = 0;
    AudioManager::PlayCue(cues::kHeartMinus);
    StartCoroutine(cameraShake->Shake());
    AddSaturating(stat_lostHearts, 1);
    life -= 1;
    if (life >= 0 && static_cast<std::size_t>(life) < heartAnimator.size())
      heartAnimator[static_cast<std::size_t>(life)]->SetTrigger("Damage");
    if (life <= 0) Dead(true);
  }

  // Tap effect at the needle; the one shown by the previous tap goes.
  clickEffect[static_cast<std::size_t>(nextClickEffect)]->transform.localRotation = -actualValue;
  clickEffect[static_cast<std::size_t>(nextClickEffect)]->SetActive(true);
  clickEffect[static_cast<std::size_t>((nextClickEffect + 2) % 3)]->SetActive(false);
  nextClickEffect = (nextClickEffect + 4) % 3;
}
