#pragma once
// One element of a skin that may fail, checked through the probe skin: the load result, the
// error text reported (empty: none), the warning text (null: not looked at; empty: none), and
// that the element after it was still built.
#include "Velmo/AppEngine/SkinUI/SkinUIProbeSkin.h"

#include <gtest/gtest.h>

#include <string>

namespace Velmo::Tests
{

inline void ExpectElementFailureContained(const std::string& model, const char* element, bool loads,
                                          const char* error, const char* warning = nullptr)
{
    SProbeSkin skin;
    const std::string text = "<SKIN><MODEL>" + model + "<REQUIRED_OBJECTS object_ids='after.text_color.r'/></MODEL>" +
                             element + "<TEXT id='after' value='x'/></SKIN>";
    EXPECT_EQ(skin.Load(text.c_str(), {}), loads) << element << ": " << skin.Messages(0);
    const std::string errors = skin.Messages(0);
    if (error[0] == '\0')
        EXPECT_EQ(errors, "") << element;
    else
        EXPECT_NE(errors.find(error), std::string::npos) << element << ": " << errors;
    if (warning != nullptr)
    {
        const std::string warnings = skin.Messages(1);
        if (warning[0] == '\0')
            EXPECT_EQ(warnings, "") << element;
        else
            EXPECT_NE(warnings.find(warning), std::string::npos) << element << ": " << warnings;
    }
    EXPECT_NE(skin.ui.GetSkinModel().GetObjects().Find("after.text_color.r"), nullptr) << element;
}

} // namespace Velmo::Tests
