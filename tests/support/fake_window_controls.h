// The main window's controls that the broker handlers reach through the session state, as fakes.
#pragma once

#include "core/static.h"
#include "support/fake_controls.h"

namespace testsupport {

struct FakeWindowControls {
  FakeLabel priceLabel;
  FakeLabel connectionLabel;
  FakeLabel riseLabel;
  FakeLabel fallLabel;
  FakePaintTarget riseButton;
  FakePaintTarget fallButton;
  FakePaintTarget orderGrid;

  // Points the session state's control references at these fakes.
  void BindTo(Static& state) {
    state.PriceLabel = &priceLabel;
    state.ConnectionLabel = &connectionLabel;
    state.RiseLabel = &riseLabel;
    state.FallLabel = &fallLabel;
    state.RiseButton = &riseButton;
    state.FallButton = &fallButton;
    state.OrderGrid = &orderGrid;
  }
};

}  // namespace testsupport
