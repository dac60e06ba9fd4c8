/*
 * Runs HTTP downloads and signed uploads as coroutines and serves the result of the latest
 * request. Download and Upload check their arguments, then start a routine that installs a request
 * through Replace, waits for it, tries again on failure, clears isDownloading and calls Finish.
 * The accessors read that same _request, with _error taking precedence in error(). Each routine
 * holds m_Self, a shared slot that the destructor nulls, and must test it after a wait before
 * touching the object.
 */
#include "host/network/HttpDownloader.h"
#include "platform/io/Url.h"

#include <stdexcept>

#include "host/core/AppConst.h"
#include "host/core/ScriptErrors.h"
#include "host/core/Util.h"
#include "host/diagnostics/Md5.h"
#include "host/network/HttpRequests.h"
#include "platform/engine/Engine.h"
#include "platform/lua/Errors.h"

namespace velmor {

namespace {
// Calls the transfer's callback. A script error in it (a Lua function as the callback) goes to
// the script-error report with the entry the routine's end would have logged.
void Finish(const HttpDownloader::Callback& callback, const std::shared_ptr<HttpDownloader>& keep) {
    if (!callback) return;
    try {
        callback(keep);
    } catch (const platform::lua::LuaException& e) {
        ReportScriptError(platform::LogType::Exception, e.what(), "in a routine");
    }
}
} // namespace

using platform::NextFrame;
using platform::Routine;
using platform::WaitFor;

namespace {
constexpr size_t PassphraseBytes = 16;

// Expects 0-9 or lowercase a-f and does not check it: 'c' gives 99 - 97 + 10 = 12.
uint8_t HexDigit(char c) { return static_cast<uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); }

void RequirePassphrase(const std::string& passphrase) {
    if (passphrase.size() < PassphraseBytes)
        throw std::invalid_argument("HttpDownloader.Upload: the passphrase AppConst.EncryptKey has " +
                                    std::to_string(passphrase.size()) + " bytes in UTF-8; it needs at least 16");
}
} // namespace

HttpDownloader::HttpDownloader() = default;

// Suspended routines share the slot, so it outlives the object and they can still read the
// nullptr. This matters for non-owning handles; an owning one keeps the object alive while its
// routine holds it.
HttpDownloader::~HttpDownloader() {
    *m_Self = nullptr;
    if (_request) _request->Abort();
}

platform::Component& HttpDownloader::Host(platform::Component* behaviour) {
    if (!behaviour || behaviour->IsDestroyed()) throw NullObjectError("HttpDownloader: the component to run the transfer on is none");
    return *behaviour;
}

platform::Bytes HttpDownloader::SignedBody(const std::string& text, const std::string& passphrase) {
    RequirePassphrase(passphrase);
    // The passphrase bytes enter the digest only and are not sent: a 3-byte text gives a body of 3
    // + 16 = 19 bytes.
    std::string hex = Md5Hex(text + passphrase.substr(0, PassphraseBytes));
    platform::Bytes body(text.begin(), text.end());
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        body.push_back(static_cast<uint8_t>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1])));
    return body;
}

// The cached texture and bundle were made from the old request, so they go with it; otherwise
// texture() and assetBundle() would return old content for the new response.
void HttpDownloader::Replace(platform::WebRequestPtr request) {
    if (_request) _request->Abort();
    _request = std::move(request);
    m_Texture.reset();
    m_Bundle.reset();
}

void HttpDownloader::Download(const std::string& url, platform::Component* behaviour, Callback callback) {
    // Checked first, so a throw leaves the previous error and result untouched.
    platform::Component& host = Host(behaviour);
    _error.reset();
    host.StartRoutine(DownloadRoutine(m_Self, Handle(), url, std::move(callback)));
}

void HttpDownloader::Upload(const std::string& url, platform::Component* behaviour, const std::string& strData,
                            Callback callback) {
    platform::Component& host = Host(behaviour);
    RequirePassphrase(AppConst::EncryptKey()); // nothing starts with a short passphrase
    _error.reset();
    host.StartRoutine(UploadRoutine(m_Self, Handle(), url, strData, std::move(callback)));
}

std::shared_ptr<HttpDownloader> HttpDownloader::Handle() {
    if (auto shared = weak_from_this().lock()) return shared;
    // An aliasing pointer with an empty owner: it points at this object but neither deletes it nor
    // extends its life.
    return std::shared_ptr<HttpDownloader>(std::shared_ptr<HttpDownloader>{}, this);
}

Routine HttpDownloader::DownloadRoutine(std::shared_ptr<HttpDownloader*> self, std::shared_ptr<HttpDownloader> keep,
                                        std::string url, Callback callback) {
    HttpDownloader* d = *self;
    d->isDownloading = true;
    int attempts = 0;
    while (true) {
        d->_error.reset();
        // The stall limit counts wall time from the start, and begins again with every piece
        // of the body that arrives (without a Content-Length the progress stays put while the
        // body still flows); the driver ends a stalled transfer, so a late answer never turns
        // it into a success. Nothing here runs until the request is done: a frame with
        // nothing else to do is not stepped to watch it.
        platform::WebRequestOptions options;
        options.stallSeconds = d->m_StallLimit;
        d->Replace(HttpRequests::Driver().Get(url, options));
        // A separate handle, so the wait and the checks below do not depend on _request, which
        // Dispose may clear meanwhile.
        platform::WebRequestPtr request = d->_request;
        co_await WaitFor(request);
        // d may dangle after the wait, so this test must come before its next use.
        if (!*self) co_return;
        if (request->Stalled()) d->_error = "Timeout";
        if (!d->_error && request->Error().empty()) break;
        // With two stalls, the first makes attempts 1 and the top of the loop clears the error;
        // the second makes it 2 and leaves with "Timeout" still set.
        if (++attempts >= TRY_DOWNLOAD_TIMES) break;
    }
    // Cleared before the callback, which may therefore start the next transfer on this object.
    d->isDownloading = false;
    Finish(callback, keep);
}

Routine HttpDownloader::UploadRoutine(std::shared_ptr<HttpDownloader*> self, std::shared_ptr<HttpDownloader> keep,
                                      std::string url, std::string strData, Callback callback) {
    HttpDownloader* d = *self;
    d->isDownloading = true;
    for (int attempts = 0; attempts < TRY_DOWNLOAD_TIMES; ++attempts) {
        platform::Bytes body;
        try {
            body = SignedBody(strData, AppConst::EncryptKey()); // the passphrase is read afresh per attempt
        } catch (const std::invalid_argument& e) {
            // Reached when the passphrase has become too short since Upload checked it. The
            // earlier attempt's request is dropped and error() reports this message.
            d->Replace(nullptr);
            d->_error = e.what();
            break;
        }
        // The body is moved away, so each attempt builds a new one. Unlike DownloadRoutine, this
        // sets no stall limit.
        d->Replace(HttpRequests::Driver().Post(url, std::move(body)));
        platform::WebRequestPtr request = d->_request;
        co_await WaitFor(request);
        if (!*self) co_return;
        if (request->Error().empty()) break;
    }
    d->isDownloading = false;
    Finish(callback, keep);
}

std::optional<std::string> HttpDownloader::error() const {
    if (_error) return _error;
    if (!_request) return std::string("unknown");
    if (_request->Error().empty()) return std::nullopt;
    return _request->Error();
}

// Also false after a failed request, so bytes, text, texture and assetBundle then give their empty
// results.
bool HttpDownloader::IsDone() const { return _request && _request->Error().empty() && _request->IsDone(); }

float HttpDownloader::Progress() const { return _request ? _request->Progress() : 0.0f; }

std::optional<platform::Bytes> HttpDownloader::bytes() const {
    if (!IsDone()) return std::nullopt;
    return _request->Data();
}

std::string HttpDownloader::text() const { return IsDone() ? _request->Text() : std::string(); }

std::shared_ptr<platform::Texture> HttpDownloader::texture() {
    if (!IsDone()) return nullptr;
    // Only a success is cached: a failed decode leaves m_Texture null, and the next call tries and
    // warns again.
    if (!m_Texture) {
        try {
            m_Texture = std::make_shared<platform::Texture>(_request->DecodedImage());
        } catch (const std::exception& e) {
            Util::LogWarning("HttpDownloader.texture: the response of " + platform::RedactUrl(_request->Url()) + " is no image: " + e.what());
        }
    }
    return m_Texture;
}

std::shared_ptr<platform::Bundle> HttpDownloader::assetBundle() {
    if (!IsDone()) return nullptr;
    if (!m_Bundle) {
        try {
            m_Bundle = platform::Bundle::Open(_request->Data(), _request->Url());
        } catch (const std::exception& e) {
            Util::LogWarning("HttpDownloader.assetBundle: the response of " + platform::RedactUrl(_request->Url()) + " is no bundle: " + e.what());
        }
    }
    return m_Bundle;
}

void HttpDownloader::Dispose() { Replace(nullptr); }

} // namespace velmor
