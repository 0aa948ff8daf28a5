#pragma once
// On each heart: the end of its refill animation hands over to the next heart.

#include "platform/engine/component.h"

class MenuManager;

class HeartAnimation : public engine::Component {
 public:
  std::string_view TypeName() const override { return "HeartAnimation"; }
  MenuManager* menuManager = nullptr;
  void NextHeart();
};
