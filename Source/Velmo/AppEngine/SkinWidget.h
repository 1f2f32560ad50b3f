#pragma once

#include <string>

namespace Velmo::Core
{
class ICommand;
class IEventProvider;
} // namespace Velmo::Core
namespace Velmo::Graphics
{
class I2DGraphics;
}
namespace Velmo::GUI
{
class IWidget;
class ILightWidget;
} // namespace Velmo::GUI
namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::AppEngine
{

class ISkinUI;

// What the skin's root element says about the skin, kept by every skin-hosting widget.
struct SkinInfo
{
    std::string author;
    std::string name;
    std::string comment;
    std::string language_version;
    std::string engine_version;
    bool show_warnings = true;
    bool show_info = false;
    bool show_messages = true;
    std::string log_file_path;
};

// A widget that hosts a skin: the whole editor's skin widget or a sub-skin inside another
// skin. The root element's handler configures it through the setters. GUI thread.
class ISkinWidget
{
public:
    // The native widget of the host; null for a sub-skin.
    virtual GUI::IWidget* GetWidget() = 0;
    // The light widget into which the skin's widget tree is built.
    virtual GUI::ILightWidget* GetLightWidget() = 0;
    virtual void SetAuthor(const char* text) = 0;
    virtual void SetComment(const char* text) = 0;
    virtual void SetName(const char* text) = 0;
    virtual void SetLanguageVersion(const char* text) = 0;
    virtual void SetEngineVersion(const char* text) = 0;
    virtual void SetShowInfo(bool show) = 0;
    virtual void SetShowWarnings(bool show) = 0;
    virtual void SetShowMessages(bool show) = 0;
    virtual void SetLogFilePath(const char* path) = 0;
    virtual const ISkinUI* GetSkinUI() const = 0;
    virtual ISkinUI* GetSkinUI() = 0;
    // 1 "normal", 2 "high", 0 otherwise.
    virtual void SetRefreshPriority(int priority) = 0;
    virtual bool IsLoaded() const = 0;
    virtual Core::IEventProvider& GetLoadedChangedEvent() = 0;
    // Takes ownership of the graphics drawn behind the skin.
    virtual void SetBackground(Graphics::I2DGraphics* graphics) = 0;
    // The opacity (0..1) of the top-level window that contains the skin.
    virtual void SetSkinOpacity(double opacity) = 0;
    virtual double GetSkinOpacity() const = 0;
    // Ownership as the framework's ints: 1 hands the command over.
    virtual void SetRightClickCommand(Core::ICommand* command, int ownership) = 0;
    virtual void SetRightClickAction(Core::ICommand* action) = 0;
    virtual Core::ICommand* GetRightClickCommand() const = 0;
    virtual const SkinInfo& GetSkinInfo() const = 0;
    virtual ~ISkinWidget() = default;
};

// The root element's setters over the skin information, shared by the skin-hosting widgets.
class CSkinInfoKeeper : public virtual ISkinWidget
{
public:
    void SetAuthor(const char* text) override { info.author = Text(text); }
    void SetComment(const char* text) override { info.comment = Text(text); }
    void SetName(const char* text) override { info.name = Text(text); }
    void SetLanguageVersion(const char* text) override { info.language_version = Text(text); }
    void SetEngineVersion(const char* text) override { info.engine_version = Text(text); }
    void SetShowInfo(bool show) override { info.show_info = show; }
    void SetShowWarnings(bool show) override { info.show_warnings = show; }
    void SetShowMessages(bool show) override { info.show_messages = show; }
    void SetLogFilePath(const char* path) override { info.log_file_path = Text(path); }
    const SkinInfo& GetSkinInfo() const override { return info; }

protected:
    // The report settings as a skin finds them before its root element speaks: each skin
    // chooses its own, never inheriting what a skin loaded before chose.
    void ResetReportSettings()
    {
        const SkinInfo defaults;
        info.show_warnings = defaults.show_warnings;
        info.show_info = defaults.show_info;
        info.show_messages = defaults.show_messages;
        info.log_file_path = defaults.log_file_path;
    }

    SkinInfo info;

private:
    static const char* Text(const char* text) { return text != nullptr ? text : ""; }
};

// The interface under which the "velmoUI.widget" object of a skin's model offers the widget
// that hosts the skin (an ISkinWidget): the root element configures it.
inline constexpr char SkinWidgetInterfaceId[] = "{5B0E7C42-9D31-4A6F-B8E2-71C4D09A3F56}";

// The engine version the root element hands to SetEngineVersion.
inline constexpr const char* SkinEngineVersion = "2.7.4";

} // namespace Velmo::AppEngine
