#pragma once
// Small file helpers shared by the web requests, the bundle cache and the host.
// Every failure throws FileError with the path and the system's reason in its text.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/io/FileError.h"

namespace velmor::platform {

using Bytes = std::vector<uint8_t>;

namespace files {

bool Exists(const std::string& path);
bool IsDirectory(const std::string& path);
// Whether the path itself is a symbolic link (not followed).
bool IsLink(const std::string& path);

// The whole file. Throws FileError when it cannot be opened or read.
Bytes ReadBytes(const std::string& path);
// The whole file as text; a leading UTF-8 byte-order mark is dropped.
std::string ReadText(const std::string& path);

// Writes through a temporary file in the same folder and renames it into place, so a
// reader never sees half a file. Creates missing parent folders. The temporary is a new
// file under a fresh name (FILE.part-XXXXXX, created exclusively, links not followed), so
// nothing planted beside the target is ever opened or written through.
void WriteBytes(const std::string& path, const void* data, size_t size);
inline void WriteBytes(const std::string& path, const Bytes& bytes) { WriteBytes(path, bytes.data(), bytes.size()); }
void WriteText(const std::string& path, const std::string& text);

// Creates the folder and its parents; existing folders are fine.
void CreateDirectories(const std::string& path);
// Removes a file or a folder with its contents; a missing path is fine.
void RemoveAll(const std::string& path);
// Copies a file, overwriting the destination and creating its folder.
void Copy(const std::string& from, const std::string& to);

// The text with a leading UTF-8 byte-order mark removed.
std::string StripByteOrderMark(std::string text);

} // namespace files
} // namespace velmor::platform
