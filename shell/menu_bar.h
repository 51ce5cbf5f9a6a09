#pragma once

namespace varnix {

class AppDelegate;
class MainWindowController;

// The menu bar of the main window: titles from the delegate's menu texts; the
// Help menu acts on the delegate, the File and View menus on the window.
void installMenuBar(MainWindowController& window, AppDelegate* delegate);

}  // namespace varnix
