/*
 * Holds each notification name as a compile-time string, so code that sends and code that
 * subscribes can share one spelling through the constant.
 */
#pragma once
// Names of the framework's notifications.
namespace velmor {

struct NotiConst {
    static constexpr const char* START_UP = "StartUp";
    static constexpr const char* DISPATCH_MESSAGE = "DispatchMessage";
    static constexpr const char* UPDATE_MESSAGE = "UpdateMessage";
    static constexpr const char* UPDATE_EXTRACT = "UpdateExtract";
    static constexpr const char* UPDATE_DOWNLOAD = "UpdateDownload";
    static constexpr const char* UPDATE_PROGRESS = "UpdateProgress";
};

} // namespace velmor
