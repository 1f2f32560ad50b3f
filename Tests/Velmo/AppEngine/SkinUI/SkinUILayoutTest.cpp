// Layout attributes of UI elements: what a cell reads from its element, how it joins its
// group, and the cell properties published to the skin's model.
#include "Velmo/AppEngine/SkinUI/Layout/SkinUILayout.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/SkinModelExposure.h"
#include "Velmo/AppEngine/SkinUI/Factory/SkinUIFactory.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Layout/GroupLayoutCell.h"
#include "Velmo/Layout/LayoutOptions.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace
{

using namespace Velmo;
using Layout::CGroupLayoutCell;

// Hands out the same skin UI on every request, whatever log or parser is passed. It keeps only a
// reference, so the UI has to outlive it.
struct SLayoutProvider : AppEngine::ISkinUIProvider
{
    explicit SLayoutProvider(AppEngine::ISkinUI& ui) : ui(ui) {}
    AppEngine::ISkinUI* GetSkinUI(Core::IMessageLog*, AppEngine::CSkinParser*) override { return &ui; }
    AppEngine::ISkinUI& ui;
};

// Wires up the parser, skin UI and factory without a window. The order of the members matters:
// each takes the address of ones declared above it, and they are destroyed in reverse.
struct SLayoutFixture
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CGUISkinData ui{nullptr, nullptr, nullptr, nullptr, &log};
    SLayoutProvider provider{ui};
    AppEngine::CSkinUIFactory factory{&log, &parser, &provider, nullptr, nullptr};
    AppEngine::CSkinUIElementsHandler& handler = factory.GetHandler();

    SLayoutFixture()
    {
        // Only names the filter was told of become model objects, which stands in for a skin that
        // refers to them. 'c.v_margin' is left out on purpose, so that a test can show it is not
        // made.
        if (AppEngine::CSkinModelExposure* filter = handler.GetModelFactory().GetObjectFilter())
            for (const char* name : {"c.width", "c.min_width", "c.scaling", "c.h_offset", "c.display", "c.spacing",
                                     "c.BeginLayoutChange", "c.h_align", "c.flex"})
                filter->Expose(name);
    }
    // Exposed objects work on the cells they came from, so they are cleared here while the rest
    // still exists. For the same reason tests declare a cell before the fixture: locals are
    // destroyed in reverse order.
    ~SLayoutFixture() { ui.GetSkinModel().Clear(); }
    // Gives null when the object was not exposed. The interface arrives untyped, so the id asked
    // for and the type cast to have to match.
    DataModel::ICaptureParam* Param(const char* id)
    {
        Runtime::IDynamicObject* object = ui.GetSkinModel().GetObjects().Find(id);
        return object != nullptr ? static_cast<DataModel::ICaptureParam*>(
                                       object->GetInterface(DataModel::InterfaceIds::CaptureParam))
                                 : nullptr;
    }
};

Containers::CNamedAttributes Attrs(std::initializer_list<std::pair<const char*, const char*>> pairs)
{
    Containers::CNamedAttributes attributes;
    for (const auto& [name, value] : pairs)
        attributes.SetValue(name, value);
    return attributes;
}

TEST(SkinUILayout, CellAttributesTakeOnlyTheirKeywords)
{
    struct SCase
    {
        const char* hAlign;
        const char* display;
        int expectedAlign;
        bool shown;
    };
    // An alignment that is empty or in the wrong case leaves the centred default of 1. Only '0'
    // and 'false' hide the cell; 'no' is not recognised and leaves it shown.
    for (const SCase& c : {SCase{"left", "true", 0, true}, SCase{"right", "0", 2, false}, SCase{"center", "no", 1, true},
                           SCase{"", "false", 1, false}, SCase{"Left", "1", 1, true}})
    {
        CGroupLayoutCell cell(0, 0, 0, 0, 0, CGroupLayoutCell::kRow); // outlives the model's objects
        SLayoutFixture f;
        const auto attributes = Attrs({{"internal_h_align", c.hAlign}, {"display", c.display}, {"h_offset", "3"},
                                       {"min_width", "10"}, {"max_height", "40"}});
        EXPECT_TRUE(AppEngine::SkinUI::ApplyLayoutCellAttributes(f.handler, cell, attributes)) << c.hAlign;
        EXPECT_EQ(cell.GetInternalHAlign(), c.expectedAlign) << c.hAlign;
        EXPECT_EQ(cell.GetInternalVAlign(), 1);
        EXPECT_EQ(cell.IsShown(), c.shown) << c.display;
        EXPECT_EQ(cell.GetOffset(), Core::C2DPoint(3, 0));
        // Only one side of each pair is given. The other keeps -1, which stands for no limit,
        // while an offset not given stays 0.
        EXPECT_EQ(cell.GetMinSize(), Core::C2DSize(10, -1));
        EXPECT_EQ(cell.GetMaxSize(), Core::C2DSize(-1, 40));
        EXPECT_EQ(f.ui.GetSkinModel().GetObjects().Find("c.width"), nullptr); // no id, no objects
    }
}

TEST(SkinUILayout, WantedPropertiesBecomeModelObjects)
{
    CGroupLayoutCell cell(0, 0, 0, 0, 4, CGroupLayoutCell::kColumn); // outlives the model's objects
    SLayoutFixture f;
    // The scaling is read as a plain number: '150' is a factor of 150, not 150 percent.
    const auto attributes = Attrs({{"id", "c"}, {"scaling", "150"}, {"min_height", "7"}, {"h_offset", "9"}});
    ASSERT_TRUE(AppEngine::SkinUI::ApplyGroupLayoutCellAttributes(f.handler, cell, attributes));
    EXPECT_EQ(cell.GetScaling(), 150.0);

    ASSERT_NE(f.Param("c.width"), nullptr);
    EXPECT_EQ(f.Param("c.width")->GetInfo().GetMax(), static_cast<double>(INT_MAX)); // no maximum width
    ASSERT_NE(f.Param("c.scaling"), nullptr);
    // The exposed scaling ranges up to the value the cell was given, here 150.
    EXPECT_EQ(f.Param("c.scaling")->GetInfo().GetMax(), 150.0);
    ASSERT_NE(f.Param("c.h_offset"), nullptr);
    // The default is 0 although the attribute gave 9, so resetting the param removes the offset
    // instead of restoring the skin's value.
    EXPECT_EQ(f.Param("c.h_offset")->GetInfo().GetDefault(), 0.0);
    EXPECT_EQ(f.Param("c.h_offset")->GetValue(), 9.0);
    EXPECT_EQ(f.Param("c.v_margin"), nullptr); // not referred to
    ASSERT_NE(f.Param("c.spacing"), nullptr);
    // No attribute gives a spacing; the 4 comes from the cell's constructor, so the object starts
    // from the cell's own state.
    EXPECT_EQ(f.Param("c.spacing")->GetValue(), 4.0);
    EXPECT_NE(f.ui.GetSkinModel().GetObjects().Find("c.BeginLayoutChange"), nullptr);

    // Writing one field of a pair keeps the other; the display object drives the cell.
    ASSERT_NE(f.Param("c.min_width"), nullptr);
    f.Param("c.min_width")->SetValue(12.0);
    EXPECT_EQ(cell.GetMinSize(), Core::C2DSize(12, 7));
    f.Param("c.display")->SetValue(0.0);
    EXPECT_FALSE(cell.IsShown());
    f.Param("c.spacing")->SetValue(6.0);
    EXPECT_EQ(cell.GetSpacing(), 6);
}

TEST(SkinUILayout, InvalidScalingFailsWithItsMessageAndExposesNothing)
{
    CGroupLayoutCell cell(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    SLayoutFixture f;
    // The cell has an id and 'c.width' is a wanted name, so without the failure the object would
    // exist. The scaling stays at 1 because a formula that cannot be evaluated is not applied.
    EXPECT_FALSE(AppEngine::SkinUI::ApplyLayoutCellAttributes(f.handler, cell, Attrs({{"id", "c"}, {"scaling", "2*+"}})));
    EXPECT_EQ(cell.GetScaling(), 1.0);
    EXPECT_EQ(f.Param("c.width"), nullptr);
    bool found = false;
    // Looks through all entries, since the test does not depend on how many messages there are or
    // in which order they come.
    for (const auto& entry : f.log.GetEntries())
        found = found || std::string(entry.text.GetCString()).find("'2*+' is an invalid formula.") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST(SkinUILayout, CellsJoinTheCurrentGroupOrBecomeRootCells)
{
    SLayoutFixture f;
    // A scale other than 1 tells the root cell, which takes it, from a child, which does not.
    f.ui.SetSkinScale(2.0);
    auto* group = new CGroupLayoutCell(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    // No group around it (a window's content): a root cell at the skin's scale.
    ASSERT_TRUE(AppEngine::SkinUI::AddCellToCurrentGroup(f.handler, group, Attrs({})));
    EXPECT_EQ(group->GetScaling(), 2.0);
    // Adding a cell also makes it the current one, so the next cell added becomes its child.
    EXPECT_EQ(f.handler.GetCurrentCell(), group);

    auto* child = new CGroupLayoutCell(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    ASSERT_TRUE(AppEngine::SkinUI::AddCellToCurrentGroup(
        f.handler, child, Attrs({{"id", "c"}, {"h_align", "right"}, {"width", "50%"}, {"flex", "2"}})));
    EXPECT_EQ(child->GetParent(), group);
    // The skin's scale is applied once, at the root; a child that took it as well would be scaled
    // by 4.
    EXPECT_EQ(child->GetScaling(), 1.0);
    ASSERT_NE(f.Param("c.h_align"), nullptr);
    // 'right' is exposed as the number 2, the same numbering as the internal alignment.
    EXPECT_EQ(f.Param("c.h_align")->GetValue(), 2.0);
    EXPECT_EQ(f.Param("c.flex")->GetValue(), 2.0);
    // One pop for the child and one for the group, since each successful add left an entry behind.
    f.handler.PopCellEntry();
    f.handler.PopCellEntry();
    f.ui.GetSkinModel().Clear();
    // The root cell (with its child) is the skin UI's, freed with what it releases.

    // "50" without a percent sign is no share of the group.
    Layout::CLayoutOptions options;
    ASSERT_TRUE(AppEngine::SkinUI::ApplyLayoutOptionsAttributes(f.handler, &options, Attrs({{"width", "50"}, {"height", "25%"}})));
    // A negative share means none was given; '25%' becomes the fraction 0.25.
    EXPECT_LT(options.GetRelativeWidth(), 0.0f);
    EXPECT_FLOAT_EQ(options.GetRelativeHeight(), 0.25f);
    // Null options are accepted and the call succeeds, even with an id that could expose
    // properties.
    EXPECT_TRUE(AppEngine::SkinUI::ApplyLayoutOptionsAttributes(f.handler, nullptr, Attrs({{"id", "c"}})));
}

} // namespace
