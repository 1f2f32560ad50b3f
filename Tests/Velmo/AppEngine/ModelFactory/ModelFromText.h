#pragma once

// A model built by the model factory from the body of a MODEL element, with its own log:
// the fixture of the model tag tests.

#include <string>

#include "Support/TemporaryFolder.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{

struct SModelFromText
{
    CoreUtilities::CMemMessageLog log;
    AppEngine::CSkinParser parser{&log};
    AppEngine::CSkinModel model{nullptr, nullptr};
    AppEngine::CSkinModelFactory factory{&log, &parser, &model, nullptr};
    CTemporaryFolder folder;
    bool ok = false;

    // `wanted`: a name asked for before the parse.
    explicit SModelFromText(const std::string& body, bool preParse = false, const char* wanted = nullptr)
        : SModelFromText()
    {
        Parse(body, preParse, wanted);
    }
    template <class I>
    I* Find(const char* id, const char* interfaceId)
    {
        Runtime::IDynamicObject* object = model.GetObjects().Find(id);
        return object ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
    }
    DataModel::ICaptureParam* Param(const char* id)
    {
        return Find<DataModel::ICaptureParam>(id, DataModel::InterfaceIds::CaptureParam);
    }
    DataModel::IConstCaptureParam* ConstParam(const char* id)
    {
        return Find<DataModel::IConstCaptureParam>(id, DataModel::InterfaceIds::ConstCaptureParam);
    }
    DataModel::ICaptureString* String(const char* id)
    {
        return Find<DataModel::ICaptureString>(id, DataModel::InterfaceIds::CaptureString);
    }
    // The log's texts of `type` joined by " | ", leaving out `skipped` where given.
    std::string Messages(int type, const char* skipped = nullptr) const
    {
        std::string text;
        for (const auto& entry : log.GetEntries())
            if (entry.type == type && (skipped == nullptr || std::string(entry.text.GetCString()) != skipped))
                text += std::string(text.empty() ? "" : " | ") + entry.text.GetCString();
        return text;
    }
    std::string Errors() const { return Messages(0); }

protected:
    // For a fixture that prepares the model before it parses.
    SModelFromText() { model.SetMessageLog(&log); }
    void Parse(const std::string& body, bool preParse, const char* wanted = nullptr)
    {
        folder.WriteFile("m.model", "<MODEL>" + body + "</MODEL>");
        if (wanted != nullptr)
            model.GetRequiredNames().Expose(wanted);
        ok = factory.ParseModel((folder / "m.model").c_str(), preParse);
    }
};

} // namespace Velmo::Tests
