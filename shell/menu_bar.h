#pragma once

namespace varnix {

class AppDelegate;
class MainWindowController;

// The menu bar of the main window, laid out as Linux desktop programs lay theirs
// out: File, Edit, View and Help, each title and item with its mnemonic. Titles
// come from the delegate's menu texts; the Help menu and Quit act on the
// delegate, the File and View menus' other items on the window. F10 opens the
// first menu with its first item highlighted, as Alt and the menu's letter do.
void installMenuBar(MainWindowController& window, AppDelegate* delegate);

}  // namespace varnix
