/*
 * Publishes an element's font, a colour and the pushed state of a widget as model objects named
 * after an id plus a suffix. A name is tested against the skin's filter first, and an object is
 * built only when its name is wanted. Font and colour objects work on a small owner object that
 * reaches the widget through a getter and a setter; the model keeps that owner and is also given
 * it to disconnect. A write runs from the model object through the owner's setter to the widget.
 * The functions hold references into widgets, so the owners have to be disconnected before those
 * widgets go.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/GUIWidgets/PushableWidgetState.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"
#include "Velmo/GUIWidgets/CaptureValueSubStructWrapper.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/DataModel/Objects/StringInfo.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// A colour seen through two functions, as the owner of the component wrappers. The model
// disconnects it before the widgets that hold the colour go.
class CColorOwner : public Core::IDisconnect
{
public:
    // Either function may be empty, the same state Disconnect leaves behind, so Get and Set test
    // them before each call.
    CColorOwner(std::function<Core::CColor()> getter, std::function<void(const Core::CColor&)> setter)
        : getter(std::move(getter)), setter(std::move(setter))
    {
    }
    // Without a getter this gives a default-constructed colour, so a param that outlives the
    // widget can still be read.
    Core::CColor Get() const { return getter ? getter() : Core::CColor(); }
    void Set(const Core::CColor& color)
    {
        // A write that comes after the disconnect is dropped without a report.
        if (setter)
            setter(color);
    }
    void Disconnect() override
    {
        // Emptying the functions drops what they captured, but the object itself has to stay: the
        // channel params still point to it.
        getter = nullptr;
        setter = nullptr;
    }

private:
    std::function<Core::CColor()> getter;
    std::function<void(const Core::CColor&)> setter;
};

// The font of one element seen through two functions, as the owner of its font objects. Each
// write changes a copy of the current font, hands it back and raises the change event. The
// model disconnects it before the widgets that hold the font go.
class FontWrapper : public Core::IDisconnect
{
public:
    // `scale` is the number of pixels to one skin size unit; 0 turns the conversion off in GetSize
    // and SetSize.
    FontWrapper(std::function<const Graphics::IFont*()> getter, std::function<void(const Graphics::IFont&)> setter,
                double scale)
        : getter(std::move(getter)), setter(std::move(setter)), scale(scale)
    {
    }
    // One event serves every object made over this font, so a write to the weight also notifies
    // the listeners of size, style and face.
    Core::CEventProvider& GetChangedEvent() { return changed; }

    // Pixel height divided by the scale and rounded to the nearest whole unit: a height of 18 at
    // scale 1.5 reads as 12. Without a font the size is 0.
    int GetSize() const
    {
        const Graphics::IFont* font = Font();
        const int height = font != nullptr ? font->GetDescription().GetHeight() : 0;
        return scale != 0 ? static_cast<int>(std::lround(height / scale)) : height;
    }
    void SetSize(int size)
    {
        // The reverse of GetSize: 12 units at scale 1.5 become 18 pixels.
        const double pixels = scale != 0 ? size * scale : size;
        // The clamp runs on the double, before the rounding, so a huge size cannot overflow the
        // int; a negative size ends up as 0.
        const int height = static_cast<int>(std::lround(std::clamp(pixels, 0.0, 100000.0)));
        // The font's own height mode is handed back with the new height, so only the number
        // changes.
        Change([height](Graphics::IFontDescription& d) { d.SetHeight(height, d.GetHeightMode()); });
    }
    int GetStyle() const
    {
        const Graphics::IFont* font = Font();
        // The result is a position in the param's word list "Normal;Italic", so a missing font
        // reads as Normal.
        return font != nullptr && font->GetDescription().IsItalic() ? 1 : 0;
    }
    void SetStyle(int italic)
    {
        Change([italic](Graphics::IFontDescription& d) { d.SetItalic(italic != 0); });
    }
    int GetWeight() const
    {
        const Graphics::IFont* font = Font();
        // Weights from 700 up count as bold: 600 reads as Normal and 900 as Bold.
        return font != nullptr && font->GetDescription().GetWeight() > 699 ? 1 : 0;
    }
    void SetWeight(int bold)
    {
        // Only two weights can be written. Setting Bold on a font of weight 900 brings it to 700,
        // and setting Normal on one of 300 brings it to 400.
        Change([bold](Graphics::IFontDescription& d) { d.SetWeight(bold != 0 ? 700 : 400); });
    }
    // Does not return null, which GetValueAsText relies on when it measures the text. The pointer
    // comes from the current font, so copy the text if it has to outlast a write.
    const char* GetFace() const
    {
        const Graphics::IFont* font = Font();
        const char* face = font != nullptr ? font->GetDescription().GetFaceName() : nullptr;
        return face != nullptr ? face : "";
    }
    void SetFace(const char* face)
    {
        // A null face becomes an empty name. The lambda may borrow the local string because Change
        // calls it before it returns.
        const std::string name(face != nullptr ? face : "");
        Change([&name](Graphics::IFontDescription& d) { d.SetFaceName(name.c_str()); });
    }
    void Disconnect() override
    {
        // From here on the numbers read as 0 and the face as an empty text, and Change returns
        // before it raises the event.
        getter = nullptr;
        setter = nullptr;
    }

private:
    // Asked anew on each use and not stored, because a write gives the owner a different font and
    // an older pointer could be stale.
    const Graphics::IFont* Font() const { return getter ? getter() : nullptr; }
    template <class F>
    void Change(F change)
    {
        const Graphics::IFont* font = Font();
        // With no font to copy or nobody to take the copy, the write is dropped and no event is
        // raised.
        if (font == nullptr || !setter)
            return;
        // The current font is const here, so the change goes to a clone. The clone dies at the end
        // of this call, so the setter must take what it needs before it returns.
        std::unique_ptr<Graphics::IFont> copy(font->Clone());
        change(copy->GetDescription());
        setter(*copy);
        // Raised after the setter so that a listener reading back sees the new font. It is raised
        // even when the new value equals the old one.
        changed.Notify();
    }

    std::function<const Graphics::IFont*()> getter;
    std::function<void(const Graphics::IFont&)> setter;
    double scale;
    Core::CEventProvider changed;
};

// ".font_face": the wrapper's face name as a writable string.
class CFontFaceString : public virtual DataModel::ICaptureString
{
public:
    // Only a reference is kept, so the font wrapper has to outlive this string. The name set here
    // is the starting value for the descriptor read in ExposeFont.
    CFontFaceString(FontWrapper& font) : font(font) { info.SetName("Font Name"); }
    const char* GetValue() const override { return font.GetFace(); }
    void SetValue(const char* value) override { font.SetFace(value); }
    void SetValueFromText(const char* text) override { font.SetFace(text); }
    Core::IEventProvider& GetValueChangedEvent() override { return font.GetChangedEvent(); }
    // The capture state belongs to this string alone: a capture begun here does not mark the size,
    // style or weight param as captured.
    Core::IEventProvider& GetCaptureBeginEvent() override { return capture.GetCaptureBeginEvent(); }
    Core::IEventProvider& GetCaptureEndEvent() override { return capture.GetCaptureEndEvent(); }
    bool IsCapturing() const override { return capture.IsCapturing(); }
    void BeginCapture() override { capture.BeginCapture(); }
    void EndCapture() override { capture.EndCapture(); }
    const DataModel::Objects::IConstStringInfo& GetInfo() const override { return info; }
    DataModel::Objects::IConstStringInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override
    {
        const char* text = font.GetFace();
        // The buffer is newly allocated and nothing here keeps it, so freeing it falls to the
        // caller. The extra char holds the terminating zero: "Arial" takes 6.
        char* copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
        return copy;
    }
    DataModel::Objects::CStringInfo& GetStringInfo() { return info; }

private:
    FontWrapper& font;
    Core::CCapture capture;
    DataModel::Objects::CStringInfo info;
};

// Lets the skin UI forget a control it follows when the skin unloads (its disconnect
// commands go before the widgets that own the controls).
class CCaptureSourceRelease : public Core::ICommand
{
public:
    // Both references must still be valid when the command first runs, which can be as late as its
    // destruction.
    CCaptureSourceRelease(ISkinUI& ui, Core::IConstCapture& source) : ui(ui), source(source) {}
    // A copy would carry its own `done` flag and remove the source a second time.
    CCaptureSourceRelease(const CCaptureSourceRelease&) = delete;
    CCaptureSourceRelease& operator=(const CCaptureSourceRelease&) = delete;
    // A command that is destroyed without having been run still removes its source.
    ~CCaptureSourceRelease() override { Execute(); }
    void Execute() override
    {
        // Running the command and then destroying it removes the source once, because the second
        // pass finds `done` set.
        if (!done)
            ui.RemoveCaptureSource(source);
        done = true;
    }

private:
    ISkinUI& ui;
    Core::IConstCapture& source;
    bool done = false;
};

} // namespace

void AddCaptureSourceUntilDisconnect(ISkinUI& ui, Core::IConstCapture& source)
{
    ui.AddCaptureSource(source);
    // Queued only after the source was added, so the removal has something to undo. The ui
    // receives the command; nothing here keeps a pointer to it.
    ui.AddDisconnectCommand(new CCaptureSourceRelease(ui, source));
}

// The three number params come from a table and the face string follows on its own, all over one
// FontWrapper. An object that fails does not stop the later ones from being made; it only turns
// the result to false.
bool ExposeFont(CSkinUIElementsHandler& handler, double scaleFactor, const char* id,
                const Containers::IConstNamedAttributes& attributes, std::function<const Graphics::IFont*()> getter,
                std::function<void(const Graphics::IFont&)> setter)
{
    // Without an id there is no name to publish under, which counts as success. A missing model,
    // tested below, counts as failure.
    if (id == nullptr || *id == '\0')
        return true;
    CSkinModelFactory& factory = handler.GetModelFactory();
    CSkinModelExposure* filter = factory.GetObjectFilter();
    ISkinModel* model = factory.GetSkinModel();
    if (model == nullptr)
        return false;
    FontWrapper* font = nullptr;
    // Tests a name and, at the first accepted one, makes the shared wrapper. After a true result
    // `font` is therefore set, and the code below uses it unchecked. A null filter accepts every
    // name.
    auto accepted = [&](const std::string& name) {
        if (filter != nullptr && !filter->Accepts(name.c_str()))
            return false;
        if (font == nullptr)
        {
            // The two functions are copied into the wrapper. If all four names are refused, this
            // never runs and the model receives nothing.
            font = new FontWrapper(getter, setter, scaleFactor);
            // The model gets the wrapper in two roles: as an object to keep, since the params hold
            // only a plain pointer to it, and as something to disconnect while the widget still
            // exists.
            model->KeepObject(new CoreUtilities::TDestroyAdapter<FontWrapper>(font));
            model->AddDisconnect(font, 0);
        }
        return true;
    };
    using Wrapper =
        DataModel::TCaptureValueWrapper<FontWrapper, DataModel::Objects::IConstParamInfo,
                                        DataModel::Objects::CParamInfo, int, int,
                                        DataModel::DefaultGetValueConverter<int, double, int>>;
    // One row for each number param; the member pointers let a single loop build all three. A row
    // with `words` runs from 0 to 1, one value for each word.
    const struct
    {
        const char* suffix;
        const char* title;
        int (FontWrapper::*get)() const;
        void (FontWrapper::*set)(int);
        double max;
        const char* words; // null: a number
    } params[] = {
        {"font_size", "Font Size", &FontWrapper::GetSize, &FontWrapper::SetSize, 1638, nullptr},
        {"font_style", "Font Style", &FontWrapper::GetStyle, &FontWrapper::SetStyle, 1, "Normal;Italic"},
        {"font_weight", "Font Weight", &FontWrapper::GetWeight, &FontWrapper::SetWeight, 1, "Normal;Bold"},
    };
    bool result = true;
    for (const auto& param : params)
    {
        // With the id "title" the first name is "title.font_size".
        const std::string name = std::string(id) + "." + param.suffix;
        if (!accepted(name))
            continue;
        auto* wrapper = new Wrapper(font, param.get, param.set, &font->GetChangedEvent());
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetType(1);
        info.SetName(param.title);
        info.SetMin(0);
        info.SetMax(param.max);
        // The default is the value at load time. It is set before the attributes are read, so
        // whatever the skin gives is applied on top.
        info.SetDefault((font->*param.get)());
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.0f", false, "{value}"), 1);
        const bool described = factory.ReadParamInfoAttributes(info, attributes, param.suffix, nullptr, "%.0f");
        // The descriptor reader installs a number format of its own: the words go in last.
        if (param.words != nullptr)
            info.SetValueToText(new DataModel::Objects::CEnumToText(param.words, 0, false), 1);
        // AddParam stands first because && stops at the first false: placed later, the param would
        // not be registered after a failed read or an earlier failure.
        result = model->AddParam(name.c_str(), wrapper, filter, 1) && described && result;
    }
    const std::string faceName = std::string(id) + ".font_face";
    if (accepted(faceName))
    {
        // `font` is set here even when the three number params were refused, because `accepted`
        // makes the wrapper on demand.
        auto* face = new CFontFaceString(*font);
        const bool described = factory.ReadObjectInfoAttributes(face->GetStringInfo(), attributes, "font_face");
        result = model->AddString(faceName.c_str(), face, filter, 1) && described && result;
    }
    return result;
}

bool ExposeColor(CSkinUIElementsHandler& handler, const char* name, const Containers::IConstNamedAttributes& attributes,
                 std::function<Core::CColor()> getter, std::function<void(const Core::CColor&)> setter,
                 Core::IEventProvider* changed)
{
    CSkinModelFactory& factory = handler.GetModelFactory();
    CSkinModelExposure* filter = factory.GetObjectFilter();
    ISkinModel* model = factory.GetSkinModel();
    // Unlike in ExposeFont, a missing name is a failure here and not a reason to skip.
    if (model == nullptr || name == nullptr)
        return false;
    using Fields = float (*)(const Core::CColor&);
    using FieldSetters = void (*)(Core::CColor&, float);
    namespace F = DataModel::SubStructFields;
    // Plain function pointers that pick one channel out of a colour or replace it, so one loop can
    // build the three params.
    const struct
    {
        const char* suffix;
        Fields get;
        FieldSetters set;
    } components[] = {{"r", &F::Red, &F::SetRed}, {"g", &F::Green, &F::SetGreen}, {"b", &F::Blue, &F::SetBlue}};
    CColorOwner* owner = nullptr;
    bool result = true;
    for (const auto& component : components)
    {
        const std::string id = std::string(name) + "." + component.suffix;
        if (filter != nullptr && !filter->Accepts(id.c_str()))
            continue;
        if (owner == nullptr)
        {
            // One owner serves all three channels and is made at the first wanted one; with none
            // wanted the model gets nothing.
            owner = new CColorOwner(getter, setter);
            model->KeepObject(new CoreUtilities::TDestroyAdapter<CColorOwner>(owner));
            model->AddDisconnect(owner, 0);
        }
        using Wrapper = DataModel::TCaptureValueSubStructWrapper<CColorOwner, DataModel::Objects::IConstParamInfo,
                                                                 DataModel::Objects::CParamInfo, Core::CColor, float,
                                                                 float>;
        // The wrapper takes the accessors of the whole colour as well as those of the channel,
        // since the owner can only set a complete colour. The three params share the caller's
        // `changed` event. CColorOwner does not raise it, so announcing a change is up to whoever
        // owns the event.
        auto* wrapper = new Wrapper(owner, &CColorOwner::Get, &CColorOwner::Set, component.get, component.set, changed);
        DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
        info.SetType(2);
        info.SetName(component.suffix);
        info.SetMin(0);
        info.SetMax(1);
        // The channel's value at load time serves as the default.
        info.SetDefault(component.get(owner->Get()));
        info.SetValueToText(new DataModel::Objects::CParamValueToText("%.2f", false, "{value}"), 1);
        // Its derived strings carry the channel's own name: the element's other colours have
        // channels of the same letters.
        const bool described =
            factory.ReadParamInfoAttributes(info, attributes, component.suffix, nullptr, "%.2f", id.c_str());
        result = model->AddParam(id.c_str(), wrapper, filter, 1) && described && result;
    }
    return result;
}

ISkinModel* ElementExposureModel(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                                 const char* suffix, std::string& name, bool& skip)
{
    // Starts as true so that both early returns mean "nothing to do". It is cleared once the name
    // is known to be wanted, and a null model after that reads as a failure.
    skip = true;
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    if (!exposure)
        return nullptr;
    // `name` is filled in even when the filter then refuses it, but stays untouched when the
    // element has no exposure.
    name = exposure.Name(suffix);
    if (!exposure.Wants(name))
        return nullptr;
    skip = false;
    return exposure.SkinModel();
}

bool ExposePushedState(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CPushableWidgetState& state,
                       const Containers::IConstNamedAttributes& attributes)
{
    std::string name;
    bool skip = false;
    ISkinModel* model = ElementExposureModel(handler, attributes, ".pushed", name, skip);
    // `skip` doubles as the result: true for an unwanted object, false for a missing model.
    if (model == nullptr)
        return skip;
    using State = DataModel::GUIWidgets::CPushableWidgetState;
    using Wrapper = DataModel::TCaptureValueWrapper<State, DataModel::Objects::IConstParamInfo,
                                                    DataModel::Objects::CParamInfo, bool, bool,
                                                    DataModel::DefaultGetValueConverter<bool, double, bool>>;
    // The param points straight at `state`, with no owner in between and no disconnect registered
    // here, so `state` has to live as long as the param is used.
    auto* wrapper = new Wrapper(&state, &State::IsPushed, &State::SetPushed, &state.GetPushedChangedEvent());
    DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
    // The descriptor is fixed in code; unlike for fonts and colours, the element's attributes only
    // supply the id.
    info.SetName("Pushed");
    info.SetMin(0);
    info.SetMax(1);
    info.SetDefault(state.IsPushed() ? 1 : 0);
    // The words follow the values in order: 0 is "up" and 1 is "down".
    info.SetValueToText(new DataModel::Objects::CEnumToText("up;down", 0, false), 1);
    info.SetType(0);
    // The skin may push the widget: the wrapper is published writable.
    return model->AddParam(name.c_str(), wrapper, handler.GetModelFactory().GetObjectFilter(), 1);
}

} // namespace Velmo::AppEngine::SkinUI
