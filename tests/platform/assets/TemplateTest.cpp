/*
 * Packs object templates into bundles, instantiates them in the engine's scene and checks the
 * resulting tree. The registry connects the parts: it maps component type names to functions that
 * fill fields, and it finds other open bundles for asset references. A Probe component records its
 * fields at creation, which shows that values and links are set before the creation hook runs. The
 * last test reads field values directly, without a bundle or scene.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AssetSamples.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "support/EngineFixture.h"

using namespace velmor::platform;

namespace {

// Records what its fields held when its creation hook ran.
class Probe : public Component {
public:
    std::string label;
    int hits = 0;
    SceneObject* target = nullptr;
    std::shared_ptr<Sprite> icon;
    // Stays empty until the creation hook has run, so an empty value also proves that the hook has
    // not run yet.
    std::string seenAtCreate;
    SceneObject* targetAtCreate = nullptr;
    const char* KindName() const override { return "Probe"; }

protected:
    void OnCreate() override {
        seenAtCreate = label + "/" + std::to_string(hits);
        targetAtCreate = target;
    }
};

// The target path is relative to the template's root and points to a child described further down,
// so it can be resolved only once that child exists. The component type Missing is deliberately
// left unregistered.
const char* kPanel = R"({"root":{
  "name":"ShopPanel","layer":"UI","position":[1,2,0],
  "components":[
    {"type":"Probe","fields":{"label":"shop","hits":3,"target":{"$object":"Body/Icon"},
                              "icon":{"$asset":{"bundle":"icons.bndl","name":"star","kind":"sprite"}}}},
    {"type":"Missing"}],
  "children":[
    {"name":"Body","scale":[2,2,2],"children":[{"name":"Icon","active":false}]},
    {"name":"Footer"}]}})";

class TemplateTest : public velmor::test::EngineTest {
protected:
    std::shared_ptr<BundleRegistry> registry = std::make_shared<BundleRegistry>();
    void SetUp() override {
        // The test for the unknown component type searches this history, so it must hold the lines
        // logged while the template is built.
        engine->Log().SetHistoryLimit(100);
        engine->Log().SetConsoleLevel(9);
        // Registration has to precede instantiation, or Probe would be an unknown type as well.
        // The function only copies fields; a field absent from the template yields a default, such
        // as 0 for hits.
        registry->Components().Register<Probe>("Probe", [](Probe& p, const FieldReader& f) {
            p.label = f.String("label");
            p.hits = f.Int("hits");
            p.target = f.Object("target");
            p.icon = f.AssetAs<Sprite>("icon");
        });
    }
    // Opens the bundle under the path that kPanel refers to, using the shared registry. A test
    // that wants the icon resolved calls this before Panel().
    BundlePtr Icons() {
        BundleWriter w("icons.bndl");
        w.Add("sheet", AssetKind::Texture, velmor::test::SamplePng(4, 4));
        w.Add("star", AssetKind::Sprite, std::string(R"({"texture":"sheet","rect":[0,0,2,2]})"));
        return Bundle::Open(w.ToBytes(), "icons", registry);
    }
    std::shared_ptr<ObjectTemplate> Panel() {
        BundleWriter w("ui/shop.bndl");
        w.Add("ShopPanel", AssetKind::Template, std::string(kPanel));
        panels = Bundle::Open(w.ToBytes(), "shop", registry);
        return panels->Load<ObjectTemplate>("ShopPanel");
    }
    // Holds the panel's bundle open for the rest of the test, after Panel() has returned only the
    // template.
    BundlePtr panels;
};

} // namespace

TEST_F(TemplateTest, InstantiatesTheTreeWithFieldsSetBeforeCreation) {
    auto icons = Icons();
    auto tpl = Panel();
    ASSERT_TRUE(tpl);
    SceneObject* parent = scene().CreateObject("Canvas");
    SceneObject* root = tpl->Instantiate(scene(), parent);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "ShopPanel");
    EXPECT_EQ(root->Parent(), parent);
    EXPECT_TRUE(root->ActiveInHierarchy());
    EXPECT_EQ(scene().LayerName(root->Layer()), "UI");
    EXPECT_EQ(root->LocalPosition(), (Vec3{1, 2, 0}));
    EXPECT_EQ(root->Path(), "Canvas/ShopPanel");
    ASSERT_NE(root->Find("Body/Icon"), nullptr);
    EXPECT_FALSE(root->Find("Body/Icon")->ActiveSelf());
    EXPECT_EQ(root->Find("Body")->LocalScale(), (Vec3{2, 2, 2}));
    // Children keep their order from the template, counted from 0: Body is first, Footer second.
    EXPECT_EQ(root->Child(1)->Name(), "Footer");

    auto* probe = root->GetComponent<Probe>();
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->seenAtCreate, "shop/3") << "fields were read before the creation hook";
    // The link to Body/Icon was already in place in the creation hook, so the whole tree is built
    // before any hook of it runs.
    EXPECT_EQ(probe->targetAtCreate, root->Find("Body/Icon"));
    ASSERT_TRUE(probe->icon);
    EXPECT_EQ(probe->icon, icons->Load<Sprite>("star")) << "a reference into another open bundle";

    // An unknown component type is skipped with a warning that names template, type and object;
    // the rest of the panel is still built.
    bool warned = false;
    for (const auto& e : engine->Log().History())
        warned |= e.type == LogType::Warning && e.message == "Template ShopPanel: unknown component type Missing on ShopPanel";
    EXPECT_TRUE(warned);

    SceneObject* second = tpl->Instantiate(scene());
    EXPECT_NE(second, root) << "each call builds a fresh copy";
    EXPECT_EQ(second->Parent(), nullptr);
}

// The icons bundle is never opened here. The reference becomes null and the object is created all
// the same.
TEST_F(TemplateTest, ReferencesIntoClosedBundlesAreNone) {
    auto tpl = Panel();
    SceneObject* root = tpl->Instantiate(scene());
    EXPECT_EQ(root->GetComponent<Probe>()->icon, nullptr);
}

TEST_F(TemplateTest, InactiveRootStaysInactiveAndDestroyedTemplateBuildsNothing) {
    BundleWriter w("x.bndl");
    w.Add("Hidden", AssetKind::Template, std::string(R"({"root":{"name":"Hidden","active":false,
        "components":[{"type":"Probe","fields":{"label":"h"}}]}})"));
    auto b = Bundle::Open(w.ToBytes(), "x", registry);
    auto tpl = b->Load<ObjectTemplate>("Hidden");
    SceneObject* o = tpl->Instantiate(scene());
    EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(o->GetComponent<Probe>()->seenAtCreate, "") << "no creation hook on an inactive object";
    // The hook is postponed, not dropped: activating the object runs it then, with the label from
    // the template and the default 0 for hits, giving "h/0".
    o->SetActive(true);
    EXPECT_EQ(o->GetComponent<Probe>()->seenAtCreate, "h/0");
    b->Unload(true);
    // The shared pointer still keeps the template object in memory, but unloading with objects
    // destroyed it, so instantiation returns null instead of building from released data.
    EXPECT_EQ(tpl->Instantiate(scene()), nullptr);
}

// Colours and enumerations as templates write them; anything else keeps the fallback.
TEST(FieldReaderTest, ColoursAndEnumerations) {
    enum class Fill { Horizontal, Vertical, Radial };
    const char* const names[] = {"Horizontal", "Vertical", "Radial"};
    const FieldReader::Links links;
    // Four different components, so that a swapped or partly overwritten colour cannot pass for
    // the fallback.
    const Color fallback{0.1f, 0.2f, 0.3f, 0.4f};
    struct Case {
        const char* value;
        Color colour;
        Fill fill;
    };
    // Radial is the fallback for the enumeration, so it is expected wherever the value is no valid
    // name or index. The value 2 selects Radial by index. Names are case-sensitive, while hex
    // digits are not. In the first hex colour the alpha digits 80 are 128, giving 128 / 255, about
    // 0.502; without alpha it is 1.
    const Case cases[] = {
        {"[1, 0.5, 0, 0.25]", {1, 0.5f, 0, 0.25f}, Fill::Radial},
        {"[1, 0.5, 0]", {1, 0.5f, 0, 1}, Fill::Radial},
        {R"("#ff000080")", {1, 0, 0, 128 / 255.0f}, Fill::Radial},
        {R"("#00FF00")", {0, 1, 0, 1}, Fill::Radial},
        {R"("#00ff0g")", fallback, Fill::Radial},
        {R"("#fff")", fallback, Fill::Radial},
        {"[1, 0]", fallback, Fill::Radial},
        {R"("Vertical")", fallback, Fill::Vertical},
        {R"("vertical")", fallback, Fill::Radial},
        {"0", fallback, Fill::Horizontal},
        {"2", fallback, Fill::Radial},
        {"3", fallback, Fill::Radial},
        {"-1", fallback, Fill::Radial},
        {"1.5", fallback, Fill::Radial},
        {"null", fallback, Fill::Radial},
    };
    for (const Case& c : cases) {
        const auto fields = nlohmann::json::parse(std::string(R"({"v": )") + c.value + "}");
        const FieldReader f(fields, links);
        const Color got = f.Rgba("v", fallback);
        EXPECT_FLOAT_EQ(got.r, c.colour.r) << c.value;
        EXPECT_FLOAT_EQ(got.g, c.colour.g) << c.value;
        EXPECT_FLOAT_EQ(got.b, c.colour.b) << c.value;
        EXPECT_FLOAT_EQ(got.a, c.colour.a) << c.value;
        EXPECT_EQ(f.Enum("v", Fill::Radial, names), c.fill) << c.value;
        // Uses a fallback other than Radial, which shows that an absent field returns the argument
        // passed and not a fixed entry.
        EXPECT_EQ(f.Enum("missing", Fill::Vertical, names), Fill::Vertical);
    }
}
