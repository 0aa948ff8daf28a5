#pragma once
// Escape on a desktop, the back key on a phone: presses the visible back or close control of the
// top panel, as the player's finger would.
//
// Who gets one press of Escape, first come first served (engine::Input::TakeBackDown):
//   1. the notice card, while a notice waits (NoticeBox dismisses it);
//   2. the overlay's top screen, while the overlay is shown (a service's own screens close
//      themselves on Escape; the scene leaves it to them);
//   3. the top panel of the scene: the first of `panels` that is open. Its back control is
//      pressed when the player could press it now (shown, not covered, interactable); a panel
//      whose control is disabled (a consent panel before its box is ticked) keeps Escape, so
//      that nothing beneath it closes instead.
// Where no panel is open (the main menu, a running lock, the failure and results panels, whose
// own buttons are there) Escape does nothing.

#include <functional>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/ui.h"

class BackKey : public engine::Component {
 public:
  std::string_view TypeName() const override { return "BackKey"; }

  struct Panel {
    std::function<bool()> open;
    engine::Button* back = nullptr;
  };
  // Topmost first.
  std::vector<Panel> panels;

  void Update() override;
};
