/*
 * Checks how the attributes of a skin element lead to a model object and how that object is bound
 * to a control. One test asks for the attribute name directly, on attribute sets built by hand.
 * The other loads a small skin whose PROBE element runs a callback that requests the connections,
 * then looks at the controls after the load and again after the skin is cleared.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"

#include <gtest/gtest.h>

#include "SkinUIProbeSkin.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIDragDrop.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Controls/BaseParamViewer.h"
#include "Velmo/DataModel/Controls/ParamControl.h"

namespace
{

using namespace Velmo;
using namespace Velmo::AppEngine;

TEST(SkinUIConnections, ActionAttributeIsPreferredOverActionId)
{
    struct SCase
    {
        std::vector<std::pair<const char*, const char*>> attributes;
        const char* prefix;
        const char* name;
        const char* key;
    } cases[] = {
        {{{"action", "a"}, {"action_id", "b"}}, "", "action_id", "action"},
        {{{"action_id", "b"}}, "", "action_id", "action_id"},
        {{{"right_click_action_id", "b"}}, "right_click_", "action_id", "right_click_action_id"},
        {{{"right_click_action", "a"}, {"right_click_action_id", "b"}}, "right_click_", "action_id", "right_click_action"},
        {{{"x_param_id", "p"}}, "x_", "param_id", "x_param_id"},
    };
    for (const SCase& c : cases)
    {
        Containers::CNamedAttributes attributes;
        for (const auto& [name, value] : c.attributes)
            attributes.SetValue(name, value);
        // The prefix goes in front of both candidates: with "right_click_", right_click_action is
        // tried before right_click_action_id. The result is the attribute's key, not its value.
        EXPECT_EQ(SkinUI::ConnectAttributeName(c.name, attributes, c.prefix), c.key) << c.key;
    }
}

// A knob binds writable params only; a meter reads any param; unloading unbinds both.
TEST(SkinUIConnections, ControlsBindAtLinkTimeByKindAndUnbindAtUnload)
{
    using DataModel::Controls::CParamControl;
    using DataModel::Controls::CParamViewer;
    // Declared before `f`, so they are destroyed after it and outlive the skin that was given
    // references to them.
    CParamControl knob, knobOnReadOnly;
    CParamViewer meter;
    Tests::SProbeSkin f;
    const bool loaded = f.Load(
        "<SKIN><MODEL><REQUIRED_OBJECTS object_ids='*'/><PARAM id='gain' max='1'/></MODEL>"
        "<PROBE id='w' drag_source_ids='gain' knob='gain' meter='w.dragging' ro='w.dragging' none='1'/></SKIN>",
        [&](CSkinUIElementsHandler& h, const Containers::IConstNamedAttributes& attributes) {
            SkinUI::ApplyDragSource(h, nullptr, attributes, nullptr);
            h.ConnectByRef<CParamControl, DataModel::ICaptureParam>("knob", knob, attributes, "");
            // The same id binds for the meter, which asks only for IConstCaptureParam; asking for
            // ICaptureParam is what makes this one fail.
            h.ConnectByRef<CParamControl, DataModel::ICaptureParam>("ro", knobOnReadOnly, attributes, "");
            h.ConnectByRef<CParamViewer, DataModel::IConstCaptureParam>("meter", meter, attributes, "");
            // An absent attribute leaves the control unbound without an error.
            h.ConnectByRef<CParamViewer, DataModel::IConstCaptureParam>("param_id", meter, attributes, "x_");
            // The callback itself succeeds, so the false from Load comes from the link that
            // follows.
            return true;
        });
    EXPECT_FALSE(loaded); // the knob on a read-only param fails the link phase
    EXPECT_NE(f.Messages(0).find("w.dragging: Unknown"), std::string::npos) << f.Messages(0);
    // One failed link does not undo the others: knob and meter are bound although the load failed.
    EXPECT_NE(knob.GetParam(), nullptr);
    EXPECT_EQ(knobOnReadOnly.GetParam(), nullptr);
    ASSERT_NE(meter.GetParam(), nullptr);
    EXPECT_EQ(meter.GetParam()->GetValue(), 0);

    f.ui.Clear();
    EXPECT_EQ(knob.GetParam(), nullptr);
    EXPECT_EQ(meter.GetParam(), nullptr);
}

} // namespace
