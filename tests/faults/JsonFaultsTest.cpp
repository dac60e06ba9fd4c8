// JSON from outside, nested far deeper than any real file: bundle indexes, manifests,
// templates, profiles, build files. Each is refused with an error naming what was read,
// before any walk over it can exhaust the stack; parse errors never echo the text.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/assets/Bundle.h"
#include "platform/assets/BundleFormat.h"
#include "platform/assets/BundleManifest.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/profile/JsonInput.h"
#include "platform/profile/PlatformProfile.h"
#include "support/TempDir.h"

namespace velmor::test {
namespace {

using namespace platform;

// An array nested `depth` levels deep.
std::string Nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

Bytes AsBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The index text goes in as given, which lets a test build a bundle whose index is malformed or
// far too deep. Extra items follow the index entry.
Bytes BundleWith(const std::string& index, const std::vector<ZipItem>& more = {}) {
    std::vector<ZipItem> items{{bundle_format::IndexEntry, AsBytes(index), false}};
    items.insert(items.end(), more.begin(), more.end());
    return WriteDeterministicZip(items);
}

// Turns the outcome into text. If nothing is thrown, the placeholder fails any check that looks
// for an expected message, and it shows up in the test output. Checks that a text is absent would
// pass on the placeholder, so they need such a positive check beside them.
std::string ErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// About 390 times the 256 levels named in the expected error, deep enough for a recursive walk to
// risk the stack.
constexpr int kDeep = 100000;

TEST(JsonFaults, DeepNestingIsRefusedByEveryReader) {
    const std::string deep = Nested(kDeep);
    // Left open inside the assets array; each use adds its content and the closing brackets.
    const std::string indexHead = R"({"format":1,"bundle":"deep.bndl","assets":[)";
    struct Case {
        const char* name;
        std::function<void()> read;
    };
    const Case cases[] = {
        {"bundle index", [&] { Bundle::Open(BundleWith(indexHead + deep + "]}"), "deep.bndl"); }},
        {"manifest", [&] { BundleManifest::Parse(R"({"bundles":[)" + deep + "]}"); }},
        {"template", [&] {
             // This index is shallow and well formed, so the refusal has to come from the
             // template, which is read through Load.
             const std::string index = indexHead + R"({"name":"panel","kind":"template","data":"panel.json"}]})";
             std::string tmpl = "{\"name\":\"root\"";
             // Each round opens an array and an object, so 33333 rounds on top of the root reach
             // 66667 levels. The second loop closes them; one round alone would give
             // {"name":"root","children":[{"name":"n"}]}.
             for (int i = 0; i < kDeep / 3; ++i) tmpl += ",\"children\":[{\"name\":\"n\"";
             for (int i = 0; i < kDeep / 3; ++i) tmpl += "}]";
             tmpl += "}";
             auto b = Bundle::Open(BundleWith(index, {{"panel.json", AsBytes(tmpl), false}}), "deep.bndl");
             b->Load("panel", AssetKind::Template);
         }},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.read);
        EXPECT_NE(error.find("nested deeper than 256 levels"), std::string::npos) << c.name << ": " << error;
        // The nested arrays alone are 200000 characters long, so a message that quoted them would
        // be far over this bound.
        EXPECT_LT(error.size(), 400u) << c.name << ": the error must not dump the value";
    }
}

TEST(JsonFaults, ProfilesRefuseDeepNestingAndNeverEchoTheirText) {
    TempDir dir;
    const std::string deep = dir.Write("deep.json", "{\"services\":" + Nested(kDeep) + "}");
    EXPECT_NE(ErrorOf([&] { PlatformProfile::Load(deep, PlatformProfile::Defaults()); }).find("nested deeper"),
              std::string::npos);
    // The text breaks right after the key's value, where a parser message quoting its latest input
    // would reveal it.
    const std::string secret = dir.Write("settings.json", "{\"EncryptKey\": \"hunter2-secret\" oops}");
    const std::string error = ErrorOf([&] { PlatformProfile::Load(secret, PlatformProfile::Defaults()); });
    EXPECT_NE(error.find("settings.json"), std::string::npos) << error;
    // The file name and the byte offset are enough to find the mistake without showing any of the
    // content.
    EXPECT_NE(error.find("at byte"), std::string::npos) << error;
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
    EXPECT_EQ(error.find("oops"), std::string::npos) << error;
    // A number too large for a double is refused like any other bad text, without quoting it.
    const std::string huge = dir.Write("huge.json", R"({"device": {"dpi": 4e308}})");
    // The largest double is about 1.8e308, so this number already fails while the text is parsed,
    // before any check of the field.
    const std::string hugeError = ErrorOf([&] { PlatformProfile::Load(huge, PlatformProfile::Defaults()); });
    EXPECT_NE(hugeError.find("out of range"), std::string::npos) << hugeError;
    EXPECT_EQ(hugeError.find("4e308"), std::string::npos) << hugeError;
}

TEST(JsonFaults, ProfileNumbersOutOfRangeAreRefusedWithTheFieldNamed) {
    TempDir dir;
    struct Case {
        const char* device;
        const char* field;
    };
    // The values fail for different reasons: 100000000000000000000 does not fit in 64 bits, 12.5
    // is not whole, and 99999999999 does not fit in 32 bits. 1e308 is a valid double and 1e39 too,
    // but both are beyond the largest float, about 3.4e38. The others have the wrong sign or are
    // zero.
    const Case cases[] = {
        {R"("screenWidth": 100000000000000000000)", "device.screenWidth"},
        {R"("screenWidth": -5)", "device.screenWidth"},
        {R"("screenHeight": 0)", "device.screenHeight"},
        {R"("screenHeight": 12.5)", "device.screenHeight"},
        {R"("dpi": 1e308)", "device.dpi"},
        {R"("dpi": -1)", "device.dpi"},
        {R"("tickCount": 99999999999)", "device.tickCount"},
        {R"("safeArea": [0, 0, -10, 100])", "device.safeArea.width"},
        {R"("safeArea": [0, 0, 1e39, 100])", "device.safeArea.width"},
    };
    for (const auto& c : cases) {
        const std::string file = dir.Write("profile.json", std::string(R"({"device": {)") + c.device + "}}");
        const std::string error = ErrorOf([&] { PlatformProfile::Load(file, PlatformProfile::Defaults()); });
        // The quotes around the name pin the whole field path. For safeArea the message must name
        // the width, although the file gives it only as the third array element.
        EXPECT_NE(error.find(std::string("'") + c.field + "'"), std::string::npos) << c.device << ": " << error;
    }
    // The accepted counterpart: a negative tickCount is valid, while a negative width or dpi is
    // not.
    const std::string good =
        dir.Write("good.json", R"({"device": {"screenWidth": 800, "screenHeight": 600, "dpi": 326, "tickCount": -5}})");
    const PlatformProfile p = PlatformProfile::Load(good, PlatformProfile::Defaults());
    EXPECT_EQ(p.device.screenWidth, 800);
    EXPECT_EQ(p.device.dpi, 326.0f);
    EXPECT_EQ(p.device.tickCount, -5);
}

TEST(JsonFaults, RealisticNestingStillParses) {
    nlohmann::json out;
    std::string why;
    // Tests both sides of the limit: exactly kMaxJsonDepth levels parse, one more is refused.
    // ParseJsonInput reports this through its result, not by throwing.
    EXPECT_TRUE(ParseJsonInput(Nested(kMaxJsonDepth), out, why)) << why;
    EXPECT_FALSE(ParseJsonInput(Nested(kMaxJsonDepth + 1), out, why));
}

} // namespace
} // namespace velmor::test
