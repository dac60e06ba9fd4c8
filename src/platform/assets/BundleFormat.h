#pragma once
// Names fixed by the bundle format (docs/bundles.md).
namespace velmor::platform::bundle_format {

constexpr const char* IndexEntry = "index.json";
constexpr int Version = 1;
constexpr const char* Extension = ".bndl";
// The manifest bundle's name, which has no extension.
constexpr const char* ManifestBundle = "AppAssets";

} // namespace velmor::platform::bundle_format
