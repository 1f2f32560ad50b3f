/*
 * Lets tests run a skin text through the elements handler and gives them a clipboard of their own.
 * Load parses the same text twice: the pre-parse handlers run first and record the names the skin
 * refers to, then the element handlers build it, with PROBE routed to the test's function. Find
 * and Messages then read the outcome from the skin model and the log.
 */
#pragma once

// A skin loaded through the UI elements handler with one extra start handler, "PROBE", that
// hands each of its elements to a test function while the main pass runs: the way a widget's
// start handler would apply the shared UI attribute steps.

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Support/ManualTimerProvider.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::Tests
{

// Member order matters: parser, ui and handler take the addresses of earlier members at
// construction and are destroyed before them.
struct SProbeSkin
{
    using Probe = std::function<bool(AppEngine::CSkinUIElementsHandler&, const Containers::IConstNamedAttributes&)>;

    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    // The model's timers run when a test advances this clock.
    CManualTimerProvider timers;
    AppEngine::CGUISkinData ui{&timers, nullptr, nullptr, nullptr, &log};
    AppEngine::CSkinUIElementsHandler handler{&log, &parser, &ui, nullptr, nullptr};
    Probe probe;
    std::string baseDirectory; // the skin's folder, when it has one

    bool Start(const Containers::IConstNamedAttributes& attributes)
    {
        // With no function set, PROBE elements are accepted and ignored.
        return !probe || probe(handler, attributes);
    }
    // The handler's work is completed at the closing SKIN tag, and its result is handed back to
    // the parser.
    bool End() { return handler.FinishParsing(); }

    // Pre-parse and main pass of `text` (root "SKIN").
    bool Load(const char* text, Probe onProbe)
    {
        probe = std::move(onProbe);
        parser.ResetHandlers();
        parser.SetRootElementName("SKIN");
        handler.RegisterPreParseHandlers();
        parser.SetBaseDirectory(baseDirectory.c_str());
        if (!parser.ParseString(text))
            return false;
        // Drops the pre-parse handlers. PROBE is registered for the second pass alone, so the
        // function sees each element once.
        parser.ResetHandlers();
        handler.RegisterUIElementHandlers();
        parser.RegisterStartElementHandler("PROBE", this, &SProbeSkin::Start);
        parser.RegisterEndElementHandler("SKIN", this, &SProbeSkin::End);
        parser.SetBaseDirectory(baseDirectory.c_str());
        return parser.ParseString(text);
    }

    // Returns null when the id is unknown. The cast is unchecked, so interfaceId must name the
    // same interface as I.
    template <class I>
    I* Find(const char* id, const char* interfaceId)
    {
        Runtime::IDynamicObject* object = ui.GetSkinModel().GetObjects().Find(id);
        return object != nullptr ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
    }

    std::string Messages(int type) const
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == type)
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
};

// An in-memory clipboard keeping its formats in the order they were stored.
class CMemoryClipboard : public System::IClipboard
{
public:
    // Holds its own copy, so a buffer stays valid after the clipboard is cleared or changed.
    class CBytes : public Core::IConstBuffer
    {
    public:
        explicit CBytes(std::string bytes) : bytes(std::move(bytes)) {}
        const void* GetData() const override { return bytes.data(); }
        int64_t GetSize() const override { return int64_t(bytes.size()); }
        std::string bytes;
    };
    struct SNameAdapt
    {
        static const char* Get(const std::pair<std::string, std::string>& entry) { return entry.first.c_str(); }
    };

    bool Clear() override
    {
        data.clear();
        return true;
    }
    // Storing a known type replaces its bytes in place: types a, b, a leave the order a, b with
    // the newer bytes for a.
    bool SetData(const void* bytes, int length, const char* type) override
    {
        for (auto& entry : data)
            if (entry.first == type)
                return entry.second.assign(static_cast<const char*>(bytes), size_t(length)), true;
        data.emplace_back(type, std::string(static_cast<const char*>(bytes), size_t(length)));
        return true;
    }
    bool IsFormatAvailable(const char* type) override { return Get(type) != nullptr; }
    int GetSequenceNumber() override { return 0; }
    Core::IConstBuffer* GetData(const char* type) override
    {
        const std::string* bytes = Get(type);
        // The clipboard keeps no pointer to the new buffer, so releasing it falls to the caller.
        return bytes != nullptr ? new CBytes(*bytes) : nullptr;
    }
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override
    {
        return new Containers::TStdConstValueIterator<decltype(data), SNameAdapt, const char*>(data);
    }
    // The pointer leads into data, so it must not be kept across Clear or a SetData that adds a
    // type.
    const std::string* Get(const char* type) const
    {
        for (const auto& entry : data)
            if (entry.first == type)
                return &entry.second;
        return nullptr;
    }

    std::vector<std::pair<std::string, std::string>> data;
};

} // namespace Velmo::Tests
