// Template fields that name other nodes: a widget's parts may sit before, after or below
// it in the tree; a reference to no node, or to a node without the needed component, reads
// as none with a warning naming the template, the object and the field, and the builder's
// check reports the same.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/ui/MaskStencil.h"
#include "host/ui/UiAppFixture.h"
#include "host/ui/WidgetTypes.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/ui/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/UIComponentTypes.h"

namespace velmor {
namespace {

using namespace platform;

// Builds small widget trees as JSON, packs them into a bundle in memory and instantiates them, to
// see which component each "$object" path ends up holding. The fragments here are the stencil's
// four parts, which Puzzle joins with a grid in different places and orders. Load turns the JSON
// into a template and keeps the registry that the reference check needs, so it has to run before
// that check. Good trees must give the right components and no log lines; broken ones must give
// null, one warning and the same text from the check.
const char* kImage = R"({"name": "Base", "components": [{"type": "UIRectangle"}, {"type": "Image"}]})";
const char* kTarget = R"({"name": "Target", "components": [{"type": "Image"}]})";
// This node has no Image, which also makes it the target of the broken reference to a node without
// the needed component.
const char* kMasks = R"({"name": "Masks", "components": [{"type": "UIRectangle"}]})";
const char* kLines = R"({"name": "Lines", "components": [{"type": "UIRectangle"}]})";

// A puzzle panel: the stencil on "Grid", its four parts at `parts` ("Grid/" below it, ""
// beside it), listed before or after the grid.
std::string Puzzle(const std::string& parts, bool partsFirst) {
    const std::string children = std::string(kImage) + "," + kTarget + "," + kMasks + "," + kLines;
    // Paths start at the template's root, not at the grid that holds the field: a part below the
    // grid is written "Grid/Base", one beside it just "Base".
    const std::string grid = R"({"name": "Grid", "components": [{"type": "UIRectangle"}, {"type": "MaskStencil", "fields": {
        "baseImage": {"$object": ")" + parts + R"(Base"}, "targetImage": {"$object": ")" + parts + R"(Target"},
        "maskContent": {"$object": ")" + parts + R"(Masks"}, "lineContent": {"$object": ")" + parts + R"(Lines"}}}])" +
                             (parts.empty() ? "}" : R"(, "children": [)" + children + "]}");
    // Parts below the grid are already among its children, so there are no siblings and no comma
    // is added; `partsFirst` then makes no difference. With empty `parts` and `partsFirst` true,
    // the order is Base, Target, Masks, Lines, Grid.
    std::string siblings = parts.empty() ? children : "";
    std::string list = partsFirst ? siblings + (siblings.empty() ? "" : ",") + grid
                                  : grid + (siblings.empty() ? "" : ",") + siblings;
    return R"({"root": {"name": "Puzzle", "components": [{"type": "UIRectangle"}], "children": [)" + list + "]}}";
}

class TemplateReferencesTest : public UiAppTest {
protected:
    // The component types are registered before the bundle is opened, so that the names in the
    // JSON can be matched to types. Nothing is written to disk: the writer's bytes go straight to
    // Bundle::Open. Each call replaces the registry and bundle of the one before.
    std::shared_ptr<ObjectTemplate> Load(const std::string& json) {
        registry = std::make_shared<BundleRegistry>();
        RegisterUIComponentTypes(registry->Components());
        RegisterWidgetTypes(registry->Components());
        BundleWriter w("ui/puzzle.bndl");
        w.Add("PuzzlePanel", AssetKind::Template, json);
        bundle = Bundle::Open(w.ToBytes(), "puzzle", registry);
        return bundle->Load<ObjectTemplate>("PuzzlePanel");
    }
    // Kept in the fixture because the tests pass its component table to CheckReferences after Load
    // has returned.
    std::shared_ptr<BundleRegistry> registry;
    std::shared_ptr<Bundle> bundle;
};

struct Layout {
    const char* name;
    const char* parts;
    bool partsFirst;
};

class StencilParts : public TemplateReferencesTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(StencilParts, AreFoundWhereverTheTreeHoldsThem) {
    auto tpl = Load(Puzzle(GetParam().parts, GetParam().partsFirst));
    // The check works on the template alone, before any object has been instantiated from it.
    EXPECT_TRUE(tpl->CheckReferences(scene(), registry->Components()).empty());
    SceneObject* root = tpl->Instantiate(scene());
    ASSERT_NE(root, nullptr);
    auto* m = root->Find("Grid")->GetComponent<MaskStencil>();
    ASSERT_NE(m, nullptr);
    // Compared as std::string so that the text decides and not the address of the literal.
    const std::string at = std::string("Grid/") == GetParam().parts ? "Grid/" : "";
    EXPECT_EQ(m->baseImage.Get(), root->Find(at + "Base")->GetComponent<UIImage>());
    EXPECT_EQ(m->targetImage.Get(), root->Find(at + "Target")->GetComponent<UIImage>());
    EXPECT_EQ(m->maskContent.Get(), root->Find(at + "Masks")->GetComponent<UIRectangle>());
    EXPECT_EQ(m->lineContent.Get(), root->Find(at + "Lines")->GetComponent<UIRectangle>());
    // The comparisons above would also pass with null on both sides; this one rules that out for
    // the base image.
    EXPECT_NE(m->baseImage.Get(), nullptr);
    EXPECT_TRUE(Logged(LogType::Warning).empty());
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

INSTANTIATE_TEST_SUITE_P(Templates, StencilParts,
                         ::testing::Values(Layout{"Below", "Grid/", false}, Layout{"Before", "", true},
                                           Layout{"After", "", false}),
                         [](const ::testing::TestParamInfo<Layout>& test) { return std::string(test.param.name); });

// The canvas is listed first, so its camera does not exist yet if nodes are built in list order;
// the reference has to be settled once the whole tree is there.
TEST_F(TemplateReferencesTest, ACameraListedAfterItsCanvasIsFound) {
    SceneObject* root = Load(R"({"root": {"name": "UI", "children": [
        {"name": "Canvas", "components": [{"type": "Canvas", "fields": {"renderMode": 1, "worldCamera": {"$object": "Cam"}}}]},
        {"name": "Cam", "components": [{"type": "Camera"}]}]}})")
                            ->Instantiate(scene());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Find("Canvas")->GetComponent<Canvas>()->worldCamera.Get(), root->Find("Cam")->GetComponent<Camera>());
}

struct BadReference {
    const char* name;
    const char* base;    // what baseImage names
    const char* problem; // the warning, and the builder's problem after "Template PuzzlePanel: "
};

class BrokenReference : public TemplateReferencesTest, public ::testing::WithParamInterface<BadReference> {};

TEST_P(BrokenReference, ReadsAsNoneWithAWarningAndFailsTheCheck) {
    const BadReference& c = GetParam();
    // Only `baseImage` is given, and the grid has no children. "Grid/Base" therefore names a node
    // that does not exist, while "Masks" names a real sibling that lacks an Image.
    auto tpl = Load(std::string(R"({"root": {"name": "Puzzle", "children": [)") + kMasks + R"(,
        {"name": "Grid", "components": [{"type": "MaskStencil", "fields": {"baseImage": {"$object": ")" + c.base +
                    R"("}}}]}]}})");
    // Comparing the whole list also shows that the fields left out of the template are not
    // reported as problems.
    EXPECT_EQ(tpl->CheckReferences(scene(), registry->Components()), std::vector<std::string>{c.problem});
    SceneObject* root = tpl->Instantiate(scene());
    // A broken reference must not stop the template: the tree is still built, with the field left
    // empty.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Find("Grid")->GetComponent<MaskStencil>()->baseImage.Get(), nullptr);
    EXPECT_EQ(Logged(LogType::Warning), std::vector<std::string>{std::string("Template PuzzlePanel: ") + c.problem});
}

INSTANTIATE_TEST_SUITE_P(
    Templates, BrokenReference,
    ::testing::Values(BadReference{"NoSuchNode", "Grid/Base",
                                   "object Puzzle/Grid, MaskStencil.baseImage names Grid/Base, which does not exist"},
                      BadReference{"NodeWithoutTheComponent", "Masks",
                                   "object Puzzle/Grid, MaskStencil.baseImage names Masks, which has no Image"}),
    [](const ::testing::TestParamInfo<BadReference>& test) { return std::string(test.param.name); });

} // namespace
} // namespace velmor
