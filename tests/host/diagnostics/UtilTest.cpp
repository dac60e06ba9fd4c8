// Util's utility functions: conversions, lookups, digests, cipher, device file and facts,
// and the Android services through the simulated Java bridge.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "DiagnosticsFixture.h"
#include "host/core/AppConst.h"
#include "host/core/Util.h"
#include "host/diagnostics/CipherError.h"
#include "host/diagnostics/LogWriter.h"
#include "host/diagnostics/ValueConversion.h"
#include "platform/services/JavaBridge.h"

namespace velmor {
namespace {

namespace fs = std::filesystem;
using platform::SceneObject;
using platform::services::JavaBridge;
using platform::services::JavaError;

// Calls the static functions of Util directly and checks their results, the files they write and
// the calls that reach the simulated Java bridge. Device facts are set through the engine's
// profile just before the call that reads them, so a test can change them midway. UtilTest runs on
// the fixture's default platform, where the Java services do nothing, and AndroidUtilTest starts
// the same fixture as Android. Scene tests step the engine before they look at destroyed objects.
class UtilTest : public test::DiagnosticsTest {};

TEST_F(UtilTest, ConversionsRoundHalvesToEven) {
    struct IntCase { Util::Value v; int32_t expected; };
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Strings may have spaces
    // around the digits, and an empty value counts as 0.
    const IntCase ints[] = {
        {2.5, 2}, {-2.5, -2}, {3.5, 4}, {-3.5, -4}, {int64_t(-7), -7}, {std::string(" 12 "), 12},
        {std::string("-0"), 0}, {true, 1}, {std::monostate{}, 0},
    };
    for (const auto& c : ints) EXPECT_EQ(Util::Int(c.v), c.expected);
    // 3000000000 is above the 32-bit maximum of 2147483647. 2147483647.5 is a tie whose even
    // neighbour is 2147483648, so rounding itself carries it out of range. An empty string is an
    // error, unlike the empty value above.
    const Util::Value badInts[] = {std::string("1.5"), std::string("abc"), std::string(""), int64_t(3000000000),
                                   2147483647.5, std::nan("")};
    for (const auto& v : badInts) EXPECT_THROW(Util::Int(v), ConversionError);

    struct FloatCase { Util::Value v; float expected; };
    // Results have two decimals: 1.125 lies between 112 and 113 hundredths and goes to the even
    // 1.12, and 1.375 likewise to 1.38. The text "2.345" is no such tie: as a float it is about
    // 2.34500003, so it goes up to 2.35. A comma in text is a thousands separator.
    const FloatCase floats[] = {
        {1.125, 1.12f}, {1.375, 1.38f}, {2.5, 2.5f}, {std::string("2.345"), 2.35f}, {int64_t(3), 3.0f},
        {std::string("1,000.5"), 1000.5f}, {-1.125, -1.12f},
    };
    for (const auto& c : floats) EXPECT_EQ(Util::Float(c.v), c.expected);
    EXPECT_THROW(Util::Float(std::string("x")), ConversionError);

    EXPECT_EQ(Util::Long(2.5), 2);
    // A double cannot hold this value and would round it to one more, so the digits have to be
    // read as an integer. The next number up must raise an error and not wrap round.
    EXPECT_EQ(Util::Long(std::string("9223372036854775807")), INT64_MAX);
    EXPECT_THROW(Util::Long(std::string("9223372036854775808")), ConversionError);
}

TEST_F(UtilTest, UidRandomAndTime) {
    // The result is what follows the last underscore: the whole text when there is none, and
    // nothing when the underscore ends it.
    const std::pair<const char*, const char*> uids[] = {
        {"a_b_c", "c"}, {"abc", "abc"}, {"abc_", ""}, {"", ""}, {"_x", "x"}};
    for (const auto& [in, out] : uids) EXPECT_EQ(Util::Uid(in), out) << in;

    // The overloads differ at the top: the int form excludes its upper bound, while the float form
    // may return it.
    for (int i = 0; i < 200; ++i) {
        const int n = Util::Random(3, 7);
        EXPECT_TRUE(n >= 3 && n < 7) << n;
        const float x = Util::Random(0.5f, 0.75f);
        EXPECT_TRUE(x >= 0.5f && x <= 0.75f) << x;
    }
    EXPECT_EQ(Util::Random(5, 6), 5);

    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_NEAR(double(Util::GetTime()), double(now), 1000.0);
}

// Remembers the order in which the objects carrying it are destroyed.
struct DestroyOrder : platform::Component {
    explicit DestroyOrder(std::vector<std::string>* order) : log(order) {}
    // The name is read while the owner still exists. Afterwards the log holds a copy that does not
    // depend on the object.
    void OnDestroy() override { log->push_back(Owner().Name()); }
    // Borrowed from the test, so the vector must still exist when the engine destroys the objects.
    std::vector<std::string>* log;
};
struct Marker : platform::Component {};

TEST_F(UtilTest, SceneLookups) {
    platform::Scene& scene = engine().GetScene();
    SceneObject* root = scene.CreateObject("root");
    SceneObject* a = scene.CreateObject("a", root);
    SceneObject* b = scene.CreateObject("b", a);
    SceneObject* sibling = scene.CreateObject("sibling", root);
    Marker* mark = b->AddComponent<Marker>();

    EXPECT_EQ(Util::Child(root, "a/b"), b);
    EXPECT_EQ(Util::Child(root, "a/nope"), nullptr);
    EXPECT_EQ(Util::Child(nullptr, "a"), nullptr);
    EXPECT_EQ(Util::Peer(a, "sibling"), sibling);
    EXPECT_EQ(Util::Peer(root, "a"), nullptr) << "a root has no parent";
    EXPECT_EQ(Util::Get<Marker>(root, "a/b"), mark);
    EXPECT_EQ(Util::Get<Marker>(root, "sibling"), nullptr) << "an object without one";
    // The cast picks the SceneObject overload, since Get also takes a Component pointer. That
    // overload answers null for a null start.
    EXPECT_EQ(Util::Get<Marker>(static_cast<SceneObject*>(nullptr), "a"), nullptr);
    EXPECT_EQ(Util::Get<Marker>(root, "missing"), nullptr);
    platform::Component* onA = a->AddComponent<Marker>();
    EXPECT_EQ(Util::Get<Marker>(onA, "b"), mark);
    // A failed lookup depends on the overload: starting from a SceneObject it gives null, but
    // starting from a Component it raises NullObjectError.
    EXPECT_THROW(Util::Get<Marker>(onA, "missing"), NullObjectError) << "the component form raises";

    Marker* fresh = Util::Add<Marker>(b);
    EXPECT_NE(fresh, nullptr);
    // b already carried mark. Add leaves fresh as the one Marker without waiting for an engine
    // step, so mark must not be used from here on.
    EXPECT_EQ(b->GetComponents<Marker>(), std::vector<Marker*>{fresh});
    EXPECT_EQ(Util::Add<Marker>(nullptr), nullptr);

    std::vector<std::string> order;
    // The recorder goes on the direct children, a and sibling. b sits below a without one, so its
    // destruction does not appear in the order.
    for (SceneObject* child : root->Children()) child->AddComponent<DestroyOrder>(&order);
    Util::ClearChild(root);
    Util::ClearChild(nullptr);
    // The recorders write from OnDestroy, so order is compared only after the step has let the
    // destruction run.
    engine().Step();
    EXPECT_EQ(order, (std::vector<std::string>{"sibling", "a"})) << "last child first";
    EXPECT_EQ(root->ChildCount(), 0u);
}

TEST_F(UtilTest, DigestsOfTextAndFile) {
    EXPECT_EQ(Util::md5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    const std::string file = dir.Write("d.bin", "abc");
    EXPECT_EQ(Util::md5file(file), Util::md5("abc"));
    try {
        Util::md5file(dir.Str() + "/missing");
        // Reached only if the missing file raised nothing. FAIL leaves the test, so the catch
        // below cannot hide it.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
}

TEST_F(UtilTest, CipherReadsThePassphraseAtEveryCall) {
    AppConst::SetEncryptKey("first key");
    const std::string sealedFirst = Util::encryptStr("\xF0\x9F\x98\x80 secret");
    // The 11-byte text comes out as 128 Base64 characters, which stand for at most 96 bytes, so
    // the result holds more than the encrypted text.
    EXPECT_EQ(sealedFirst.size(), 128u);
    EXPECT_EQ(Util::decryptStr(sealedFirst), "\xF0\x9F\x98\x80 secret");
    AppConst::SetEncryptKey("second key");
    const std::string sealedSecond = Util::encryptStr("");
    EXPECT_EQ(Util::decryptStr(sealedSecond), "");
    AppConst::SetEncryptKey("first key");
    // The text sealed before the key was changed opens again once its key is back. A key derived
    // once and kept would fail here or at the second key.
    EXPECT_EQ(Util::decryptStr(sealedFirst), "\xF0\x9F\x98\x80 secret");
    EXPECT_THROW(Util::decryptStr("not base64 at all"), CipherError);
}

TEST_F(UtilTest, DeviceJsonFile) {
    EXPECT_EQ(Util::readJson("dev1"), std::nullopt);
    Util::writeJson("{\"level\": 3}", "dev1");
    const std::string path = Persistent() + "/AppData_dev1.json";
    // The file starts with the UTF-8 byte order mark EF BB BF. readJson takes it off again, and
    // the file without a mark further down shows that it is optional.
    EXPECT_EQ(test::ReadFile(path), "\xEF\xBB\xBF{\"level\": 3}");
    EXPECT_EQ(Util::readJson("dev1"), "{\"level\": 3}");
    // The new text is shorter than the old one, so a write that did not replace the whole file
    // would leave the old end behind.
    Util::writeJson("short", "dev1");
    EXPECT_EQ(Util::readJson("dev1"), "short");
    dir.Write("persistent/AppData_plain.json", "no mark");
    EXPECT_EQ(Util::readJson("plain"), "no mark");
    for (const auto& entry : fs::directory_iterator(Persistent()))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << "a temporary left: " << entry.path();
    // The name becomes part of the file name, so separators of either kind and ".." are refused,
    // for reading as well as for writing.
    for (const char* bad : {"../escape", "a/b", "..", "a\\b"}) {
        EXPECT_THROW(Util::writeJson("x", bad), std::invalid_argument) << bad;
        EXPECT_THROW(Util::readJson(bad), std::invalid_argument) << bad;
    }
}

TEST_F(UtilTest, NetworkAndDeviceFacts) {
    platform::DeviceFacts& device = engine().Profile().device;
    using R = platform::NetworkReachability;
    struct Case { R reach; bool available, wifi; };
    for (const Case& c : {Case{R::NotReachable, false, false}, Case{R::ViaCarrierDataNetwork, true, false},
                          Case{R::ViaLocalAreaNetwork, true, true}}) {
        device.reachability = c.reach;
        EXPECT_EQ(Util::NetAvailable(), c.available);
        EXPECT_EQ(Util::IsWifi(), c.wifi);
    }
    device.appVersion = "2.3.4";
    device.uniqueId = "uid-9";
    device.language = "ChineseSimplified";
    EXPECT_EQ(Util::GetAppVersion(), "2.3.4");
    EXPECT_EQ(Util::GetUniqueID(), "uid-9");
    EXPECT_EQ(Util::SystemLanguage(), "ChineseSimplified");
    EXPECT_EQ(Util::GetUUIDInIOS(), "");
    EXPECT_EQ(Util::GetPlatformName(), "Android");

    device.screenWidth = 1080, device.screenHeight = 1920, device.dpi = 440;
    // The diagonal is the square root of 1080² + 1920², about 2202.9 pixels, and at 440 dots per
    // inch that makes about 5.01 inches.
    EXPECT_FLOAT_EQ(Util::GetInch(), float(std::sqrt(1080.0 * 1080 + 1920.0 * 1920) / 440));
    device.dpi = 0;
    // With no known density the answer is 0, not the infinity that the division would give.
    EXPECT_EQ(Util::GetInch(), 0.0f);

    device.tickCount = 90000;
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    std::time_t epoch = 0;
    std::tm localEpoch{};
    localtime_r(&epoch, &localEpoch);
    // The tick count is in milliseconds, so the start lies 90 seconds back. What is added is the
    // change in the zone's UTC offset since 1970: 3600 for a zone that was one hour ahead then and
    // is two hours ahead now, and 0 where nothing changed.
    const double expected = now - 90.0 + double(local.tm_gmtoff - localEpoch.tm_gmtoff);
    EXPECT_NEAR(Util::GetPowerOnTime(), expected, 1.0);
}

class AndroidUtilTest : public test::DiagnosticsTest {
protected:
    AndroidUtilTest() : test::DiagnosticsTest(platform::RuntimePlatform::Android) {}
    // The bridge belongs to the engine, so the calls it records and its query count are those of
    // the running test.
    JavaBridge& bridge() { return app->GetEngine().Service<JavaBridge>(); }
};

TEST_F(AndroidUtilTest, SendEmailHandsTheArchiveToThePlugIn) {
    platform::DeviceFacts& device = engine().Profile().device;
    device.appVersion = "1.2.0";
    device.operatingSystem = "Android OS 14";
    device.model = "Pixel 7";
    LogWriter::Init();
    LogWriter::LuaPrint("something happened");
    Util::SendEmail("Bug", "u42", "help@example.com");
    ASSERT_EQ(bridge().StaticCalls().size(), 1u);
    const auto& call = bridge().StaticCalls()[0];
    EXPECT_EQ(call.className, "plugin.util");
    EXPECT_EQ(call.method, "FeedBack");
    // One SendEmail call does the whole job: it builds the body from the subject, the device facts
    // and the user id, and packs the log, whose path is the third argument.
    EXPECT_EQ(call.args, (std::vector<std::string>{"", "Bug ver: 1.2.0 os: Android OS 14 model: Pixel 7 id: u42",
                                                    Persistent() + "/log.zip", "help@example.com"}));
    EXPECT_EQ(test::PythonZipList(Persistent() + "/log.zip").output.rfind("/logfile0.txt 8 ", 0), 0u);

    (*engine().Profile().services)["javaBridge"] = {{"classes", nlohmann::json::object()}};
    EXPECT_THROW(Util::SendEmail("Bug", "u42", "x"), JavaError) << "the bridge's errors reach the caller";
}

TEST_F(AndroidUtilTest, IsInstalledAsksThePlatformOnceWhenItFindsApps) {
    engine().Profile().device.installedPackages = {"com.example.game", "com.other.app"};
    EXPECT_TRUE(Util::isInstalled("com.example.game"));
    EXPECT_FALSE(Util::isInstalled("android")) << "system apps are left out";
    EXPECT_FALSE(Util::isInstalled("com.Example.game")) << "case-sensitive";
    engine().Profile().device.installedPackages.push_back("com.later.app");
    // The first query found apps and its list is kept, so a package added afterwards is not seen.
    // Four lookups lead to one query.
    EXPECT_FALSE(Util::isInstalled("com.later.app")) << "the list is never refreshed";
    EXPECT_EQ(bridge().InstalledPackageQueries(), 1);
}

TEST_F(AndroidUtilTest, WithNoAppsFoundEveryCallAsksAgain) {
    engine().Profile().device.installedPackages.clear();
    EXPECT_FALSE(Util::isInstalled("com.example.game"));
    EXPECT_FALSE(Util::isInstalled("com.example.game"));
    // An empty list is not taken as an answer already fetched, so both calls reach the bridge. The
    // count also relies on no list being left over from an earlier test.
    EXPECT_EQ(bridge().InstalledPackageQueries(), 2);
}

TEST_F(UtilTest, OffAndroidTheServicesDoNothing) {
    engine().Profile().device.installedPackages = {"com.example.game"};
    // The package is in the profile, so false comes from the platform and not from the list.
    EXPECT_FALSE(Util::isInstalled("com.example.game"));
    EXPECT_NO_THROW(Util::SendEmail("s", "u", "a"));
    EXPECT_TRUE(app->GetEngine().Service<JavaBridge>().StaticCalls().empty());
    // Asked directly, the bridge raises an error on this platform, so isInstalled has to answer
    // without letting that error out.
    EXPECT_THROW(app->GetEngine().Service<JavaBridge>().InstalledPackages(), JavaError);
}

} // namespace
} // namespace velmor
