// Bundle graphs that loop: a bundle that depends on itself, two that depend on each other.
// A bundle listing itself loads as usual; requests inside a real cycle fail at once with the
// cycle named, instead of waiting for ever; requests outside it are untouched.
#include <gtest/gtest.h>

#include "host/resources/ResourceFixture.h"

namespace velmor {
namespace {

using test::BundlePlan;
using test::BundleSource;

class BundleGraphFaults : public test::ResourceTest {};

TEST_P(BundleGraphFaults, RequestsInsideADependencyCycleFailInsteadOfStarving) {
    Publish({{"a.bndl", {"b.bndl"}, {"A"}},
             {"b.bndl", {"a.bndl", "b.bndl"}, {"B"}},
             {"self.bndl", {"self.bndl"}, {"S"}},
             {"free.bndl", {"self.bndl"}, {"F"}}});
    ASSERT_TRUE(Init());
    std::vector<std::string> answered;
    auto note = [&](const char* what) {
        return [&answered, what](const ResourceManager::LoadedObjects&) { answered.push_back(what); };
    };
    rm->LoadPrefab("a", "A", note("a"));
    rm->LoadPrefab("b", "B", note("b"));
    rm->LoadPrefab("self", "S", note("self"));
    rm->LoadPrefab("free", "F", note("free"));
    ASSERT_TRUE(Settle()) << "a request is still pending";
    std::sort(answered.begin(), answered.end());
    EXPECT_EQ(answered, (std::vector<std::string>{"free", "self"}));
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "a.bndl:error:bundle dependency cycle a.bndl -> b.bndl -> a.bndl"))
        << ::testing::PrintToString(Errors());
    EXPECT_TRUE(LoggedLine(platform::LogType::Error, "b.bndl:error:bundle dependency cycle b.bndl -> a.bndl -> b.bndl"));
    EXPECT_EQ(Count("a.bndl"), std::nullopt);
    EXPECT_EQ(Count("b.bndl"), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Sources, BundleGraphFaults, ::testing::Values(BundleSource::File));

} // namespace
} // namespace velmor
