// Skins of the layout container, text and image elements loaded into a skin widget in a
// top-level window: where the containers place their children, the attributes texts and
// images take, and what failing elements report while the rest of the skin loads.
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Runtime/DynamicObject.h"

#include "../../GUI/Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmo;

namespace
{

std::string SkinPath(const char* name)
{
    return std::string(VELMO_TEST_DATA_DIR) + "/Skins/Elements/" + name;
}

class SkinUIElementsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32::Testing::SetModalAnswerer([this](const Win32::ModalRequest& request) {
            boxes.push_back(request.text);
            Win32::ModalAnswer answer;
            answer.action = Win32::ModalAnswer::Action::Cancel;
            return answer;
        });
        window.SetSize(Core::C2DSize(320, 200));
        ASSERT_TRUE(window.Create(nullptr));
        widget.SetSize(Core::C2DSize(320, 200));
        ASSERT_TRUE(widget.CreateInWindow(window));
    }
    void TearDown() override
    {
        widget.Destroy();
        window.Destroy();
        Tests::PumpMessages();
        Win32::Testing::SetModalAnswerer({});
    }

    // The value of a const param of the skin's model; -1 when it is missing.
    double Value(const char* id)
    {
        Runtime::IDynamicObject* object = widget.GetSkinData().GetSkinModel().GetObjects().Find(id);
        auto* param = object != nullptr ? static_cast<DataModel::IConstCaptureParam*>(
                                              object->GetInterface(DataModel::InterfaceIds::ConstCaptureParam))
                                        : nullptr;
        return param != nullptr ? param->GetValue() : -1.0;
    }
    std::string Boxes() const
    {
        std::string text;
        for (const std::string& box : boxes)
            text += box + "\n";
        return text;
    }

    std::vector<std::string> boxes;
    GUI::CFrameWindow window;
    AppEngine::CGUISkinWidget widget;
};

TEST_F(SkinUIElementsWindow, ContainersPlaceTheirChildren)
{
    const std::string path = SkinPath("Containers.vuiml");
    ASSERT_TRUE(widget.LoadSkinFile(path.c_str(), 1.0)) << Boxes();
    for (const char* id : {"a.h_position", "b.h_position", "b.v_position", "c.v_position", "d.v_position", "col.h_position",
                           "stack2.h_position", "t1.h_position", "t1.v_position", "t2.h_position", "t2.v_position",
                           "t3.h_position", "t3.v_position", "tbl.v_position", "pad.v_position", "a.background_color.r"})
        std::printf("%s = %g\n", id, Value(id));
    std::printf("%s\n", Boxes().c_str());
}

} // namespace
