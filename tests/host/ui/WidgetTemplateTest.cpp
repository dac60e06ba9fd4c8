// The scroll widgets as panel templates name them: fields read, the pager on its routing
// scroll view, and widgets whose templates leave out a required field.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "host/ui/ProgressBar.h"
#include "host/ui/ScrollPage.h"
#include "host/ui/ScrollRectEx.h"
#include "host/ui/UiAppFixture.h"
#include "host/ui/WidgetTypes.h"
#include "host/ui/WrapScroll.h"
#include "platform/assets/Bundle.h"
#include "platform/assets/BundleWriter.h"
#include "platform/assets/ObjectTemplate.h"
#include "platform/ui/UIComponentTypes.h"

namespace velmor {
namespace {

using namespace platform;

// Builds panel templates as JSON text, packs each into an in-memory bundle, loads it back and
// instantiates it into the fixture's scene, then inspects the widgets and the error log. Component
// types are registered before the template is loaded, and its root is checked against them before
// any object is made. The last test stops at that check and creates no objects. This rectangle
// fragment is spliced in as the first component of the panel's objects, so they share one top-left
// anchored 300 x 100 shape.
const char* kRect = R"({"type": "UIRectangle", "fields": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [300, 100]}})";

// `wrapFields` is pasted in unquoted as the value of "fields", so it must be a complete JSON
// object, braces included. The Pager half never changes, which leaves List as the only part a test
// can break. The leading std::string is what lets the literals and `kRect` be joined with +.
std::string Panel(const std::string& wrapFields) {
    return std::string(R"({"root": {"name": "Shop", "children": [
  {"name": "List", "components": [)") + kRect + R"(,
     {"type": "WrapScroll", "fields": )" + wrapFields + R"(}],
   "children": [{"name": "Strip", "components": [)" + kRect + R"(]}]},
  {"name": "Pager", "components": [)" + kRect + R"(,
     {"type": "ScrollRectEx", "fields": {"content": {"$object": "Pager/Pages"}, "vertical": false,
                                         "movementType": "Clamped", "decelerationRate": 0.5}},
     {"type": "ScrollPage", "fields": {"moveMent": "Horizontal", "smooting": 20, "fix": true}}],
   "children": [{"name": "Pages", "components": [)" + kRect + R"(]}]}]}})";
}

class WidgetTemplateTest : public UiAppTest {
protected:
    // Every call starts from a new registry and bundle. With `checked` true, a template that the
    // registered components object to fails the test here but is still instantiated.
    SceneObject* Instantiate(const std::string& json, bool checked = true) {
        registry = std::make_shared<BundleRegistry>();
        RegisterUIComponentTypes(registry->Components());
        RegisterWidgetTypes(registry->Components());
        BundleWriter w("ui/shop.bndl");
        w.Add("Shop", AssetKind::Template, json);
        bundle = Bundle::Open(w.ToBytes(), "shop", registry);
        auto tpl = bundle->Load<ObjectTemplate>("Shop");
        if (checked) {
            // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a
            // function returning a pointer can't do.
            EXPECT_TRUE(registry->Components().CheckTemplate(tpl->Root()).empty());
        }
        return tpl->Instantiate(scene());
    }
    // Held as members so that the registry and the bundle outlive `Instantiate` and last until the
    // test ends.
    std::shared_ptr<BundleRegistry> registry;
    std::shared_ptr<Bundle> bundle;
};

TEST_F(WidgetTemplateTest, TemplatesSetTheWidgetsFields) {
    SceneObject* root = Instantiate(Panel(R"({"content": {"$object": "List/Strip"}, "viewport": {"$object": "List"},
                                               "scrollType": "Horizontal", "enableDrag": false, "padding": 6})"));
    ASSERT_NE(root, nullptr);
    auto* wrap = root->Find("List")->GetComponent<WrapScroll>();
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->content.Get(), root->Find("List/Strip")->GetComponent<UIRectangle>());
    EXPECT_EQ(wrap->scrollType, WrapScroll::WrapScrollType::Horizontal);
    EXPECT_FALSE(wrap->enableDrag);
    EXPECT_FLOAT_EQ(wrap->Padding(), 6);
    // List names itself as the viewport. Its two anchors coincide, so its width is the 300 of its
    // sizeDelta and doesn't depend on the parent's size.
    EXPECT_FLOAT_EQ(wrap->ViewportSize().x, 300); // taken at creation, after the fields
    auto* ex = root->Find("Pager")->GetComponent<ScrollRectEx>();
    ASSERT_NE(ex, nullptr);
    EXPECT_EQ(ex->content.Get(), root->Find("Pager/Pages")->GetComponent<UIRectangle>());
    EXPECT_FALSE(ex->vertical);
    EXPECT_EQ(ex->movementType, ScrollView::MovementType::Clamped);
    EXPECT_FLOAT_EQ(ex->decelerationRate, 0.5f);
    auto* page = root->Find("Pager")->GetComponent<ScrollPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_FLOAT_EQ(page->smooting, 20);
    EXPECT_TRUE(page->fix);
    EXPECT_TRUE(Logged(LogType::Error).empty());
}

// A pager on a plain scroll view, which links its content when it first needs it: no error
// at creation, and paging works.
TEST_F(WidgetTemplateTest, APagerOnAScrollViewWithALinkedContentLogsNoError) {
    // The pager is listed before the scroll view that holds its content, the reverse of the order
    // in `Panel`.
    SceneObject* root = Instantiate(std::string(R"({"root": {"name": "Shop", "children": [
  {"name": "Pager", "components": [)") + kRect + R"(,
     {"type": "ScrollPage", "fields": {"moveMent": "Horizontal"}},
     {"type": "ScrollView", "fields": {"content": {"$object": "Pager/Pages"}, "vertical": false}}],
   "children": [{"name": "Pages", "components": [)" + kRect + R"(], "children": [
     {"name": "P1", "components": [)" + kRect + R"(]}, {"name": "P2", "components": [)" + kRect + R"(]}]}]}]}})");
    ASSERT_NE(root, nullptr);
    engine().StepFrames(2);
    // The streamed message is evaluated only when the expectation fails, that is when the log has
    // at least one entry, so [0] never indexes an empty list.
    EXPECT_TRUE(Logged(LogType::Error).empty()) << Logged(LogType::Error)[0];
    auto* page = root->Find("Pager")->GetComponent<ScrollPage>();
    // Pages has two children, so index 1 is the last page, P2.
    EXPECT_EQ(page->LocatePage(1), 1);
}

TEST_F(WidgetTemplateTest, AWrapListWithoutItsViewportLogsOneErrorAndDoesNothing) {
    // The scroll type is given as a number here and by name in the first test; the template check
    // must accept both forms.
    SceneObject* root = Instantiate(Panel(R"({"content": {"$object": "List/Strip"}, "scrollType": 1})"));
    ASSERT_NE(root, nullptr);
    // Comparing the whole list pins the count as well as the text, so an error from the complete
    // Pager half would fail this too.
    EXPECT_EQ(Logged(LogType::Error), (std::vector<std::string>{"WrapScroll on Shop/List: viewport is not set"}));
    auto* wrap = root->Find("List")->GetComponent<WrapScroll>();
    SceneObject* item = scene().CreateObject("Item");
    item->AddComponent<UIRectangle>();
    wrap->AddListItem(item);
    wrap->ArrageItems();
    EXPECT_TRUE(wrap->m_listElts.empty());
    // The item was created without a parent, so a null parent shows that the refused add didn't
    // move it under the strip.
    EXPECT_EQ(item->Parent(), nullptr);
}

// A widget whose template leaves out what it cannot work without logs one error naming the
// object and the field, and then does nothing when it is used.
struct MissingField {
    // Becomes the last part of the test's name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* name;
    // Pasted into a JSON array after the rectangle, so it may be several objects separated by
    // commas.
    const char* components; // the widget object's components
    const char* error;
};

// Uses WithParamInterface because the fixture already derives from ::testing::Test; TestWithParam
// would bring in that base a second time.
class WidgetWithoutARequiredField : public WidgetTemplateTest, public ::testing::WithParamInterface<MissingField> {};

TEST_P(WidgetWithoutARequiredField, LogsOneErrorAndDoesNothing) {
    const MissingField& c = GetParam();
    // W always gets a child Inner, which gives a case something valid to reference for the fields
    // it does set.
    SceneObject* root = Instantiate(std::string(R"({"root": {"name": "Shop", "children": [{"name": "W", "components": [)") +
                                    kRect + "," + c.components +
                                    R"(], "children": [{"name": "Inner", "components": [)" + kRect + "]}]}]}}");
    ASSERT_NE(root, nullptr);
    engine().StepFrames(2);
    EXPECT_EQ(Logged(LogType::Error), (std::vector<std::string>{c.error}));
    SceneObject* w = root->Find("W");
    // Each case carries only some of these widgets, so the null checks select the calls that apply
    // to it.
    if (auto* bar = w->GetComponent<ProgressBar>()) bar->SetValue(0.5f);
    if (auto* page = w->GetComponent<ScrollPage>()) {
        EXPECT_EQ(page->LocatePage(0), -1);
        EXPECT_EQ(page->MoveNext(), -1);
    }
    if (auto* wrap = w->GetComponent<WrapScroll>()) {
        SceneObject* item = scene().CreateObject("Item");
        item->AddComponent<UIRectangle>();
        wrap->AddListItem(item);
        wrap->ArrageItems();
        EXPECT_TRUE(wrap->m_listElts.empty());
    }
    engine().StepFrames(2);
    // Still one after the calls and two more frames: using the broken widget must not log again.
    EXPECT_EQ(Logged(LogType::Error).size(), 1u);
}

// In the pager case the content is missing from ScrollRectEx, yet the single error expected is the
// one ScrollPage logs. The lambda makes the tests show up by case name instead of by index.
INSTANTIATE_TEST_SUITE_P(
    Widgets, WidgetWithoutARequiredField,
    ::testing::Values(
        MissingField{"WrapListContent", R"({"type": "WrapScroll", "fields": {"viewport": {"$object": "W"}}})",
                     "WrapScroll on Shop/W: content is not set"},
        MissingField{"PagerContent", R"({"type": "ScrollRectEx", "fields": {}}, {"type": "ScrollPage", "fields": {}})",
                     "ScrollPage on Shop/W: content is not set"},
        MissingField{"ProgressBarBar",
                     R"({"type": "ProgressBar", "fields": {"FillArea": {"$object": "W/Inner"}}})",
                     "ProgressBar on Shop/W: Bar is not set"}),
    [](const ::testing::TestParamInfo<MissingField>& test) { return std::string(test.param.name); });

TEST_F(WidgetTemplateTest, TheBuilderRefusesAFieldTheWidgetDoesNotRead) {
    registry = std::make_shared<BundleRegistry>();
    RegisterUIComponentTypes(registry->Components());
    RegisterWidgetTypes(registry->Components());
    // Parsed and checked directly, without `Instantiate`, which expects the list of problems to be
    // empty.
    auto problems = registry->Components().CheckTemplate(nlohmann::json::parse(
        R"({"root": {"name": "L", "components": [{"type": "WrapScroll", "fields": {"contnet": {"$object": ""}}}]}})"));
    // Fatal, because the next line reads problems[0].
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("contnet"), std::string::npos) << problems[0];
}

} // namespace
} // namespace velmor
