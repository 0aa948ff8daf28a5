/*
 * Forwards each call to menuManager, which must be set beforehand.
 */
#include "core/heart_animation.h"

#include "screens/menu_manager.h"

void HeartAnimation::NextHeart() {
  menuManager->HeartPlus();
}
