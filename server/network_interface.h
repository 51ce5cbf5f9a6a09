#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/http_client.h"

namespace varnix {

// What a model-information or picture transfer fetched.
enum class DownloadType : int {
    adapterModelsInfo = 0,
    lensModelsInfo = 1,
    lensImage = 2,
    focusAdjustmentImage = 3,
    focusLimitImage = 4,
};

// A case for 0 to 4, nothing for any other raw value.
std::optional<DownloadType> downloadTypeFromRawValue(int rawValue);

// What a model-information or picture request asked for, carried with its
// transfer to the report: the kind is the request's, never read back from the
// address that finally answered (a redirect may end anywhere), and the path is
// the one asked for, by which the receivers name their saved copies.
struct DownloadRequest {
    DownloadType type = DownloadType::focusLimitImage;
    std::string path;  // server path, e.g. "lens/lensinfo_A001E0.xml"
};

// Receives the progress and the result of firmware transfers, on the
// transfer's own thread (never the main thread), in this order: zero or more
// netIfProgressChanged, then netIfProgressCompleted once the whole file has
// arrived, then netIfFinish; a failed transfer ends with netIfFinish(error)
// and no netIfProgressCompleted.
class NetworkInterfaceDelegate {
public:
    virtual ~NetworkInterfaceDelegate() = default;
    // Bytes so far / bytes announced, within 0..1, in rises of at least 0.1 %
    // and always up to 1; not called while the size is unknown.
    virtual void netIfProgressChanged(double progress) = 0;
    // The whole downloaded file, whatever the HTTP status (an error page included).
    virtual void netIfProgressCompleted(const std::vector<std::uint8_t>& data) = 0;
    // No error: the transfer ended without a transport error.
    virtual void netIfFinish(const std::optional<platform::Error>& error) = 0;
};

// Receives the result of each model-information or picture transfer, once per
// transfer, on the transfer's own thread, with the request it answers: data and
// no error on success, an error and no data on failure.
class NetworkInterfaceNotificationDelegate {
public:
    virtual ~NetworkInterfaceNotificationDelegate() = default;
    virtual void downloadFinished(const DownloadRequest& request, const std::optional<std::vector<std::uint8_t>>& data,
                                  const std::optional<platform::Error>& error) = 0;
};

// A firmware file is parts back to back, each a header of partHeaderBytes and
// at most partDataBytesMax data bytes (the firmware layer holds its format to
// these two), and at most partCountMax parts: fileBytesMax is the largest
// valid file.
struct FirmwareFileLimits {
    static constexpr std::int64_t partHeaderBytes = 1024;
    static constexpr std::int64_t partDataBytesMax = 0x100000;
    static constexpr std::int64_t partCountMax = 16;
    static constexpr std::int64_t fileBytesMax = partCountMax * (partHeaderBytes + partDataBytesMax);
};

// The most bytes each kind of download may bring. A body announced or arriving
// beyond its ceiling ends the transfer as a failed download (the transport
// error CURLE_FILESIZE_EXCEEDED): nothing of it is handed on or kept.
struct DownloadCeilings {
    static constexpr std::int64_t mebibyte = 1024 * 1024;
    std::int64_t modelsInfo = 1 * mebibyte;  // the adapter's and the lenses' documents
    std::int64_t picture = 16 * mebibyte;    // the lens and focus-screen pictures
    std::int64_t firmware = FirmwareFileLimits::fileBytesMax;

    std::int64_t forType(DownloadType type) const;
};

// Where the server is. The application always uses compiledServer(); tests
// point instances at a loopback server.
struct ServerAddress {
    std::string scheme;
    std::string host;
    int port = 0;  // 0: the scheme's default port, left out of the URL
};

// The only client of the maker's HTTP server: turns requests into server
// paths and hands them to a data transfer (documents, pictures) or a firmware
// transfer. Every operation returns at once; results come through the
// delegates. Both delegates are held weakly: a receiver that is gone is never
// called, so the receiver's owner keeps it alive while it wants reports.
class NetworkInterface : public std::enable_shared_from_this<NetworkInterface> {
    struct Token {};

public:
    static constexpr std::string_view adapterDir = "adapter";
    static constexpr std::string_view lensDir = "lens";
    static constexpr std::string_view adapterModelsInfoURLPrefix = "varnixinfo";
    static constexpr std::string_view lensModelsInfoURLPrefix = "lensinfo_";
    static constexpr std::string_view lensImageURLPrefix = "Lensimage_";
    static constexpr std::string_view focusAdjustmentURLPrefix = "FocusAdjustment_";
    static constexpr std::string_view focusLimitURLPrefix = "FocusLimit_";
    static constexpr std::string_view xmlExtension = ".xml";
    static constexpr std::string_view imageExtension = ".png";

    // The instance of the start-up and lens screens, made on first use.
    static std::shared_ptr<NetworkInterface> shared();
    // An instance of its own (each firmware-update window makes one).
    static std::shared_ptr<NetworkInterface> make();
    // Test seam: an instance for another server (a loopback test server),
    // optionally with other ceilings, so that tests need not send megabytes.
    static std::shared_ptr<NetworkInterface> make(const ServerAddress& server,
                                                  const DownloadCeilings& ceilings = {});
    // Test seam: the server of every instance made after this call by shared()
    // and make(); false (and no effect on it) when the shared instance exists already.
    static bool useServerForTesting(const ServerAddress& server);
    // Back to the state of a fresh process: no shared instance, no test server
    // (tests, between cases).
    static void resetShared();
    // The compiled-in server (scheme and host of the build's settings).
    static ServerAddress compiledServer();

    NetworkInterface(Token, ServerAddress server, DownloadCeilings ceilings = {});
    NetworkInterface(const NetworkInterface&) = delete;
    NetworkInterface& operator=(const NetworkInterface&) = delete;

    const std::string& protocolName() const { return server_.scheme; }
    const std::string& hostName() const { return server_.host; }
    int port() const { return server_.port; }
    const DownloadCeilings& ceilings() const { return ceilings_; }
    // Longest wait for further data, longest data transfer, longest firmware transfer.
    static std::chrono::milliseconds requestTimeout();
    static std::chrono::milliseconds downloadFileTimeout();
    static std::chrono::milliseconds downloadFirmwareTimeout();

    std::shared_ptr<NetworkInterfaceDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<NetworkInterfaceDelegate>& delegate);
    std::shared_ptr<NetworkInterfaceNotificationDelegate> notificationDelegate() const;
    void setNotificationDelegate(const std::shared_ptr<NetworkInterfaceNotificationDelegate>& delegate);

    // Whether the host name resolves and a route to it exists; sends nothing.
    // Blocks while the name is resolved: call it off the main thread.
    bool isConnectionAvailable() const;

    void downloadAdapterModelsInfo();
    void downloadLensModelsInfo(std::string_view modelName, std::string_view mountCode);
    void downloadLensImage(std::string_view modelName, std::string_view mountCode);
    // focusAdjustmentImage fetches the focus-adjustment picture, any other type the focus-limiter one.
    void downloadImage(DownloadType type, std::string_view modelName);
    // One data transfer of the request's path, with the ceiling of its kind.
    void downloadFile(DownloadRequest request);

    void downloadLensFirmware(std::string_view fileName);
    void downloadAdapterFirmware(std::string_view fileName);
    void downloadFirmware(const std::string& path);

    // Turns the end of a data transfer into exactly one report of the request
    // to the notificationDelegate held at that moment.
    void completeDownload(const DownloadRequest& request, std::optional<std::vector<std::uint8_t>> data,
                          std::optional<platform::HttpResponse> res, std::optional<platform::Error> error);

    // "scheme://host[:port]/" + path
    std::string urlForPath(std::string_view path) const;

private:
    const ServerAddress server_;
    const DownloadCeilings ceilings_;
    mutable std::mutex delegateMutex_;
    std::weak_ptr<NetworkInterfaceDelegate> delegate_;
    std::weak_ptr<NetworkInterfaceNotificationDelegate> notificationDelegate_;
};

// Domains of the errors the data transfer makes itself (besides the transport's).
inline constexpr std::string_view dataSizeErrorDomainPrefix = "DATA SIZE ERROR ";
inline constexpr std::string_view httpErrorDomainPrefix = "HTTP ERROR ";
// A transfer that ended with neither data nor an error.
inline constexpr std::string_view noResponseErrorDomain = "NO RESPONSE ERROR";

}  // namespace varnix
