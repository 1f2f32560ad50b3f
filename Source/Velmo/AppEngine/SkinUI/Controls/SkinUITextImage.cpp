/*
 * Builds a skin's texts, string editors, pictures and nine-part frames, and loads the fonts they
 * use. The visible elements share one path: take the inherited style, create the widget, set its
 * content and graphics, size it, then add it to the layout while the inherited font, angle and
 * colour are pushed on the handler. Texts and fields also publish their font and colours as params
 * under the element's id when the skin refers to them. Font loading makes no widget; it checks the
 * file, charges its memory to the skin's budget and lets the skin UI hold it.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/System/SafeFileRead.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/GUIWidgets/BitmapLightWidget.h"
#include "Velmo/GUIWidgets/GUIImageGroupBox.h"
#include "Velmo/GUIWidgets/GUIStringEditableViewer.h"
#include "Velmo/GUIWidgets/GUIStringViewer.h"
#include "Velmo/GUIWidgets/SkinFontFiles.h"
#include "Velmo/GUIWidgets/TextLightWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/GraphicResourcesManager.h"
#include "Velmo/Graphics/ImageGraphics.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedImageResource.h"
#include "Velmo/Graphics/TextDrawer.h"
#include "Velmo/Graphics/TextFormat.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;

// A string editor drawn by the skin, bound at link time to the writable string it edits.
class CSkinTextField : public DataModel::GUIWidgets::CGUIStringEditableViewer,
                       public virtual Core::TIConnect<DataModel::ICaptureString>,
                       public virtual Core::IDisconnect
{
public:
    CSkinTextField() : CGUIStringEditableViewer(nullptr, true, false) {}
    // Stores the address of the string, so Disconnect has to clear it before the string goes away.
    void Connect(DataModel::ICaptureString& string) override { GetStringControl().Bind(&string); }
    void Disconnect() override { GetStringControl().Bind(nullptr); }
};

// Scales and then limits: 100 at a factor of 1.5 gives 150, and a negative length gives 0.
int ClampedLength(double length, double factor)
{
    return std::clamp(ScaleLength(length, factor), 0, Graphics::kMaxPictureSide);
}

// Array-new texts of the parser, freed here.
using ParserText = std::unique_ptr<char[]>;

// The scale pictures are loaded at; a scaling that would size a paint beyond any screen is
// brought back into range.
// The size, style and weight of a text drawer's font as separate values. The model keeps it
// and disconnects it before the widget that owns the drawer goes.
class CDrawerFontFields : public Core::IDisconnect
{
public:
    // The drawer is borrowed from a widget. Once Disconnect has cleared the pointer, the getters
    // return 0 and the setters do nothing, so this object may outlive the widget.
    explicit CDrawerFontFields(Graphics::CTextDrawer& drawer) : drawer(&drawer) {}
    double GetSize() const { return drawer != nullptr ? drawer->GetFont().GetDescription().GetHeight() : 0.0; }
    void SetSize(double size)
    {
        // Limited to 1 to 1000 and rounded to a whole height, so 12.5 becomes 13 and 0 becomes 1.
        // The font's height mode is kept.
        Change([size](Graphics::IFontDescription& d) {
            d.SetHeight(static_cast<int>(std::lround(std::clamp(size, 1.0, 1000.0))), d.GetHeightMode());
        });
    }
    // The param is a number although the font property is a flag: italic reads as 1, and a value
    // from 0.5 up sets it.
    double GetStyle() const { return drawer != nullptr && drawer->GetFont().GetDescription().IsItalic() ? 1.0 : 0.0; }
    void SetStyle(double style)
    {
        Change([style](Graphics::IFontDescription& d) { d.SetItalic(style >= 0.5); });
    }
    // Weights from 700 up read as bold. A font of weight 600 therefore reads as 0, and writing 0
    // to it sets 400 rather than keeping 600.
    double GetWeight() const
    {
        return drawer != nullptr && drawer->GetFont().GetDescription().GetWeight() >= 700 ? 1.0 : 0.0;
    }
    void SetWeight(double weight)
    {
        Change([weight](Graphics::IFontDescription& d) { d.SetWeight(weight >= 0.5 ? 700 : 400); });
    }
    void Disconnect() override { drawer = nullptr; }

private:
    template <class F>
    void Change(F change)
    {
        // Reached with a null drawer when a param is set after the widget was disconnected.
        if (drawer == nullptr)
            return;
        // Edits a clone and hands it back through SetFont, so the drawer's current font is not
        // altered in place. The clone is freed on return.
        std::unique_ptr<Graphics::IFont> font(drawer->GetFont().Clone());
        change(font->GetDescription());
        drawer->SetFont(*font);
    }

    Graphics::CTextDrawer* drawer;
};

// id + ".font_size", ".font_style", ".font_weight" over the drawer's font, each only when the
// skin refers to it.
bool ExposeDrawerFont(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer, const Attributes& attributes,
                      const std::string& id)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    CSkinModelExposure* filter = factory.GetObjectFilter();
    ISkinModel* model = factory.GetSkinModel();
    // With no model there is nothing to publish to, and that counts as success.
    if (model == nullptr)
        return true;
    using Fields = CDrawerFontFields;
    // One row per published param. The words choose the kind: null makes a number with a range, a
    // list makes a choice whose positions are the values 0 and 1. The member pointers connect the
    // row to its getter and setter.
    const struct
    {
        const char* suffix;
        const char* displayName;
        double max;
        const char* words; // null: a "%.0f" number
        double (Fields::*get)() const;
        void (Fields::*set)(double);
    } rows[] = {
        {"font_size", "Font Size", 1000, nullptr, &Fields::GetSize, &Fields::SetSize},
        {"font_style", "Font Style", 1, "Normal;Italic", &Fields::GetStyle, &Fields::SetStyle},
        {"font_weight", "Font Weight", 1, "Normal;Bold", &Fields::GetWeight, &Fields::SetWeight},
    };
    // Made by the first row the filter accepts and shared by the later ones, so a text whose font
    // the skin does not refer to costs no object.
    Fields* fields = nullptr;
    bool result = true;
    for (const auto& row : rows)
    {
        // For the id "title" the first row gives "title.font_size". A null filter accepts every
        // row.
        const std::string name = id + "." + row.suffix;
        if (filter != nullptr && !filter->Accepts(name.c_str()))
            continue;
        if (fields == nullptr)
        {
            fields = new Fields(drawer);
            // The model takes both jobs: the adapter deletes the object along with the model's
            // other kept objects, and the disconnect entry clears its drawer pointer earlier,
            // before the widget goes.
            model->KeepObject(new CoreUtilities::TDestroyAdapter<Fields>(fields));
            model->AddDisconnect(fields, 0);
        }
        using Wrapper = DataModel::TCaptureValueWrapper<Fields, DataModel::Objects::IConstParamInfo,
                                                        DataModel::Objects::CParamInfo, double, double,
                                                        DataModel::DefaultGetValueConverter<double, double, double>>;
        auto* wrapper = new Wrapper(fields, row.get, row.set);
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetName(row.displayName);
        // The size runs from 1 to 1000 and the two choices from 0 to 1, matching what the setters
        // accept.
        info.SetMin(row.words == nullptr ? 1 : 0);
        info.SetMax(row.max);
        // The default is the value the drawer's font has now, so the inherited font must already
        // be set when this function is called.
        info.SetDefault((fields->*row.get)());
        // Read after the built-in name, range and default, so that the skin's attributes are
        // applied on top of them. The row's suffix is the prefix of those attributes.
        const bool described = row.words == nullptr ? factory.ReadParamRangeAttributes(info, attributes, row.suffix)
                                                    : factory.ReadDerivedInfoAttributes(info, attributes, row.suffix);
        // A size is shown without decimals. For the other rows the value picks a word, so a style
        // of 1 shows "Italic".
        if (row.words == nullptr)
            info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);
        else
            info.SetValueToText(new DataModel::Objects::CEnumToText(row.words, 0, false), 1);
        info.SetType(1);
        // AddParam comes first in the expression, so the param is added even if its description or
        // an earlier row failed.
        result = model->AddParam(name.c_str(), wrapper, filter, 1) && described && result;
    }
    return result;
}

} // namespace

// Each row pairs an attribute's rule with the function that stores its value, and
// ApplyTextDrawerAttributes runs them over a settings object. A new attribute needs a row here and
// a larger array bound.
const UIAttributeTables::TAttribute<STextFormatSettings> kTextFormatAttributes[6] = {
    {TextRules::kTextTransform,
     [](STextFormatSettings& settings, const UIAttributeTables::SAttributeValue& value) {
         settings.transform = value.integer;
     }},
    {TextRules::kFitText, [](STextFormatSettings& settings,
                             const UIAttributeTables::SAttributeValue& value) { settings.fit = value.integer; }},
    {TextRules::kMultiline, [](STextFormatSettings& settings,
                               const UIAttributeTables::SAttributeValue& value) { settings.multiline = value.flag; }},
    {TextRules::kWordBreak, [](STextFormatSettings& settings,
                               const UIAttributeTables::SAttributeValue& value) { settings.wordBreak = value.flag; }},
    {TextRules::kTextHAlign, [](STextFormatSettings& settings,
                                const UIAttributeTables::SAttributeValue& value) { settings.hAlign = value.integer; }},
    {TextRules::kTextVAlign, [](STextFormatSettings& settings,
                                const UIAttributeTables::SAttributeValue& value) { settings.vAlign = value.integer; }},
};

// Sets the look of the text but not its size, which is left to ApplyTextDrawerSize. The font,
// colour and angle come from the inherited style; the rest is read from the element's own
// attributes.
bool ApplyTextDrawerAttributes(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer,
                               const Attributes& attributes, const SElementStyle& inherited)
{
    // Automatic sizing stays off while the look is set; ApplyTextDrawerSize then switches it on
    // for each side that needs it.
    drawer.SetAutoSizeBoth(false);
    if (ISkinUI* ui = handler.GetSkinUI())
        drawer.SetScaleFactor(ui->GetDisplayScale());
    if (inherited.font.font != nullptr)
        drawer.SetFont(*inherited.font.font);
    drawer.SetTextColor(ColorFromRef(inherited.textColor));
    // Kept for the end of the function too, where the background colour is published only if the
    // text has a background.
    const bool hasBackground = !UIAttributeTables::IsUnset(attributes, UIAttributeTables::Rules::kBackgroundColorText);
    drawer.SetTransparentBackground(!hasBackground);
    if (hasBackground)
        drawer.SetBackgroundColor(
            UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kBackgroundColor).color);
    using Format = Graphics::TextFormat;
    STextFormatSettings settings;
    UIAttributeTables::ApplyAttributes(kTextFormatAttributes, attributes, settings);
    // -1 means not given, for the transform and the fit alike, and leaves the drawer's own setting
    // in place.
    if (settings.transform != -1)
        drawer.SetTextTransform(settings.transform);
    if (settings.fit != -1)
        drawer.SetFitMode(settings.fit);

    // Built from a fresh format, so nothing of the drawer's earlier format survives. The flags are
    // independent: word break without multiline sets both kSingleLine and kWordBreak.
    Graphics::TextFormat format;
    format.flags = settings.multiline ? 0 : Format::kSingleLine;
    if (settings.wordBreak)
        format.flags |= Format::kWordBreak;
    // The alignment numbers read from the skin are copied straight into the format below. This
    // stops the build if the two sets of values ever drift apart.
    static_assert(Format::kAlignLeft == 0 && Format::kAlignTop == 0 && Format::kAlignRight == 2 &&
                  Format::kAlignBottom == 2, "the format's alignments are the shared keywords' values");
    format.horizontalAlignment = settings.hAlign;
    format.verticalAlignment = settings.vAlign;
    // An infinite or NaN angle is replaced by 0 before it reaches the text drawing.
    format.angle = std::isfinite(inherited.escapement) ? inherited.escapement : 0.0;
    drawer.SetTextFormat(format);

    // Publishing comes last, so the defaults taken from the drawer are the values set above.
    // Without an exposure the work is done and counts as success.
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    if (!exposure)
        return true;
    const std::string id = exposure.id;
    bool result = ExposeDrawerFont(handler, drawer, attributes, id);
    // Both functions capture the drawer by reference, so it must live for as long as they can be
    // called.
    result = ExposeColor(
        handler, (id + ".text_color").c_str(), attributes, [&drawer] { return drawer.GetTextColor(); },
        [&drawer](const Core::CColor& color) { drawer.SetTextColor(color); }, nullptr) &&
             result;
    if (hasBackground)
        result = ExposeColor(
                     handler, (id + ".background_color").c_str(), attributes,
                     [&drawer] { return drawer.GetBackgroundColor(); },
                     [&drawer](const Core::CColor& color) { drawer.SetBackgroundColor(color); }, nullptr) &&
                 result;
    return result;
}

// Sizes the drawer and reports through the two flags which sides the skin gave, which the callers
// pass on to the layout cell. The font, format and text must be set before, as a side that is not
// given takes the measured text box.
bool ApplyTextDrawerSize(CSkinUIElementsHandler& handler, Graphics::CTextDrawer& drawer, const Attributes& attributes,
                         bool& widthGiven, bool& heightGiven)
{
    // The fraction is dropped before scaling: 120.7 at a factor of 2 gives 240, not 241.
    const double width =
        std::trunc(UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kGivenWidth).real);
    const double height =
        std::trunc(UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kGivenHeight).real);
    // Automatic sizing follows the attribute's text, while the given flags follow its number. A
    // text that is set but reads as -1 is thus not automatic, yet still takes the measured length
    // below.
    const bool autoWidth = UIAttributeTables::IsUnset(attributes, UIAttributeTables::Rules::kWidthText);
    const bool autoHeight = UIAttributeTables::IsUnset(attributes, UIAttributeTables::Rules::kHeightText);
    if (autoWidth)
    {
        // A width that follows the text leaves no edge to wrap at, so word break is cleared. The
        // other format flags are kept.
        Graphics::TextFormat format = drawer.GetTextFormat();
        format.flags &= static_cast<std::uint8_t>(~Graphics::TextFormat::kWordBreak);
        drawer.SetTextFormat(format);
    }
    // Must come before GetTextBoxSize, so that the box is measured with the final format and
    // sizing mode.
    drawer.SetAutoSize(autoWidth, autoHeight);
    widthGiven = width != -1;
    heightGiven = height != -1;
    const double factor = handler.GetPixelScaleFactor();
    Core::C2DSize size = drawer.GetTextBoxSize();
    // A huge font or text is drawn cut, never into a paint larger than any picture.
    size.width = std::clamp(size.width, 0, Graphics::kMaxPictureSide);
    size.height = std::clamp(size.height, 0, Graphics::kMaxPictureSide);
    // A given side replaces the measured one and is scaled here; the measured box is used without
    // applying the factor.
    if (widthGiven)
        size.width = ClampedLength(width, factor);
    if (heightGiven)
        size.height = ClampedLength(height, factor);
    drawer.SetSize(size);
    return true;
}

namespace
{

// The text drawer's attributes and size, then the widget added to the layout with the
// element's inherited font, escapement and colour in force (TEXT and TEXT_FIELD).
bool AttachTextWidget(CSkinUIElementsHandler& handler, GUI::ILightWidget* widget, Graphics::CTextDrawer& drawer,
                      const Attributes& attributes, const SElementStyle& inherited)
{
    // The attributes come first because font, transform and wrapping decide the text box that the
    // sizing step measures.
    bool result = ApplyTextDrawerAttributes(handler, drawer, attributes, inherited);
    bool widthGiven = false, heightGiven = false;
    result = ApplyTextDrawerSize(handler, drawer, attributes, widthGiven, heightGiven) && result;
    // The push and the pop must stay paired, with no return between them, or later elements would
    // inherit this element's font, angle and colour.
    handler.PushInheritedState(inherited.font, inherited.escapement, inherited.textColor);
    const bool attached = AddLightWidget(handler, widget, attributes, SCellOptions{false, widthGiven, heightGiven}, 1);
    handler.PopInheritedState();
    return attached && result;
}

} // namespace

bool StartText(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    GUI::ILightWidget* widget = nullptr;
    Graphics::CTextDrawer* drawer = nullptr;
    // Without a string id the text is fixed and comes from the value attribute. With one, a viewer
    // is connected to a string of the model and the value attribute is not read.
    if (UIAttributeTables::IsUnset(attributes, TextRules::kStringId))
    {
        auto* text = new GUI::LightWidgets::CTextLightWidget(true, false);
        const char* value = UIAttributeTables::ReadText(attributes, TextRules::kValue);
        // A missing value shows as an empty text; a null pointer is not passed on.
        text->GetText().SetValue(value != nullptr ? value : "");
        widget = text;
        drawer = &text->GetTextDrawer();
    }
    else
    {
        auto* viewer = new DataModel::GUIWidgets::CGUIStringViewer(nullptr, true, false);
        // Uses the const interface, as this element only displays the string; the text field
        // connects to the writable one.
        handler.ConnectByRef<DataModel::Controls::CStringViewer, DataModel::IConstCaptureString>(
            UIAttributeTables::Rules::kStringId, viewer->GetStringViewer(), attributes, "");
        widget = viewer;
        drawer = &viewer->GetTextDrawer();
    }
    return AttachTextWidget(handler, widget, *drawer, attributes, inherited);
}

bool StartTextField(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    // The field takes the role of viewer and link target in one object, so the connection below is
    // made to the widget itself.
    auto* field = new CSkinTextField();
    handler.ConnectByRef<CSkinTextField, DataModel::ICaptureString>(UIAttributeTables::Rules::kStringId, *field,
                                                                    attributes, "");
    return AttachTextWidget(handler, field, field->GetTextDrawer(), attributes, inherited);
}

bool StartImage(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    auto* widget = new GUI::LightWidgets::CBitmapLightWidget();
    Graphics::CImageGraphics& graphics = widget->GetImage();
    std::unique_ptr<Graphics::ISharedImageResource> picture, mouseMask;
    LoadImageAttribute(handler, attributes, {"image"}, picture, mouseMask);
    // Remembered here because release() empties the pointer in the next step, while the result is
    // needed again for the size.
    const bool loaded = picture != nullptr;
    if (loaded)
        graphics.SetImage(picture.release(), mouseMask.release());
    // Besides choosing the tile mode, this flag is passed to the layout cell below.
    const bool repeat = UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kRepeat);
    if (repeat)
        graphics.SetMode(Graphics::CImageGraphics::kModeTile);
    // Tested after repeat, so stretch decides the drawing mode when both are given.
    if (UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kStretch))
        graphics.SetMode(Graphics::CImageGraphics::kModeStretch);
    // Takes the picture's own size first, so that the attributes applied next start from it.
    if (loaded)
        graphics.FitSizeToImage();
    // Runs without a picture too, so an image that failed to load can still take up the space the
    // skin gives it.
    ApplyGraphicsSize(graphics, attributes, handler.GetPixelScaleFactor());
    handler.PushInheritedState(inherited.font, inherited.escapement, inherited.textColor);
    const bool attached = AddLightWidget(handler, widget, attributes, SCellOptions{repeat, true, true}, 1);
    handler.PopInheritedState();
    return attached;
}

bool StartImageGroupBox(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    // The order is the part index passed to SetPartBitmap, row by row: 0 is top left, 4 the center
    // and 8 bottom right. Moving an entry would put its picture in another place.
    static const char* const suffixes[] = {"_top_left", "_top",         "_top_right", "_left",        "_center",
                                           "_right",    "_bottom_left", "_bottom",    "_bottom_right"};
    const SElementStyle inherited = BeginElement(handler, attributes, EElementKind::kLayout);
    auto* box = new DataModel::GUIWidgets::CGUIImageGroupBox();
    DataModel::GUIWidgets::CImageGroupBoxGraphics& graphics = box->GetBoxGraphics();
    for (int part = 0; part < 9; ++part)
    {
        std::unique_ptr<Graphics::ISharedImageResource> picture, mouseMask; // the frame takes no mouse
        LoadImageAttribute(handler, attributes, {"image", suffixes[part]}, picture, mouseMask);
        // A part without a picture is left unset and the loop goes on, so a frame may give just
        // some of the nine.
        if (picture != nullptr)
            graphics.SetPartBitmap(part, picture.release());
    }
    if (UIAttributeTables::ReadFlag(attributes, UIAttributeTables::Rules::kStretch))
        graphics.SetFillMode(2);
    ApplyGraphicsSize(graphics, attributes, handler.GetPixelScaleFactor());
    handler.PushInheritedState(inherited.font, inherited.escapement, inherited.textColor);
    const bool attached = AddLightWidget(handler, box, attributes, SCellOptions{true, true, true}, 1);
    handler.PopInheritedState();
    return attached;
}

// Goes through four stages: find the path, check the kind of file, measure and charge its memory,
// then add it. The first three log an error and return false on failure; only the last one takes
// the attribute for ignoring missing fonts into account.
bool StartLoadFont(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    CSkinParser* parser = handler.GetParser();
    // Owns the parser's text, so it is freed on each of the returns below.
    ParserText path(parser != nullptr
                        ? parser->GetFileAttribute(attributes, TextRules::kFontFile.name, nullptr, nullptr)
                        : nullptr);
    if (!path)
    {
        handler.GetModelFactory().LogError("Cannot load font. \"file\" attribute missing.");
        return false;
    }
    // A FIFO or device would block the font library that reads it.
    const auto kind = CoreUtilities::CheckRegularFile(path.get(), SIZE_MAX);
    // A missing file is let through on purpose: it skips the measuring, fails to be added, and
    // then reaches the test that may ignore it.
    if (kind != CoreUtilities::EFileReadResult::Ok && kind != CoreUtilities::EFileReadResult::Missing)
    {
        handler.GetModelFactory().LogError(std::string("Could not load font ") + path.get() + ": " +
                                           CoreUtilities::DescribeFileReadResult(kind));
        return false;
    }
    // Measured before the font library sees it, and charged to the skin's memory budget: a
    // small compressed font may inflate to far more than its file.
    if (kind == CoreUtilities::EFileReadResult::Ok)
    {
        ISkinModel* model = handler.GetModelFactory().GetSkinModel();
        CSkinMemoryBudget* budget = model != nullptr ? &model->GetMemoryBudget() : nullptr;
        // What is left of the budget, not below zero: a limit of 100 with 120 used gives 0.
        // Without a model the default limit stands in.
        const int64_t room = budget != nullptr ? std::max<int64_t>(0, budget->GetLimit() - budget->GetUsed())
                                               : CSkinMemoryBudget::DefaultLimit;
        const int64_t bytes = CSkinFontFiles::MemoryBytes(path.get(), room);
        // The order of the tests matters, since Charge changes the budget: it is called only for a
        // font that was measured and fits. A negative measure means that the file could not be
        // measured.
        if (bytes < 0 || bytes > room || (budget != nullptr && !budget->Charge(bytes)))
        {
            // The shift by 20 turns bytes into MiB, so 67108864 is reported as 64.
            handler.GetModelFactory().LogError(
                std::string("Could not load font ") + path.get() + ": " +
                (bytes < 0 ? std::string("not a font file that is measured before it loads")
                           : "it would take more than the skin's memory budget of " +
                                 std::to_string((budget != nullptr ? budget->GetLimit() : room) >> 20) + " MiB"));
            return false;
        }
    }
    // Added here without a report of its own; the skin then holds the font until it unloads.
    if (CSkinFontFiles::Add(path.get(), nullptr))
    {
        // The skin UI takes its own hold before the one from Add is given up, so the font is not
        // dropped in between. Without a skin UI the font does not stay loaded.
        if (ISkinUI* ui = handler.GetSkinUI())
            ui->AddFontFile(path.get());
        CSkinFontFiles::Remove(path.get());
        return true;
    }
    // Reached both for a missing file and for one that the font library refused; with the flag
    // set, either counts as success and nothing is logged.
    if (UIAttributeTables::ReadFlag(attributes, TextRules::kIgnoreMissing))
        return true;
    handler.GetModelFactory().LogError(std::string("Could not load font ") + path.get());
    return false;
}

void RegisterTextImageStartHandlers(CSkinUIElementsHandler& handler)
{
    static const struct
    {
        const char* tag;
        StartFunction function;
    } starts[] = {
        {"TEXT", &StartText},   {"TEXT_FIELD", &StartTextField}, {"IMAGE", &StartImage},
        {"IMAGE_GROUP_BOX", &StartImageGroupBox}, {"LOAD_FONT", &StartLoadFont},
    };
    // Registers the tags of the table one by one; a new element of this group needs a row above
    // and nothing here.
    for (const auto& start : starts)
        RegisterStartHandler(handler, start.tag, start.function);
}

} // namespace Velmo::AppEngine::SkinUI
