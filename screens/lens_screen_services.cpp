#include "screens/lens_screen_services.h"

namespace varnix {

void addLensScreenCommands(LensScreenController::Services& services,
                           std::function<AdjustFileCommands&()> fileCommands, std::shared_ptr<LensUpdateOffer> offer) {
    services.loadFile = [fileCommands] { fileCommands().openFile(); };
    services.saveFile = [fileCommands] { fileCommands().saveFile(); };
    services.checkFwUpdate = [offer] { offer->checkForUpdate(); };
    // The offer decides the whole first showing: its offer, or the first request.
    services.firstShowing = [offer] { offer->viewDidAppear(); };
    services.setLensFwVersion = [offer] { offer->setLensFwVersion(); };
    services.downloadFinished = [offer](const DownloadRequest& request,
                                        const std::optional<std::vector<std::uint8_t>>& data,
                                        const std::optional<platform::Error>& error) {
        offer->downloadFinished(request, data, error);
    };
}

}  // namespace varnix
