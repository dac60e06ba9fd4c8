// Scripts that do what scripts do: start transfers without keeping the object, collect
// garbage at the worst moment. The host never frees what a running transfer needs and never
// loses a callback.
#include <gtest/gtest.h>

#include "host/startup/ScriptedBootFixture.h"

namespace velmor::test {
namespace {

using ScriptFaults = ScriptedBootTest;

TEST_F(ScriptFaults, DownloadersNobodyKeepsStillCallBack) {
    Run(R"(
        calls, good, kept = 0, 0, nil
        for i = 1, 6 do
            HttpDownloader.New():Download(base .. '/file', gm, function(d)
                collectgarbage('collect')
                calls = calls + 1
                if d.IsDone and d.text == 'payload' then good = good + 1 else lasterr = tostring(d.error) .. '/' .. tostring(d.IsDone) .. '/' .. d.text end
                kept = d
            end)
            collectgarbage('collect')
        end
        HttpDownloader.New():Upload(base .. '/post', gm, 'text', function(d)
            collectgarbage('collect')
            uploaded = d.IsDone
        end)
    )");
    // Garbage is collected between frames too, while the transfers are in flight.
    engine().StepUntilReal([&] {
        Run("collectgarbage('collect')");
        return Run("return calls == 6 and uploaded ~= nil").IsTruthy();
    }, 20);
    ASSERT_TRUE(Run("return calls == 6 and uploaded ~= nil").IsTruthy()) << Run("return calls").ToDisplayString();
    EXPECT_EQ(Run("return good").AsInteger(), 6) << Run("return lasterr").ToDisplayString();
    EXPECT_TRUE(Run("return uploaded").AsBool());
    engine().StepFrames(3);
    Run("collectgarbage('collect')");
    EXPECT_EQ(Run("return kept.text").AsString(), "payload") << "a downloader kept from its callback stays valid";
}

} // namespace
} // namespace velmor::test
