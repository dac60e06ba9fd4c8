// HttpDownloader (global table): Download, Upload, Dispose, New; IsDownloading (rw), error,
// IsDone, Progress, assetBundle, bytes, text, texture (r). The callback gets the downloader.
#include "host/network/HttpDownloader.h"
#include "host/bind/StartupBindings.h"

namespace velmor {

namespace lua = platform::lua;

void BindHttpDownloader(lua::Registry& r) {
    r.Class<HttpDownloader>("", "HttpDownloader")
        .Method("Download", &HttpDownloader::Download)
        .Method("Upload", &HttpDownloader::Upload)
        .Method("Dispose", &HttpDownloader::Dispose)
        .Constructor<>()
        .Property("IsDownloading", &HttpDownloader::IsDownloading, &HttpDownloader::SetIsDownloading)
        .Property("error", &HttpDownloader::error, lua::ReadOnly)
        .Property("IsDone", &HttpDownloader::IsDone, lua::ReadOnly)
        .Property("Progress", &HttpDownloader::Progress, lua::ReadOnly)
        .Property("assetBundle", &HttpDownloader::assetBundle, lua::ReadOnly)
        .Property("bytes", &HttpDownloader::bytes, lua::ReadOnly)
        .Property("text", &HttpDownloader::text, lua::ReadOnly)
        .Property("texture", &HttpDownloader::texture, lua::ReadOnly);
}

} // namespace velmor
