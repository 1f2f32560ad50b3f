#pragma once

#include <cstdint>

#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}

namespace Velmo::AppEngine
{

class CModelState;

// What hosts a skin: it supplies the skin UI of one load.
class ISkinUIProvider
{
public:
    virtual ISkinUI* GetSkinUI(Core::IMessageLog* log, CSkinParser* parser) = 0;
    virtual ~ISkinUIProvider() = default;
};

// The front of one skin load: it embeds the UI elements handler, runs the pre-parse and the
// main pass over a skin document and handles the root element "SKIN". Loading thread only.
class CSkinUIFactory
{
public:
    // The largest SKIN: its side and its pixels (as the largest picture; 256 MiB of pixels).
    static constexpr int MaxSkinSide = 16384;
    static constexpr int64_t MaxSkinPixels = int64_t(1) << 26;

    CSkinUIFactory(Core::IMessageLog* log, CSkinParser* parser, ISkinUIProvider* provider,
                   Graphics::IGraphicResourcesManager* resources, ISkinUI* parentSkinUI);
    CSkinUIFactory(const CSkinUIFactory&) = delete;
    CSkinUIFactory& operator=(const CSkinUIFactory&) = delete;
    ~CSkinUIFactory() = default;

    bool PreParseSkinFile(const char* path);
    bool PreParseSkinString(const char* text);
    // The main pass; it pre-parses first unless that has been done. modelState, when given,
    // is restored into the model at the end of the build.
    bool ParseSkinFile(const char* path, CModelState* modelState);
    bool ParseSkinString(const char* text, CModelState* modelState);

    CSkinUIElementsHandler& GetHandler() { return handler; }
    bool IsPreParsed() const { return preParsed; }

    bool PreParseSkinStart(const Containers::IConstNamedAttributes& attributes);
    bool StartSkin(const Containers::IConstNamedAttributes& attributes);
    bool EndSkin();

private:
    enum class EPass
    {
        PreParse,
        Main
    };
    bool RunPass(EPass pass, const char* source, bool fromFile);
    void ForgetUnfinishedRootCell();
    void Log(int type, const char* text) const;

    Core::IMessageLog* messageLog;
    CSkinParser* parser;
    bool preParsed = false;
    ISkinUIProvider* skinUIProvider;
    bool extraCellLevel = false;
    bool extraWidgetLevel = false;
    // The root cell the "SKIN" start made for the skin widget's light root (null: none).
    Layout::ILayoutCell* ownRootCell = nullptr;
    CSkinUIElementsHandler handler;
};

} // namespace Velmo::AppEngine
