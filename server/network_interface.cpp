#include "server/network_interface.h"

#include <utility>

#include "platform/debug_log.h"
#include "platform/reachability.h"
#include "platform/timing.h"
#include "server/server_path.h"
#include "varnix/compiled_settings.h"

namespace varnix {
namespace {

struct Instances {
    std::mutex mutex;
    // While set, this address replaces the compiled one in shared() and in make() without
    // arguments; resetShared clears it.
    std::optional<ServerAddress> testServer;
    std::shared_ptr<NetworkInterface> shared;
};

Instances& instances() {
    static Instances i;
    return i;
}

// Locks the instances itself, so shared(), which already holds that mutex, must not call it and
// works out the address on its own.
ServerAddress serverForNewInstance() {
    auto& i = instances();
    std::lock_guard lock(i.mutex);
    return i.testServer.value_or(NetworkInterface::compiledServer());
}

// Folder + "/" + one segment made of the caller's text.
std::string folderPath(std::string_view folder, std::string_view fileName) {
    std::string path(folder);
    path += '/';
    path += encodePathSegment(fileName);
    return path;
}

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const auto part : parts) {
        out += part;
    }
    return out;
}

// Smallest rise of the firmware download's progress that is reported (0.1 %).
constexpr double firmwareProgressStep = 0.001;

platform::Error madeError(std::string domain, int code, std::string description) {
    platform::Error error;
    error.domain = std::move(domain);
    error.code = code;
    error.description = std::move(description);
    return error;
}

}  // namespace

std::optional<DownloadType> downloadTypeFromRawValue(int rawValue) {
    // Takes focusLimitImage as the highest enumerator: a type added after it would be refused here
    // until this bound is moved.
    if (rawValue < 0 || rawValue > static_cast<int>(DownloadType::focusLimitImage)) {
        return std::nullopt;
    }
    return static_cast<DownloadType>(rawValue);
}

std::int64_t DownloadCeilings::forType(DownloadType type) const {
    switch (type) {
        case DownloadType::adapterModelsInfo:
        case DownloadType::lensModelsInfo:
            return modelsInfo;
        case DownloadType::lensImage:
        case DownloadType::focusAdjustmentImage:
        case DownloadType::focusLimitImage:
            return picture;
    }
    // Reached only by a value that matches no case above. Without a default label, a compiler can
    // warn when a new type is left out of the switch.
    return picture;
}

NetworkInterface::NetworkInterface(Token, ServerAddress server, DownloadCeilings ceilings)
    : server_(std::move(server)), ceilings_(ceilings) {}

std::shared_ptr<NetworkInterface> NetworkInterface::shared() {
    auto& i = instances();
    // Held over both the test and the creation, so two threads asking at once get the same
    // instance. The constructor runs under this lock and must not take it.
    std::lock_guard lock(i.mutex);
    if (!i.shared) {
        i.shared = std::make_shared<NetworkInterface>(Token{}, i.testServer.value_or(compiledServer()));
    }
    return i.shared;
}

std::shared_ptr<NetworkInterface> NetworkInterface::make() {
    // Instances need an owning shared_ptr from the start, because the downloads call
    // shared_from_this.
    return std::make_shared<NetworkInterface>(Token{}, serverForNewInstance());
}

std::shared_ptr<NetworkInterface> NetworkInterface::make(const ServerAddress& server,
                                                         const DownloadCeilings& ceilings) {
    return std::make_shared<NetworkInterface>(Token{}, server, ceilings);
}

bool NetworkInterface::useServerForTesting(const ServerAddress& server) {
    auto& i = instances();
    std::lock_guard lock(i.mutex);
    // An existing shared instance keeps the address it was made with, so a new one is refused
    // until resetShared.
    if (i.shared) {
        return false;
    }
    i.testServer = server;
    return true;
}

void NetworkInterface::resetShared() {
    auto& i = instances();
    std::lock_guard lock(i.mutex);
    i.shared.reset();
    i.testServer.reset();
}

// Port 0 makes urlForPath leave the port out, so the scheme's default port applies.
ServerAddress NetworkInterface::compiledServer() { return ServerAddress{settings::serverScheme, settings::serverHost, 0}; }

std::chrono::milliseconds NetworkInterface::requestTimeout() { return platform::timing().downloadIdleTimeout; }
std::chrono::milliseconds NetworkInterface::downloadFileTimeout() { return platform::timing().downloadTotalTimeout; }
std::chrono::milliseconds NetworkInterface::downloadFirmwareTimeout() {
    return platform::timing().firmwareDownloadTimeout;
}

std::shared_ptr<NetworkInterfaceDelegate> NetworkInterface::delegate() const {
    std::lock_guard lock(delegateMutex_);
    // The returned shared_ptr keeps the receiver alive during the caller's use of it, and the
    // mutex is free again by then, so a receiver may set a new delegate from within its callback.
    return delegate_.lock();
}

void NetworkInterface::setDelegate(const std::shared_ptr<NetworkInterfaceDelegate>& delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = delegate;
}

std::shared_ptr<NetworkInterfaceNotificationDelegate> NetworkInterface::notificationDelegate() const {
    std::lock_guard lock(delegateMutex_);
    return notificationDelegate_.lock();
}

void NetworkInterface::setNotificationDelegate(const std::shared_ptr<NetworkInterfaceNotificationDelegate>& delegate) {
    std::lock_guard lock(delegateMutex_);
    notificationDelegate_ = delegate;
}

bool NetworkInterface::isConnectionAvailable() const { return platform::isHostReachable(hostName()); }

std::string NetworkInterface::urlForPath(std::string_view path) const {
    std::string url = server_.scheme + "://" + server_.host;
    // Host h with port 8080 and path a/b becomes h:8080/a/b after the scheme, and h/a/b with port
    // 0. The slash is added here, so paths come without a leading one.
    if (server_.port > 0) {
        url += ':';
        url += std::to_string(server_.port);
    }
    url += '/';
    url += path;
    return url;
}

void NetworkInterface::downloadAdapterModelsInfo() {
    downloadFile({DownloadType::adapterModelsInfo,
                  folderPath(adapterDir, concat({adapterModelsInfoURLPrefix, xmlExtension}))});
}

void NetworkInterface::downloadLensModelsInfo(std::string_view modelName, std::string_view mountCode) {
    downloadFile({DownloadType::lensModelsInfo,
                  folderPath(lensDir, concat({lensModelsInfoURLPrefix, modelName, mountCode, xmlExtension}))});
}

void NetworkInterface::downloadLensImage(std::string_view modelName, std::string_view mountCode) {
    downloadFile({DownloadType::lensImage,
                  folderPath(lensDir, concat({lensImageURLPrefix, modelName, mountCode, imageExtension}))});
}

void NetworkInterface::downloadImage(DownloadType type, std::string_view modelName) {
    const bool focusAdjustment = type == DownloadType::focusAdjustmentImage;
    const auto prefix = focusAdjustment ? focusAdjustmentURLPrefix : focusLimitURLPrefix;
    downloadFile({focusAdjustment ? DownloadType::focusAdjustmentImage : DownloadType::focusLimitImage,
                  folderPath(lensDir, concat({prefix, modelName, imageExtension}))});
}

void NetworkInterface::downloadFile(DownloadRequest request) {
    platform::HttpRequest transfer;
    transfer.url = urlForPath(request.path);
    transfer.idleTimeout = requestTimeout();
    transfer.totalTimeout = downloadFileTimeout();
    transfer.bodyCeiling = ceilings_.forType(request.type);
    debugLog(logCategoryNetwork, transfer.url);

    platform::HttpTransferHandlers handlers;
    // The transfer keeps the instance and its request until its completion has run.
    handlers.finished = [self = shared_from_this(), request = std::move(request)](platform::HttpResult&& result) {
        if (result.error) {
            self->completeDownload(request, std::nullopt, std::move(result.response), std::move(result.error));
        } else {
            self->completeDownload(request, std::move(result.body), std::move(result.response), std::nullopt);
        }
    };
    platform::startHttpTransfer(std::move(transfer), std::move(handlers));
}

void NetworkInterface::completeDownload(const DownloadRequest& request, std::optional<std::vector<std::uint8_t>> data,
                                        std::optional<platform::HttpResponse> res,
                                        std::optional<platform::Error> error) {
    std::optional<std::vector<std::uint8_t>> reportedData;
    std::optional<platform::Error> reportedError;
    if (!data || !res || error) {
        // Every request ends in one report, also one that brought nothing at all.
        reportedError = error ? std::move(error)
                              : madeError(std::string(noResponseErrorDomain), 0,
                                          "The transfer ended without data or an error.");
    } else if (data->empty()) {
        reportedError = madeError(std::string(dataSizeErrorDomainPrefix) + "0 Byte", static_cast<int>(res->statusCode),
                                  "The server sent an empty body.");
    } else if (res->statusCode == 200) {
        reportedData = std::move(data);
    } else {
        reportedError = madeError(std::string(httpErrorDomainPrefix) + std::to_string(res->statusCode),
                                  static_cast<int>(res->statusCode), "The server answered with an error status.");
    }

    if (auto receiver = notificationDelegate()) {
        receiver->downloadFinished(request, reportedData, reportedError);
    }
}

void NetworkInterface::downloadLensFirmware(std::string_view fileName) { downloadFirmware(folderPath(lensDir, fileName)); }

void NetworkInterface::downloadAdapterFirmware(std::string_view fileName) {
    downloadFirmware(folderPath(adapterDir, fileName));
}

void NetworkInterface::downloadFirmware(const std::string& path) {
    platform::HttpRequest request;
    request.url = urlForPath(path);
    request.idleTimeout = requestTimeout();
    request.totalTimeout = downloadFirmwareTimeout();
    request.bodyCeiling = ceilings_.firmware;
    debugLog(logCategoryNetwork, request.url);

    // Both handlers hold this pointer, so the instance lives at least as long as either of them.
    auto self = shared_from_this();
    platform::HttpTransferHandlers handlers;
    // A fraction only while the size is known, never beyond 1 and never
    // backwards, and only once it has grown by a visible step (or reached 1),
    // so that small pieces of a large body do not each make a report.
    handlers.progress = [self, reported = 0.0](std::int64_t received, std::int64_t expected) mutable {
        if (expected <= 0 || received <= 0 || received > expected) {
            return;
        }
        // Converted before dividing, since an integer division would give 0 until the very last
        // byte.
        const double fraction = static_cast<double>(received) / static_cast<double>(expected);
        // For a body of 1000000 bytes with 0.5 reported last, 500900 bytes are a rise of 0.0009
        // and stay silent, while 501100 are a rise of 0.0011 and are reported. Reaching 1 skips
        // the step test, but the first comparison still stops a second report of 1.
        if (fraction <= reported || (fraction < 1.0 && fraction - reported < firmwareProgressStep)) {
            return;
        }
        // Moved on even when there is no receiver, so a delegate set in the middle of a transfer
        // hears only of further growth.
        reported = fraction;
        if (auto receiver = self->delegate()) {
            receiver->netIfProgressChanged(fraction);
        }
    };
    // The whole file, then the end; a failed transfer ends without the file.
    handlers.finished = [self](platform::HttpResult&& result) {
        // Fetched once for both calls, so the body and the end reach the same receiver even if the
        // delegate is changed in between.
        auto receiver = self->delegate();
        if (!receiver) {
            return;
        }
        if (!result.error) {
            receiver->netIfProgressCompleted(result.body);
        }
        receiver->netIfFinish(result.error);
    };
    platform::startHttpTransfer(std::move(request), std::move(handlers));
}

}  // namespace varnix
