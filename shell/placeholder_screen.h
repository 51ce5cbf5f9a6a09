#pragma once

#include <QWidget>
#include <memory>

namespace varnix {

// Stands in for a screen that this build does not have yet, and says so.
std::unique_ptr<QWidget> makePlaceholderScreen(const char* textKey, int height);

}  // namespace varnix
