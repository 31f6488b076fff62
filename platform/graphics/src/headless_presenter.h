// The display that shows nothing and has no keyboard, for tests and the
// batch renderer (UseHeadlessDisplay): every frame goes nowhere.
#pragma once

#include <memory>

#include "platform/graphics/presenter.h"

namespace platform::graphics {

std::unique_ptr<Presenter> OpenHeadlessPresenter();

}  // namespace platform::graphics
