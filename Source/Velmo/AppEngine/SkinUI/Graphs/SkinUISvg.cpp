// The "svg" element of the UI elements handler: its content is recorded while parsed and
// drawn by a light widget when the element closes.

#include <memory>
#include <string>

#include "Velmo/AppEngine/Parser/ParsedTemplate.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/Parser/SkinParserToXmlString.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/GraphicsLightWidget.h"
#include "Velmo/Graphics/SVGSourceGraphics.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::AppEngine
{

bool CSkinUIElementsHandler::StartSvg(const Containers::IConstNamedAttributes& attributes)
{
    svgAttributes = attributes;
    if (parser != nullptr)
        parser->BeginRecordingContent(this);
    return true;
}

bool CSkinUIElementsHandler::EndSvg()
{
    std::unique_ptr<IParsedTemplate> content(parser != nullptr ? parser->EndRecordingContent(nullptr) : nullptr);
    std::string body;
    if (content)
    {
        CSkinParserToXmlString writer(messageLog);
        writer.reportUnhandledTags = false;
        const Containers::CNamedAttributes none;
        std::unique_ptr<IParsedTemplateInstance> instance(content->CreateInstance(none, writer));
        if (instance)
            instance->Resume();
        if (const char* output = writer.GetOutput())
            body = output;
    }
    // An empty picture (no content, or no element in it) draws nothing; it is no error.
    if (body.find('<') == std::string::npos)
    {
        svgAttributes.Clear();
        return true;
    }

    Containers::CNamedAttributes attributes(svgAttributes);
    attributes.Remove("height");
    attributes.Remove("width");
    const double scale = GetPixelScaleFactor();
    auto* graphics = new Graphics::CSVGSourceGraphics;
    graphics->SetSource(body.c_str(), &attributes);
    graphics->SetScale(scale);
    // Text colours are kept as 0x00BBGGRR.
    const std::uint32_t text = GetCurrentTextColor();
    const Core::CColor textColor(text & 0xFF, (text >> 8) & 0xFF, (text >> 16) & 0xFF);
    // The picture's "currentColor" keyword: the text colour unless given.
    static constexpr UIAttributeTables::SAttributeRule kCurrentColor{"currentcolor", UIAttributeTables::ERead::kColor};
    graphics->SetCurrentColor(UIAttributeTables::ReadColor(attributes, kCurrentColor, textColor));
    // A picture's margins may be fractions of a pixel.
    static constexpr UIAttributeTables::SAttributePair kRealMargins{
        {"margin", UIAttributeTables::ERead::kDouble, 0}, "h_margin", "v_margin"};
    const UIAttributeTables::SPairValue margins = UIAttributeTables::ReadPair(attributes, kRealMargins);
    graphics->SetHorizontalMargin(margins.horizontal.real * scale);
    graphics->SetVerticalMargin(margins.vertical.real * scale);
    auto* widget = new GUI::LightWidgets::CGraphicsLightWidget(graphics, 1);

    // The picture joins its enclosing light widget, or is kept by the skin when there is none.
    const SWidgetEntry host = GetCurrentWidgetEntry();
    if (host.lightWidget != nullptr)
        host.lightWidget->AddChild(widget, 1, GetCurrentCreationRecord().lastLightWidget);
    else if (skinUI != nullptr)
        skinUI->AddLightWidget(widget);
    else
    {
        delete widget;
        svgAttributes.Clear();
        return true;
    }

    // The picture's text and current colour, under its id, for the skin to read and change.
    bool result = true;
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(*this, attributes);
    const char* id = exposure.id;
    ISkinModel* model = exposure.SkinModel();
    if (exposure && model != nullptr)
    {
        const std::string inner = exposure.Name(".innerSVG");
        CSkinModelExposure* filter = exposure.filter;
        if (exposure.Wants(inner))
        {
            using Wrapper = DataModel::TCaptureValueWrapper<
                Graphics::CSVGSourceGraphics, DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo,
                const char*, const char*, DataModel::DefaultGetValueConverter<const char*, const char*, const char*>>;
            auto* wrapper = new Wrapper(graphics, &Graphics::CSVGSourceGraphics::GetBody,
                                        &Graphics::CSVGSourceGraphics::SetBody);
            wrapper->GetInfo().SetName(inner.c_str());
            wrapper->GetInfo().SetDefaultValue(graphics->GetBody());
            result = model->AddString(inner.c_str(), wrapper, filter, 1);
        }
        result = SkinUI::ExposeColor(
                     *this, (std::string(id) + ".currentcolor").c_str(), attributes,
                     [graphics] { return graphics->GetCurrentColor(); },
                     [graphics](const Core::CColor& color) { graphics->SetCurrentColor(color); }, nullptr) &&
                 result;
    }

    svgAttributes.Clear();
    return result;
}

} // namespace Velmo::AppEngine
