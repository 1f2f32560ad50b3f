// Model-wide settings of the MODEL element, SCRIPT and SCRIPT_OBJECT_CLASS, and the script
// phases of the build. Scripts go to the model's script engine; a model without one reports
// each script tag and builds the rest.

#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/AppObjectsDictionary.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/RefreshTime.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using namespace ModelAttributes;

} // namespace

// Hands out refresh periods, then adds the derived params. Only the derived params decide the
// result; an object without a refresh interface is passed over. With refresh_time_ms at 100 and
// level_refresh_time at 50, the object "level" gets 50 and the others that support it get 100.
bool CSkinModelFactory::ApplyModelSettings(const Attributes& attributes)
{
    if (skinModel == nullptr)
        return true;
    // Refresh periods: "<id>_refresh_time" for one object, else "refresh_time_ms" for all.
    static constexpr SAttributeRule kOwnRefreshTime{"_refresh_time", ERead::kWholeNumber, -1};
    // -1 stands for "not given", here and for the per-object value, so an object with neither
    // attribute keeps the period it already has.
    const int common = ReadAttribute(attributes, Rules::kRefreshTimeMs).integer;
    if (objects != nullptr)
        for (const std::string& name : NamesOf(*objects))
        {
            Runtime::IDynamicObject* object = objects->Find(name.c_str());
            auto* refresh = object != nullptr ? static_cast<Core::IRefreshTime*>(
                                                    object->GetInterface(DataModel::InterfaceIds::RefreshTime))
                                              : nullptr;
            if (refresh == nullptr)
                continue;
            const int own = ReadAttribute(attributes, kOwnRefreshTime, name).integer;
            if (own != -1)
                refresh->SetRefreshTime(own);
            else if (common != -1)
                refresh->SetRefreshTime(common);
        }
    // Once per model: a later document over the same model keeps the objects of the first.
    bool result = DerivedParams::AddAliveParam(*this);
    // The call stands before `&& result`, so the capture objects are added even when the alive
    // param failed.
    if (guiCapture != nullptr)
        result = DerivedParams::AddGuiCaptureObjects(*this, *guiCapture) && result;
    return result;
}

// Accepts a script as inline text or as a file; inline text wins when both are present. The checks
// run from cheap to costly: attributes first, then the collection rule, then the engine, and only
// then the file. Each false return ends the element without a script being added.
bool CSkinModelFactory::StartScript(const Attributes& attributes)
{
    const char* src = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kSrc);
    const char* inlineText = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kScript);
    if (src == nullptr && inlineText == nullptr)
    {
        LogError("SCRIPT: missing mandatory src attribute.");
        return false;
    }
    // Checked before an engine is made for the item, which would never run the script.
    if (targetModel != nullptr)
    {
        LogError("cannot use SCRIPT tag inside of a collection - tag is ignored.");
        return false;
    }
    IAppScriptEngine* engine = GetOrCreateScriptEngine();
    if (engine == nullptr)
    {
        LogWarning("SCRIPT: current engine does not supports scripts.");
        return false;
    }
    // After a pre-parse, PreScript has already put these ids into the script filter, so they are
    // added here only when that pass did not run.
    if (!preParsed)
        AddIdList(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kRequires), scriptFilter);
    if (inlineText != nullptr)
    {
        const std::string file = skinParser != nullptr ? skinParser->GetCurrentFile() : "";
        // The counter is kept per file, which gives each inline script of a document its own name:
        // the first in "a.xml" is "a.xml#1", the second "a.xml#2". BuildModel clears the counters
        // at its end.
        const std::string name = file + "#" + std::to_string(++scriptSourceCounter[file]);
        const int line = skinParser != nullptr ? skinParser->GetCurrentLine() - 1 : 0;
        return engine->AddScriptSource(name.c_str(), inlineText, messageLog, line);
    }
    // An empty src is accepted as "no script". The engine has been made and the required ids
    // recorded by then.
    if (src[0] == '\0')
        return true;
    // The path is made absolute and normalized before the folder check, because the check must
    // judge the same path that is read afterwards.
    Core::CCharString path(src);
    if (skinParser != nullptr)
        System::MakeAbsolutePath(path, skinParser->GetBaseDirectory());
    System::NormalizePath(path);
    // Scripts come from the skin's own folder or the product's data folder only, read as
    // capped regular files.
    if (skinParser != nullptr && !skinParser->IsAllowedScriptFile(path.GetCString()))
    {
        LogError(std::string("SCRIPT: '") + path.GetCString() +
                 "' is outside the skin's folder and the product's data folder");
        return false;
    }
    // An unreadable file fails the element (its message is the reader's).
    std::optional<std::string> text;
    if (!ReadTextFile(path.GetCString(), text, messageLog))
        return false;
    // The text is unset when the file was empty, hence the fallback to "". The temporary string
    // lives until AddScriptSource returns, so the pointer is valid for the whole call.
    if (!ReadAttribute(attributes, Rules::kPreprocess).flag)
        return engine->AddScriptSource(path.GetCString(), text.value_or("").c_str(), messageLog, 0);
    std::string expanded = text.value_or("");
    if (skinParser != nullptr)
    {
        // Variables expand as in the script's own folder.
        const std::string base = skinParser->GetBaseDirectory();
        char* folder = System::GetFolderPath(path.GetCString());
        // The base directory is switched just for the expansion and put back right after it. A
        // return between the two calls would leave the parser resolving later paths against the
        // script's folder.
        skinParser->SetBaseDirectory(folder != nullptr ? folder : "");
        delete[] folder;
        char* out = nullptr;
        skinParser->ExpandText(expanded.c_str(), &out);
        skinParser->SetBaseDirectory(base.c_str());
        // When the expansion delivers no buffer, the unexpanded text is used. The buffer comes
        // from new[] and is freed here.
        if (out != nullptr)
            expanded = out;
        delete[] out;
    }
    const std::string key = path.GetCString();
    // Expanded text can differ each time the same file is used, so it gets a numbered name,
    // whereas the unexpanded file above goes by its plain path.
    const std::string name = key + "#" + std::to_string(++scriptSourceCounter[key]);
    return engine->AddScriptSource(name.c_str(), expanded.c_str(), messageLog, 0);
}

// Makes the engine if the model has none yet, so this element works ahead of the first SCRIPT.
// Unlike SCRIPT it is accepted inside a collection item. Either text may be null when its
// attribute is missing.
bool CSkinModelFactory::StartScriptObjectClass(const Attributes& attributes)
{
    IAppScriptEngine* engine = GetOrCreateScriptEngine();
    if (engine == nullptr)
    {
        LogWarning("SCRIPT_OBJECT_CLASS: current engine does not supports scripts.");
        return false;
    }
    return engine->SetObjectClass(ReadText(attributes, Rules::kObjectId), ReadText(attributes, Rules::kClassName));
}

// Gives the engine a first look at the objects scripts may use. It does nothing, successfully, for
// a collection item or for a model that has no engine; it never makes one. BuildModel calls it
// after the pre-link commands and the collections' own pre-compile.
bool CSkinModelFactory::PreCompileScriptModel()
{
    ISkinModel* model = targetModel != nullptr ? targetModel : skinModel;
    IAppScriptEngine* engine = model != nullptr ? model->FindScriptEngine() : nullptr;
    if (engine == nullptr || targetModel != nullptr)
        return true;
    LogInfo("Pre-Compiling Script Model...");
    // A temporary dictionary that lasts for this one call. It takes the objects that pass the
    // script filter, or all of them when there is no filter, then the ones already exposed. A name
    // can occur in both loops; the answer of Add is ignored, so that does not fail the build.
    CAppObjectsDictionary visible(nullptr);
    IAppObjectsDictionary& all = model->GetObjects();
    for (const std::string& name : NamesOf(all))
        if (scriptFilter == nullptr || scriptFilter->IsExposed(name.c_str()))
            visible.Add(name.c_str(), all.Find(name.c_str()), 0);
    const IConstAppObjectsDictionary& exposed = model->GetExposedObjects();
    for (const std::string& name : NamesOf(exposed))
        visible.Add(name.c_str(), exposed.Find(name.c_str()), 0);
    return engine->PreCompile(visible, messageLog);
}

// Builds the script model from the exposed objects and then compiles, so BuildModel must have
// filled the exposed objects before calling it. Without an engine there is nothing to do and it
// succeeds.
bool CSkinModelFactory::CompileScriptModel()
{
    ISkinModel* model = targetModel != nullptr ? targetModel : skinModel;
    IAppScriptEngine* engine = model != nullptr ? model->FindScriptEngine() : nullptr;
    if (engine == nullptr)
        return true;
    bool result = true;
    // A collection item skips this step and only compiles.
    if (targetModel == nullptr)
    {
        LogInfo("Building Script Model...");
        result = engine->BuildScriptModel(model->GetExposedObjects(), 0);
    }
    LogInfo("Compiling Scripts...");
    // CompileScripts is called first in the expression, so the scripts are compiled and their
    // messages logged even after the script model failed to build.
    return engine->CompileScripts(messageLog) && result;
}

} // namespace Velmo::AppEngine
