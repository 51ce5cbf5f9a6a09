// AdjustFileCommands: a class without widgets; the file dialogs come through an AdjustFileChooser.
#pragma once

#include <memory>

#include "device/lens_adjust_data.h"
#include "screens/file_chooser.h"
#include "screens/lens_screen_context.h"

namespace varnix {

// The lens screen's two file commands: save the working settings to an
// adjustment file, and load one into them. Neither talks to the lens; a loaded
// file reaches the lens with the next write.
//
// Main thread only. The lens screen calls openFile()/saveFile() once its
// command guard has passed (lensInfo requested and the screen connected), and
// after it has requested lensInfoReread and sent the write pulse. They return
// when the dialog loop has ended and the next state has been requested.
class AdjustFileCommands {
public:
    // The file dialogs come from `chooser`: the desktop's (QtAdjustFileChooser) or scripted ones.
    // The commands keep the context alive for as long as they live.
    static std::unique_ptr<AdjustFileCommands> make(std::shared_ptr<LensScreenContext> context,
                                                    std::unique_ptr<AdjustFileChooser> chooser);

    AdjustFileCommands(std::shared_ptr<LensScreenContext> context, std::unique_ptr<AdjustFileChooser> chooser);

    // The open command after the guard: passes until one succeeds or is cancelled,
    // then the return rule.
    void openFile();
    // The save command after the guard, likewise.
    void saveFile();

    // One pass of the open or save dialog and its handling. True: finished (done,
    // or cancelled); false: the pass failed and showed its alert.
    bool loadAdjustDataFile();
    bool saveAdjustDataFile();

    // Fills the groups that a file leaves at 0 from the factory settings; the zoom
    // rows are never completed.
    static void completeFromFactory(LensAdjustData& loaded, const LensAdjustData& factory);

private:
    const std::shared_ptr<LensScreenContext> context_;
    std::unique_ptr<AdjustFileChooser> chooser_;
};

}  // namespace varnix
