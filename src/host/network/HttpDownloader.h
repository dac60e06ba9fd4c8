#pragma once
// HttpDownloader: a script-created object that downloads a URL (two attempts, a stall
// time-out) or uploads a text as a signed body (two attempts), and whose result the caller
// reads in its completion callback and afterwards.
//
// Each transfer is a routine on the component the caller names; when that component is
// destroyed or deactivated the transfer stops silently and the callback never runs. One
// object runs one transfer at a time: start a transfer only while IsDownloading is false.
// Main thread only.
//
// Settled here:
//  - A stall (neither the progress nor the bytes received change for more than 20 seconds
//    of wall time) aborts that request. The retry starts with a fresh stall timer and a cleared error; when the
//    retry stalls too, the transfer ends with error "Timeout".
//  - Starting a transfer clears the object's own error, so an object that once timed out
//    reports the error of its latest transfer.
//  - Upload refuses a passphrase (AppConst.EncryptKey) shorter than 16 bytes in UTF-8:
//    Upload throws std::invalid_argument and sends nothing.
//  - After Dispose there is no current request: error reads "unknown" again.
//  - A downloader shared through a shared_ptr (every one a script makes) stays alive while
//    its transfer runs and until its callback has returned, even when nobody else holds it:
//    a script may start a transfer without keeping the object. The callback receives that
//    shared handle, so a script that keeps the object from the callback owns it.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/assets/Asset.h"
#include "platform/assets/Bundle.h"
#include "platform/engine/Component.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Routine.h"
#include "platform/io/WebRequest.h"

namespace velmor {

class HttpDownloader : public std::enable_shared_from_this<HttpDownloader> {
public:
    static constexpr int32_t TRY_DOWNLOAD_TIMES = 2;
    // Seconds without a byte of the body after which a download attempt counts as stalled. The
    // stall is measured in wall time, whatever the engine clock: on the fixed clock a frame
    // is no measure of how long a server has had.
    static constexpr double StallSeconds = 20.0;

    // Gets this object when the transfer has ended, with IsDownloading already false (a
    // non-owning handle when the object is not shared).
    using Callback = std::function<void(std::shared_ptr<HttpDownloader>)>;

    HttpDownloader();
    // Aborts a request still in flight; a running transfer ends without its callback.
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Starts the download routine on `behaviour` (its first step runs now) and returns.
    // Throws NullObjectError when `behaviour` is none or destroyed.
    void Download(const std::string& url, platform::Component* behaviour, Callback callback = {});
    // Starts the upload routine: a POST of the text's UTF-8 bytes followed by their signature.
    // Throws NullObjectError for no `behaviour`, std::invalid_argument for a short passphrase.
    void Upload(const std::string& url, platform::Component* behaviour, const std::string& strData,
                Callback callback = {});

    bool IsDownloading() const { return isDownloading; }
    void SetIsDownloading(bool value) { isDownloading = value; }
    // The object's own error ("Timeout") when set; otherwise the current request's error
    // (none when it has none); "unknown" when there is no current request.
    std::optional<std::string> error() const;
    // A current request that is done and reports no error. The object's own error is not consulted.
    bool IsDone() const;
    // The current request's progress, 0..1; 0 when there is none.
    float Progress() const;
    // The response, when IsDone; otherwise none ("" for text).
    std::optional<platform::Bytes> bytes() const;
    std::string text() const;
    // Decoded once per request; none (with a logged warning) when the response is no image.
    std::shared_ptr<platform::Texture> texture();
    // Opened once per request; none (with a logged warning) when the response is no bundle.
    std::shared_ptr<platform::Bundle> assetBundle();
    // Disposes the current request (aborting it when in flight). Another transfer may follow.
    void Dispose();
    // The stall limit of this object's later downloads (default StallSeconds). Not scriptable;
    // lets tools and tests use a shorter one.
    void SetStallLimit(double seconds) { m_StallLimit = seconds > 0 ? seconds : StallSeconds; }

    // The upload body: the text's bytes, then the MD5 digest of those bytes followed by the
    // first 16 bytes of `passphrase`. Throws std::invalid_argument when the passphrase has
    // fewer than 16 bytes (the message never contains the passphrase).
    static platform::Bytes SignedBody(const std::string& text, const std::string& passphrase);

private:
    // The handle a transfer holds: owning when the object is shared, else non-owning.
    std::shared_ptr<HttpDownloader> Handle();
    platform::Routine DownloadRoutine(std::shared_ptr<HttpDownloader*> self, std::shared_ptr<HttpDownloader> keep,
                                      std::string url, Callback callback);
    platform::Routine UploadRoutine(std::shared_ptr<HttpDownloader*> self, std::shared_ptr<HttpDownloader> keep,
                                    std::string url, std::string strData, Callback callback);
    void Replace(platform::WebRequestPtr request);
    static platform::Component& Host(platform::Component* behaviour);

    bool isDownloading = false;
    platform::WebRequestPtr _request;
    std::optional<std::string> _error;
    double m_StallLimit = StallSeconds;
    std::shared_ptr<platform::Texture> m_Texture;
    std::shared_ptr<platform::Bundle> m_Bundle;
    // Running routines hold this; it turns to nullptr when the object goes away.
    std::shared_ptr<HttpDownloader*> m_Self = std::make_shared<HttpDownloader*>(this);
};

} // namespace velmor
