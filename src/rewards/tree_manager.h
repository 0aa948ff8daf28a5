#pragma once
// On the tree holder: receives the end of the grow animation.

#include "platform/engine/component.h"

class TreeManager : public engine::Component {
 public:
  std::string_view TypeName() const override { return "TreeManager"; }

  // The grow animation has shown the new stage: the controls and the bar start the stage afresh.
  void TreeFinsish();
};
