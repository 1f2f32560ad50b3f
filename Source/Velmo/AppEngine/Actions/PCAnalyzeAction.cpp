/*
 * Turns a set of XML files into the rows of a principal-component model and publishes the results.
 * Execute takes the paths from a collection or from a folder walk; both routes end in
 * ReadItemFile, which adds one data row and one entry in the parallel name and path lists for each
 * file it accepts. The analysis then runs over the rows, and the model, the accuracy, the map
 * coordinates and the accepted paths are handed to whichever targets Connect found. Rows and names
 * share one index, so they must be added together.
 */
#include "Velmo/AppEngine/Actions/PCAnalyzeAction.h"

#include <cstdio>
#include <locale>
#include <memory>
#include <sstream>

#include <sys/stat.h>
#include <tinyxml2.h>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/System/RootPathsList.h"
#include "Velmo/CoreUtilities/Wildcard.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/CollectionItem.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/System/DirectoryWalker.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine::ModelActions
{

namespace
{

// Null when the item, its named object or the wanted interface is missing, so a collection with
// incomplete items can still be walked.
template <class I>
I* ChildOf(DataModel::ICollection& collection, int index, const char* name)
{
    DataModel::ICollectionItem* item = collection.GetItem(index);
    Runtime::IDynamicObject* object = item != nullptr ? item->GetObject(name) : nullptr;
    return object != nullptr ? static_cast<I*>(object->GetInterface(Runtime::TInterfaceId<I>::Get())) : nullptr;
}

// A number read the way a C-locale stream extraction reads one: 0 when none starts the text.
double ReadNumber(const char* text)
{
    std::istringstream stream(text);
    // The classic locale keeps the point as decimal separator, so "0.5" reads as 0.5 even where
    // the global locale uses a comma.
    stream.imbue(std::locale::classic());
    double value = 0;
    stream >> value;
    return value;
}

// An empty list accepts every path; otherwise one matching pattern of the semicolon-separated list
// is enough.
bool MatchesAny(const std::string& path, const std::string& wildcards)
{
    if (wildcards.empty())
        return true;
    for (const std::string& pattern : SplitAll(wildcards, ';'))
        if (CoreUtilities::WildcardMatch(path.c_str(), pattern.c_str(), false, '\0'))
            return true;
    return false;
}

} // namespace

// Only the property decides the result. The other targets are optional, and Execute tests each of
// them for null before using it.
bool CPCAnalyzeAction::Connect(IAppModelConnect& model)
{
    Core::IMessageLog* log = GetMessageLog();
    property = GetObjectById<DataModel::ICaptureCustomProperty>(model, config.propertyId.c_str(), log, "property");
    if (!config.resultsStringId.empty())
        resultsString = GetObjectById<DataModel::ICaptureString>(model, config.resultsStringId.c_str(), log, "string");
    if (!config.wildcardsStringId.empty())
        wildcardsString =
            GetObjectById<DataModel::IConstCaptureString>(model, config.wildcardsStringId.c_str(), log, "string");
    if (!config.accuracyParamId.empty())
        accuracy = GetObjectById<DataModel::ICaptureParam>(model, config.accuracyParamId.c_str(), log, "param");
    if (!config.currentFilePathStringId.empty())
        currentFilePath =
            GetObjectById<DataModel::ICaptureString>(model, config.currentFilePathStringId.c_str(), log, "string");
    params = GetObjectsByIds<DataModel::IConstCaptureParam>(model, config.paramIds, log, "parameter");
    if (!config.ioFilesCollectionId.empty())
    {
        ioFiles = GetObjectById<DataModel::ICollection>(model, config.ioFilesCollectionId.c_str(), log, "collection");
        // The path asked for here names the same child that Execute later looks up in each item of
        // the collection.
        if (ioFiles == nullptr)
            model.GetObject((config.ioFilesCollectionId + "[].path").c_str());
    }
    if (!config.resultsCollectionId.empty())
    {
        resultsCollection =
            GetObjectById<DataModel::ICollection>(model, config.resultsCollectionId.c_str(), log, "collection");
        if (resultsCollection == nullptr)
            for (const char* child : {"[].name", "[].x", "[].y"})
                model.GetObject((config.resultsCollectionId + child).c_str());
    }
    return property != nullptr;
}

// With the property gone, Execute returns at once, so no run can reach the other dropped pointers.
void CPCAnalyzeAction::Disconnect()
{
    wildcardsString = nullptr;
    ioFiles = nullptr;
    property = nullptr;
    resultsString = nullptr;
    currentFilePath = nullptr;
    accuracy = nullptr;
    resultsCollection = nullptr;
}

void CPCAnalyzeAction::Execute()
{
    if (property == nullptr)
        return;
    CPCAData& data = model.GetData();
    data.Clear();
    // The count comes from the params and not from the files, so ReadItemFile can refuse a file
    // that yields another number of values. Clear comes first because an unchanged count would
    // leave the items of the previous run in place.
    data.SetVariablesCount(static_cast<int>(params.size()));
    names.clear();
    paths.clear();
    fullPaths.clear();
    // A connected string replaces the configured wildcards on each run. Both are normalised, as
    // are the paths they are matched against.
    wildcards = wildcardsString != nullptr ? NormalizedPath(TextOf(wildcardsString)) : config.wildcards;
    // The collection takes precedence: when it is connected the roots are not walked and serve
    // only to resolve its paths.
    if (ioFiles != nullptr)
    {
        for (int i = 0; i < ioFiles->GetCount(); ++i)
            if (auto* path = ChildOf<DataModel::IConstCaptureString>(*ioFiles, i, "path"))
                ReadItemFile(nullptr, NormalizedPath(path->GetValue() ? path->GetValue() : ""));
    }
    else
    {
        for (const std::string& root : config.roots)
            ScanFolder(root, "", 0);
    }
    data.Compute();
    // Follows Compute so that the published value carries the finished analysis. No map is built
    // in this method; Clone and DeSerialize are where the value class builds one.
    property->SetValue(model);
    // The share held by the two largest components tells how much of the variance a flat map can
    // show. It lies in 0..1 and is taken as a position in the param's range: a share of 0.8 on a
    // param running linearly from 0 to 100 gives 80.
    if (accuracy != nullptr)
        DataModel::SetInCapture(accuracy, DataModel::Objects::ValueOfPosition(accuracy->GetInfo(), data.GetAccuracy(2)));

    CPCAMatrix projected;
    if (resultsString != nullptr)
    {
        data.ProjectItems(projected);
        std::string text;
        // The map needs two axes, so with fewer than two columns the text is published empty.
        if (projected.columns > 1)
        {
            // Held while the numbers are printed, so that they get a decimal point whatever locale
            // the program runs in.
            CoreUtilities::CScopedCLocale cLocale;
            // The longest finite double needs 309 digits before the point; with sign, point, 20
            // decimals, separator, line end and terminator that stays below 400.
            char number[400];
            for (int i = 0; i < projected.rows; ++i)
            {
                text += i < static_cast<int>(names.size()) ? names[i] : "";
                // Eigenvalues ascend, so the last column is x and the one before it y. Each item
                // makes one line of the form name;x;y.
                std::snprintf(number, sizeof number, ";%.20f", projected.At(i, projected.columns - 1));
                text += number;
                std::snprintf(number, sizeof number, ";%.20f\n", projected.At(i, projected.columns - 2));
                text += number;
            }
        }
        DataModel::SetInCapture(resultsString, text.c_str());
    }
    if (resultsCollection != nullptr)
    {
        data.ProjectItems(projected);
        if (projected.columns <= 1)
            resultsCollection->SetCount(0);
        else
        {
            resultsCollection->SetCount(projected.rows);
            // The second bound covers a collection that did not take the requested count.
            for (int i = 0; i < projected.rows && i < resultsCollection->GetCount(); ++i)
            {
                DataModel::SetInCapture(ChildOf<DataModel::ICaptureString>(*resultsCollection, i, "name"),
                            i < static_cast<int>(names.size()) ? names[i].c_str() : "");
                DataModel::SetInCapture(ChildOf<DataModel::ICaptureParam>(*resultsCollection, i, "x"),
                            projected.At(i, projected.columns - 1));
                DataModel::SetInCapture(ChildOf<DataModel::ICaptureParam>(*resultsCollection, i, "y"),
                            projected.At(i, projected.columns - 2));
            }
        }
    }
    // The string steps through all accepted files within one capture and ends on the last one;
    // with no accepted file it keeps its value.
    if (currentFilePath != nullptr)
    {
        currentFilePath->BeginCapture();
        for (const std::string& path : fullPaths)
            currentFilePath->SetValue(path.c_str());
        currentFilePath->EndCapture();
    }
    // Each entry yields at most one accepted path, so equal counts mean that none was dropped and
    // the entries can stay. If 5 were listed and 3 accepted, the collection shrinks to 3 and is
    // rewritten with the accepted paths in their order.
    if (ioFiles != nullptr && ioFiles->GetCount() != static_cast<int>(paths.size()))
    {
        ioFiles->SetCount(static_cast<int>(paths.size()));
        for (int i = 0; i < static_cast<int>(paths.size()) && i < ioFiles->GetCount(); ++i)
            DataModel::SetInCapture(ChildOf<DataModel::ICaptureString>(*ioFiles, i, "path"), paths[i].c_str());
    }
    names.clear();
    paths.clear();
    fullPaths.clear();
}

// Adds a row for one file or leaves everything unchanged. With a folder, the path is relative to
// it; with null, the path is resolved against the configured roots. Wildcards are matched against
// the path as passed, before the folder is joined to it.
void CPCAnalyzeAction::ReadItemFile(const char* folder, const std::string& path)
{
    if (!MatchesAny(path, wildcards))
        return;
    if (config.paramPaths.empty())
        return;
    std::string fullPath;
    if (folder != nullptr)
    {
        fullPath = folder;
        if (fullPath.empty() || fullPath.back() != '/')
            fullPath += '/';
        fullPath += path;
    }
    else
    {
        CoreUtilities::CRootPathsList roots;
        for (const std::string& root : config.roots)
            roots.AddPaths(root.c_str(), ';');
        Core::CCharString resolved(path.c_str());
        roots.ResolvePath(resolved, true, -1);
        fullPath = resolved.GetCString() != nullptr ? resolved.GetCString() : "";
    }
    tinyxml2::XMLDocument document;
    if (document.LoadFile(fullPath.c_str()) != tinyxml2::XML_SUCCESS || document.RootElement() == nullptr)
        return;

    const std::vector<std::string> parts = SplitAll(config.paramPaths, ';');
    std::vector<double> values;
    values.reserve(params.size());
    // k counts from 1 so that it is also the length of values once the part is stored. An empty
    // part stores nothing itself, and the next resize fills its slot too: parts a, empty, c give
    // the values a, c, c. An empty last part leaves values short, and the file is refused below.
    for (std::size_t k = 1; k <= parts.size(); ++k)
    {
        const std::string& part = parts[k - 1];
        if (part.empty())
            continue;
        const DataModel::IConstCaptureParam* param = k - 1 < params.size() ? params[k - 1] : nullptr;
        const std::vector<std::string> steps = SplitAll(part, '/');
        const tinyxml2::XMLElement* element = document.RootElement();
        // The path starts below the root element and its last step is an attribute. For
        // "head/eye/size" the walk goes to the child head, then to its child eye, and reads size
        // there; a single step reads an attribute of the root itself.
        for (std::size_t s = 0; element != nullptr && s + 1 < steps.size(); ++s)
            element = element->FirstChildElement(steps[s].c_str());
        const char* attribute = element != nullptr ? element->Attribute(steps.back().c_str()) : nullptr;
        // A missing element or attribute does not reject the file; the param's default stands in,
        // or 0 without a param.
        double number = attribute != nullptr ? ReadNumber(attribute)
                                              : (param != nullptr ? param->GetInfo().GetDefault() : 0.0);
        // Positions put variables of different units on a common scale before their variances are
        // compared.
        if (param != nullptr)
            number = DataModel::Objects::PositionOfValue(param->GetInfo(), number);
        values.resize(k, number);
    }
    // AddItem reads as many doubles as there are variables, so a shorter array must not get
    // through. This also refuses files when there are more parts than params.
    if (parts.size() != values.size() || static_cast<int>(values.size()) != model.GetData().GetVariablesCount())
        return;
    model.GetData().AddItem(values.data());
    // The returned array is owned here and released with delete[]. A null name still adds an
    // entry, which keeps names in step with the rows.
    std::unique_ptr<char[]> name(System::GetFileNameWithoutExtension(path.c_str()));
    names.emplace_back(name ? name.get() : "");
    if (currentFilePath != nullptr)
        fullPaths.push_back(fullPath);
    paths.push_back(path);
}

// The folder stays the root throughout the recursion while relative grows, so wildcards see the
// path below the root. For root "/data" and relative "a", the entry "b.xml" is listed in "/data/a"
// and passed on as "a/b.xml".
void CPCAnalyzeAction::ScanFolder(const std::string& folder, const std::string& relative, int depth)
{
    if (depth >= MaxFolderDepth)
        return;
    const std::string listed = relative.empty() ? folder : folder + "/" + relative;
    System::CDirectoryWalker walker(listed.c_str());
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
    {
        const std::string name = walker.GetValue();
        // Entering these two would walk the same folders again until the depth limit.
        if (name == "." || name == "..")
            continue;
        const std::string entryPath = relative.empty() ? name : relative + "/" + name;
        struct stat info;
        // lstat describes a link itself, so a link to a folder is not taken for a folder and
        // cannot lead the walk in a circle.
        if (lstat((listed + "/" + name).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
        {
            ScanFolder(folder, entryPath, depth + 1);
            continue;
        }
        // A link to a folder is not followed; one to a file is read like the file.
        if (S_ISLNK(info.st_mode))
        {
            struct stat target;
            if (stat((listed + "/" + name).c_str(), &target) != 0 || S_ISDIR(target.st_mode))
                continue;
        }
        ReadItemFile(folder.c_str(), NormalizedPath(entryPath));
    }
}

namespace
{

using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;

constexpr SAttributeRule kIoFilesCollectionId{"io_files_collection_id", ERead::kText};
constexpr SAttributeRule kParamPaths{"param_paths", ERead::kText};
constexpr SAttributeRule kResultsCollectionId{"results_collection_id", ERead::kText};
constexpr SAttributeRule kResultsStringId{"results_string_id", ERead::kText};
constexpr SAttributeRule kAccuracyParamId{"accuracy_param_id", ERead::kText};
constexpr SAttributeRule kCurrentFilePathStringId{"current_file_path_string_id", ERead::kText};

} // namespace

ICustomAction* CPCAnalyzeActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    using ModelAttributes::ReadString;
    CPCAnalyzeAction::SConfig config;
    config.wildcardsStringId = ReadString(attributes, ActionRules::kWildcardsStringId);
    // Normalised once here, since Execute uses the configured text as it is.
    config.wildcards = NormalizedPath(ReadString(attributes, ActionRules::kWildcards));
    config.ioFilesCollectionId = ReadString(attributes, kIoFilesCollectionId);
    config.paramPaths = ReadString(attributes, kParamPaths);
    config.paramIds = ReadString(attributes, ModelAttributes::Rules::kParamIds);
    config.roots = RootPaths(ReadString(attributes, ActionRules::kRootPath));
    config.resultsCollectionId = ReadString(attributes, kResultsCollectionId);
    config.propertyId = ReadString(attributes, ActionRules::kPropertyId);
    config.resultsStringId = ReadString(attributes, kResultsStringId);
    config.accuracyParamId = ReadString(attributes, kAccuracyParamId);
    config.currentFilePathStringId = ReadString(attributes, kCurrentFilePathStringId);
    return new CPCAnalyzeAction(std::move(config));
}

} // namespace Velmo::AppEngine::ModelActions
