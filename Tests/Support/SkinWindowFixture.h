#pragma once
// A skin widget in a top-level window for tests that load skins and look at what they build:
// message boxes are collected (and answered), the skin loads from a file or from text, and
// the window is taken down with its pending messages and the input state reset.
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinWidget/GUISkinWidget.h"
#include "Velmo/Containers/Iterator.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Velmo/Graphics/ReferenceImage.h"
#include "Velmo/GUI/Win32TestHelpers.h"
#include "Velmo/Runtime/DynamicObject.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmo::Tests
{

class CSkinWindowFixture : public ::testing::Test
{
protected:
    // cancelBoxes: message boxes are answered Cancel, else with the default answer.
    CSkinWindowFixture(int width, int height, bool cancelBoxes = true)
        : m_width(width), m_height(height), m_cancelBoxes(cancelBoxes)
    {
    }

    void SetUp() override
    {
        Win32::Testing::SetModalAnswerer([this](const Win32::ModalRequest& request) {
            boxes.push_back(request.text);
            Win32::ModalAnswer answer;
            if (m_cancelBoxes)
                answer.action = Win32::ModalAnswer::Action::Cancel;
            return answer;
        });
        window.SetSize(Core::C2DSize(m_width, m_height));
        ASSERT_TRUE(window.Create(nullptr));
        widget.SetSize(Core::C2DSize(m_width, m_height));
        ASSERT_TRUE(widget.CreateInWindow(window));
    }
    void TearDown() override
    {
        widget.Destroy();
        window.Destroy();
        PumpMessages();
        Win32::Testing::ResetInput();
        Win32::Testing::SetModalAnswerer({});
    }

    // Loads the skin file at path and lets the window handle what the load posted.
    bool LoadSkinPath(const std::string& path, double scale = 1.0)
    {
        const bool loaded = widget.LoadSkinFile(path.c_str(), scale);
        PumpMessages();
        return loaded;
    }
    // Loads a skin of the test data: folder under Tests/Data/Skins, file name.
    bool LoadDataSkin(const char* folderName, const char* name, double scale = 1.0)
    {
        return LoadSkinPath(std::string(VELMO_TEST_DATA_DIR) + "/Skins/" + folderName + "/" + name, scale);
    }
    // Writes text as skin.vuiml in a temporary folder and loads it.
    bool LoadSkinText(const std::string& text, double scale = 1.0)
    {
        return LoadSkinPath(WriteSkin(text), scale);
    }
    std::string WriteSkin(const std::string& text)
    {
        folder.WriteFile("skin.vuiml", text);
        return folder / "skin.vuiml";
    }
    // The texts of all message boxes shown, one a line.
    std::string Boxes() const
    {
        std::string text;
        for (const std::string& box : boxes)
            text += box + "\n";
        return text;
    }
    // The object of the skin's model under id, or null.
    Runtime::IDynamicObject* FindObject(const char* id)
    {
        return widget.GetSkinData().GetSkinModel().GetObjects().Find(id);
    }
    template <class I>
    I* FindInterface(const char* id, const char* interfaceId)
    {
        Runtime::IDynamicObject* object = FindObject(id);
        return object != nullptr ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
    }

    // The value of a param of the skin's model; -1 when it is missing.
    double Value(const char* id)
    {
        auto* param = FindInterface<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
        return param != nullptr ? param->GetValue() : -1.0;
    }
    // The light widget the skin's top-level elements are in: the SKIN element's own widget,
    // the one child of the skin widget's root.
    GUI::ILightWidget* Content()
    {
        GUI::ILightWidget* root = widget.GetLightWidget();
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(root->GetChildren());
        children->Begin();
        GUI::ILightWidget* first = children->IsAtEnd() ? nullptr : children->Get();
        if (first == nullptr)
            return root;
        children->Next();
        return children->IsAtEnd() ? first : root;
    }
    // The skin's top-level light widgets of type T, in element order.
    template <class T>
    std::vector<T*> Children()
    {
        std::vector<T*> found;
        std::unique_ptr<Containers::IIterator<GUI::ILightWidget>> children(Content()->GetChildren());
        for (children->Begin(); !children->IsAtEnd(); children->Next())
            if (auto* child = dynamic_cast<T*>(children->Get()))
                found.push_back(child);
        return found;
    }
    // The widget's window, painted, against a reference picture of the test data.
    testing::AssertionResult MatchesPicture(const char* reference, int tolerance)
    {
        Win32::UpdateWindow(widget.GetNativeHandle());
        PumpMessages();
        int width = 0, height = 0;
        const std::vector<std::uint32_t> pixels =
            Win32::Testing::ReadWindowPixels(widget.GetNativeHandle(), &width, &height);
        return MatchesReference(pixels, width, height, reference, tolerance);
    }

    std::vector<std::string> boxes;
    CTemporaryFolder folder;
    GUI::CFrameWindow window;
    AppEngine::CGUISkinWidget widget;

private:
    int m_width;
    int m_height;
    bool m_cancelBoxes;
};

} // namespace Velmo::Tests
