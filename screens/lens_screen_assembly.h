#pragma once

#include <QWidget>
#include <memory>

namespace varnix {

// The lens screen of the application: the screen with its three tabs, its file
// commands and its lens update offer, on the shared instances.
std::unique_ptr<QWidget> makeLensScreen();

}  // namespace varnix
