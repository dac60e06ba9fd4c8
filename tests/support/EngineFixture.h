/*
 * Builds engine options that keep each data folder inside one temporary directory and fix the
 * random seed, so that runs repeat, and offers a test fixture owning an engine made from them.
 */
#pragma once
// An engine on the fixed clock with its folders in a temporary directory.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/Engine.h"
#include "support/TempDir.h"

namespace velmor::test {

inline platform::EngineOptions TestEngineOptions(const TempDir& dir,
                                                 platform::RuntimePlatform platform = platform::RuntimePlatform::LinuxPlayer) {
    platform::EngineOptions o;
    o.profile.platform = platform;
    o.profile.installDataFolder = dir.Str() + "/install";
    o.profile.persistentDataFolder = dir.Str() + "/persistent";
    o.profile.packagedAssetFolder = dir.Str() + "/install/AppAssets";
    o.profile.workingDirectory = dir.Str();
    o.randomSeed = 42;
    return o;
}

class EngineTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir because its initializer reads dir, and members are destroyed in reverse,
    // so the engine goes first.
    std::unique_ptr<platform::Engine> engine = std::make_unique<platform::Engine>(TestEngineOptions(dir));
    platform::Scene& scene() { return engine->GetScene(); }
};

} // namespace velmor::test
