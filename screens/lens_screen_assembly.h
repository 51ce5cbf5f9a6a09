// makeLensScreen: puts the lens screen's widget together with its controller and commands.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>

#include "screens/file_chooser.h"

namespace varnix {

// The lens screen of the application: the screen with its three tabs, its file
// commands and its lens update offer, on the shared instances.
std::unique_ptr<QWidget> makeLensScreen();

// Makes the file dialogs of one lens screen, modal to `dialogParent` (tests script the choices).
using AdjustFileChooserFactory = std::function<std::unique_ptr<AdjustFileChooser>(QWidget* dialogParent)>;
std::unique_ptr<QWidget> makeLensScreen(AdjustFileChooserFactory choosers);

}  // namespace varnix
