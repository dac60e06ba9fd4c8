// The widgets' faces bind in their places; two faces cannot share one, which would leave
// the second widget's order to chance.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "host/ui/WidgetFaces.h"
#include "platform/lua/LuaState.h"
#include "platform/lua/Registry.h"

namespace velmor {
namespace {

std::vector<int> g_bound;
template <int N>
void Record(platform::lua::Registry&) {
    g_bound.push_back(N);
}

TEST(WidgetFacesTest, FacesBindLowestPlaceFirstAndATakenPlaceIsRefused) {
    WidgetFaces faces;
    faces.Add(30, Record<30>);
    faces.Add(10, Record<10>);
    faces.Add(20, Record<20>);
    try {
        faces.Add(20, Record<21>);
        ADD_FAILURE() << "a second face at place 20 was taken";
    } catch (const std::logic_error& e) {
        EXPECT_EQ(std::string(e.what()), "two widget faces at place 20");
    }
    g_bound.clear();
    platform::lua::LuaState state;
    platform::lua::Registry registry(state);
    faces.BindAll(registry);
    EXPECT_EQ(g_bound, (std::vector<int>{10, 20, 30}));
}

} // namespace
} // namespace velmor
