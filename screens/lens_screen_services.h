// addLensScreenCommands: the lens screen's commands wired to their classes; no widgets.
#pragma once

#include <functional>
#include <memory>

#include "screens/adjust_file_commands.h"
#include "screens/lens_screen_controller.h"
#include "screens/lens_update_offer.h"

namespace varnix {

// Hands the open and save commands to the file commands (`fileCommands` gives
// them, made on first use) and the update commands, the first showing, the
// version label and the downloads to the update offer.
void addLensScreenCommands(LensScreenController::Services& services,
                           std::function<AdjustFileCommands&()> fileCommands, std::shared_ptr<LensUpdateOffer> offer);

}  // namespace varnix
