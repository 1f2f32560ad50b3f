// The directives of the skin language and the attribute and path services of the parser.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/Parser/AttributeWalk.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/System/SafeFileRead.h"
#include "Velmo/CoreUtilities/StringTokenizer.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Math/Formula.h"
#include "Velmo/System/Files.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine
{

// The attributes the directives read.
namespace DirectiveRules
{
using ModelAttributes::ERead;
using ModelAttributes::SAttributeRule;
// INCLUDE: a missing file is skipped when exactly "true"; inline content instead of a file.
inline constexpr SAttributeRule kIgnoreMissing{"ignore_missing", ERead::kEquals, 0, "true"};
inline constexpr SAttributeRule kContent{"content", ERead::kText};
// Names the template that TEMPLATE_UNLOAD deletes. Without an id, or with an empty one, that
// directive does nothing.
inline constexpr SAttributeRule kTemplateId{"template_id", ERead::kText};
// VARIABLE (also its "id", "script" and "formula"): set quietly over an earlier one when
// "true" or "1"; its text value.
inline constexpr SAttributeRule kOverride{"override", ERead::kOnWhenTrue};
// Read last: VARIABLE takes "script" first, then "formula", and stores this text only when neither
// is given.
inline constexpr SAttributeRule kValue{"value", ERead::kText};
// REPEAT: the count (or a list of index values, which wins) and the index variable's name.
inline constexpr SAttributeRule kCount{"count", ERead::kText};
// Added to the iteration number when REPEAT runs by count; an index list does not use it.
inline constexpr SAttributeRule kStart{"start", ERead::kText};
// Items are separated by ';'.
inline constexpr SAttributeRule kIndexList{"index_list", ERead::kText};
// "index" when absent. The name also forms a second variable by appending "_seq_number".
inline constexpr SAttributeRule kIndexName{"index_name", ERead::kText};
} // namespace DirectiveRules

namespace
{

// The result comes from new[], so whoever receives it frees it with delete[]. The text must not be
// null.
char* CopyText(const char* text)
{
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// Sets `name` to a known folder, "" when the platform layer has none.
void SetFolderVariable(Containers::INamedAttributes& variables, const char* name, bool (*query)(char*&))
{
    // Starts as null so that the delete[] in the failure branch is harmless when the query sets
    // nothing. On success the CCharString is given the buffer, and nothing is deleted here.
    char* folder = nullptr;
    if (query(folder) && folder != nullptr)
    {
        Core::CCharString path(folder, true);
        System::RemoveTrailingBackslashes(path);
        variables.SetValue(name, path.GetCString());
    }
    else
    {
        delete[] folder;
        variables.SetValue(name, "");
    }
}

// Succeeds only when the whole text is a number: "1.5" is read, while "", "1.5px" and "1+2" return
// false and leave the value untouched. The C locale keeps '.' as the decimal point whatever locale
// the process runs in.
bool ReadWholeDouble(const char* text, double& value)
{
    char* end = nullptr;
    const double read = strtod_l(text, &end, CoreUtilities::GetCLocale());
    if (end == text || *end != 0)
        return false;
    value = read;
    return true;
}

// Decimal whole numbers only. A text such as "2+3" stops at '+' and returns false, which lets
// EvaluateIntAttribute try it as a formula.
bool ReadWholeInt(const char* text, int& value)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise reject a good number. The INT_MIN and INT_MAX tests are still needed where long is
    // wider than int: 3000000000 then fits a long but not the result.
    errno = 0;
    const long read = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || errno == ERANGE || read < INT_MIN || read > INT_MAX)
        return false;
    value = static_cast<int>(read);
    return true;
}

} // namespace

// --- Current file, variables, context ------------------------------------------------------

void CSkinParser::SetCurrentFile(const char* path)
{
    // Both variables derive from the normalized path, so _FILE_, _DIR_ and context.currentFile
    // agree. The base directory is left as it is.
    Core::CCharString file(path);
    System::NormalizePath(file);
    context.currentFile = file;
    context.variables.SetValue("_FILE_", file.GetCString());
    char* folder = System::GetFolderPath(file.GetCString());
    context.variables.SetValue("_DIR_", folder);
    delete[] folder;
}

void CSkinParser::SetSystemVariables()
{
    // Skins test these values; they keep the forms the skin language knows.
    context.variables.SetValue("_SYSTEM_TYPE_", "Windows");
    // A fixed text like the one above, not a query of the machine.
    context.variables.SetValue("_PROCESSOR_ARCHITECTURE_", "x64");
    SetFolderVariable(context.variables, "_PROGRAM_FILES_PATH_", &System::GetProgramFilesFolder);
    SetFolderVariable(context.variables, "_PROGRAM_FILES_PATH_X86_", &System::GetProgramFilesX86Folder);
    SetFolderVariable(context.variables, "_PROGRAM_FILES_PATH_X64_", &System::GetProgramFiles64Folder);
    SetFolderVariable(context.variables, "_USER_DOCUMENTS_PATH_", &System::GetDocumentsFolder);
}

// The first answer for a path, yes or no, is kept in fileExistsCache. A file created or deleted
// afterwards is not noticed while its entry remains. The key is the exact text, so two spellings
// of one path are checked separately.
bool CSkinParser::CachedFileExists(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    const auto found = fileExistsCache.find(path);
    if (found != fileExistsCache.end())
        return found->second;
    // Any result other than Ok counts as missing and is cached as such, whatever the reason for
    // it.
    const bool exists = CoreUtilities::CheckRegularFile(path, SIZE_MAX) == CoreUtilities::EFileReadResult::Ok;
    fileExistsCache.emplace(path, exists);
    return exists;
}

// Returns a new context that the caller owns, made without a log. Parts whose bit is not set stay
// empty: flags 9 (1 + 8) copies the paths and the definitions but neither variables nor templates.
CSkinParserContext* CSkinParser::CreateContext(int flags) const
{
    auto* copy = new CSkinParserContext(nullptr);
    if ((flags & CSkinParserContext::ContextPaths) != 0)
    {
        copy->currentFile = context.currentFile;
        copy->baseDirectory = context.baseDirectory;
    }
    if ((flags & CSkinParserContext::ContextVariables) != 0)
        copy->variables.CopyFrom(context.variables);
    if ((flags & CSkinParserContext::ContextDefines) != 0)
        copy->MergeFrom(context);
    if ((flags & CSkinParserContext::ContextTemplates) != 0)
        copy->templates.CopyFrom(context.templates);
    return copy;
}

void CSkinParser::RestoreContext(const CSkinParserContext& source)
{
    // Open uses point into the templates that are about to be replaced.
    DeleteOpenInstances();
    // These are plain pointers, so clearing the list deletes nothing; it only stops ExpandText
    // from consulting instances of the old templates.
    activeInstances.clear();
    context.currentFile = source.currentFile;
    context.baseDirectory = source.baseDirectory;
    // Cleared before the copy, so that a variable unknown to the source does not survive the
    // restore.
    context.variables.Clear();
    context.variables.CopyFrom(source.variables);
    context.templates.CopyFrom(source.templates);
    context.MergeFrom(source);
}

// --- Recorded content ----------------------------------------------------------------------

void CSkinParser::BeginRecordingContent(void* owner)
{
    // The recorder itself is the sign that recording is on. A nested call changes nothing, and the
    // first owner stays in charge until EndRecordingContent.
    if (contentRecorder)
        return;
    contentRecorder = std::make_unique<CTemplateParser>("", nullptr, nullptr);
    Containers::CNamedAttributes attributes;
    attributes.SetValue("id", "RecordedContent");
    contentRecorder->BeginTemplate(attributes);
    recordingOwner = owner;
    contentDepth = 0;
}

// Gives the caller the recorded template, to be deleted by it, and through the optional pointer
// the owner passed to BeginRecordingContent. When nothing was being recorded, both are null.
IParsedTemplate* CSkinParser::EndRecordingContent(void** owner)
{
    if (owner != nullptr)
        *owner = nullptr;
    if (!contentRecorder)
        return nullptr;
    contentRecorder->EndTemplate();
    // Taken out of the recorder before the reset below destroys it; otherwise the template would
    // go with it.
    IParsedTemplate* recorded = contentRecorder->GetTemplates().Remove("RecordedContent");
    contentRecorder.reset();
    contentDepth = 0;
    if (owner != nullptr)
        *owner = recordingOwner;
    recordingOwner = nullptr;
    return recorded;
}

// --- Attribute services --------------------------------------------------------------------

void CSkinParser::ExpandText(const char* text, char** out) const
{
    Core::CCharString expanded(text);
    // A null entry in activeInstances is a barrier that hides the instances below it. The search
    // from the top finds the last one: for A, null, B, C it stops at i = 2, so only B and C expand
    // the text. With no null entry, first stays 0 and all of them take part.
    std::size_t first = 0;
    for (std::size_t i = activeInstances.size(); i > 0; --i)
        if (activeInstances[i - 1] == nullptr)
        {
            first = i;
            break;
        }
    // Outer instances go before inner ones, each working on the text the previous one left. A
    // value put in by an outer instance may therefore itself hold a reference that an inner one
    // replaces.
    for (std::size_t i = first; i < activeInstances.size(); ++i)
    {
        char* step = nullptr;
        activeInstances[i]->ExpandText(expanded.GetCString(), &step);
        // Takes over the new[] buffer that the instance returned, so it is not deleted separately.
        expanded = Core::CCharString(step, true);
    }
    // The parser's variables come after the template parameters, so a parameter hides a variable
    // of the same name.
    context.variables.ReplaceVariables(expanded, '$');
    *out = CopyText(expanded.GetCString());
}

// Returns false for a text that is no formula and leaves the value untouched. Failures are cached
// too, as an empty optional, so a bad formula is parsed only once while it has an entry. The text
// must not be null.
bool CSkinParser::EvaluateFormula(const char* text, double& value) const
{
    // Parsing a formula costs far more than a look-up; the cache stays bounded.
    constexpr std::size_t MaxCachedFormulas = 4096;
    std::string key(text);
    if (const auto found = formulaResults.find(key); found != formulaResults.end())
    {
        if (!found->second)
            return false;
        value = *found->second;
        return true;
    }
    std::unique_ptr<Math::IConstant> constant(Math::CreateConstantFromFormula(text));
    std::optional<double> result;
    if (constant)
        result = constant->GetValue();
    // When the cache is full nothing is evicted: the formulas already held keep their entries, and
    // new ones are computed on each call.
    if (formulaResults.size() < MaxCachedFormulas)
        formulaResults.emplace(std::move(key), result);
    if (!result)
        return false;
    value = *result;
    return true;
}

// An absent or empty attribute succeeds without touching the value, so the caller sets its default
// beforehand: with 5 passed in and no attribute, 5 remains. EvaluateIntAttribute differs and
// writes 0 in that case.
bool CSkinParser::EvaluateNumberAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                                          double& value)
{
    const char* text = attributes.GetValue(name);
    if (text == nullptr || text[0] == 0)
        return true;
    // Plain numbers are tried first and so take no place in the formula cache.
    if (ReadWholeDouble(text, value) || EvaluateFormula(text, value))
        return true;
    Log(Core::IMessageLog::MessageError,
        "Line " + std::to_string(GetCurrentLine()) + ":'" + text + "' is an invalid formula.");
    return false;
}

// Returns false only for a text that is neither a whole number nor a formula; it is then logged
// and the value is left as the caller had it.
bool CSkinParser::EvaluateIntAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                                       int& value)
{
    const char* text = attributes.GetValue(name);
    if (text == nullptr || text[0] == 0)
    {
        value = 0;
        return true;
    }
    if (ReadWholeInt(text, value))
        return true;
    double number = 0;
    // A result of 7.9 gives 7, -7.9 gives -7 and 3000000000 gives INT_MAX. NaN is tested first
    // because it compares false with both bounds and would reach the cast, which is undefined for
    // NaN and for values outside int.
    if (EvaluateFormula(text, number))
    {
        // Truncated toward zero; out-of-range values are clamped, the callers cap them.
        if (std::isnan(number))
            value = 0;
        else if (number >= double(INT_MAX))
            value = INT_MAX;
        else if (number <= double(INT_MIN))
            value = INT_MIN;
        else
            value = static_cast<int>(number);
        return true;
    }
    Log(Core::IMessageLog::MessageError,
        "Line " + std::to_string(GetCurrentLine()) + ":'" + text + "' is an invalid formula.");
    return false;
}

// Null tells the callers that there is no such path attribute, and they go on to their next
// candidate. Any other result is theirs to free with delete[].
char* CSkinParser::GetPathValue(const Containers::IConstNamedAttributes& attributes, const char* name) const
{
    return attributes.GetPath(name, context.baseDirectory.GetCString());
}

// An attribute written for the suffixed name wins. Otherwise the path is derived from the plain
// one: with name "image", suffix "_hot" and insert "_hot", image="a/b.png" gives "a/b_hot.png"
// when there is no image_hot. The derived path is returned without a check that the file exists.
char* CSkinParser::GetFileAttribute(const Containers::IConstNamedAttributes& attributes, const char* name,
                                    const char* suffix, const char* inserted)
{
    std::string full(name);
    if (suffix != nullptr)
        full.append(suffix);
    if (char* path = GetPathValue(attributes, full.c_str()))
        return path;
    // With no text to insert, the plain attribute is not used as a substitute.
    if (inserted == nullptr)
        return nullptr;
    char* path = GetPathValue(attributes, name);
    if (path == nullptr)
        return nullptr;
    Core::CCharString withInsert(path, true);
    System::InsertBeforeExtension(withInsert, inserted);
    return CopyText(withInsert.GetCString());
}

// Splits the parts at each place, longest attribute name first, and inserts the remaining parts
// into the file name. For "image", "_a", "_b" it tries attribute image_a_b as written, then
// image_a with "_b" inserted, then image with "_a_b" inserted. The first path whose file exists is
// returned; with no parts the result is null.
char* CSkinParser::FindFileWithSuffix(const Containers::IConstNamedAttributes& attributes,
                                      const std::vector<const char*>& parts)
{
    for (std::size_t i = parts.size(); i > 0; --i)
    {
        std::string name;
        for (std::size_t k = 0; k < i; ++k)
            name.append(parts[k]);
        char* path = GetPathValue(attributes, name.c_str());
        if (path == nullptr)
            continue;
        std::string rest;
        for (std::size_t k = i; k < parts.size(); ++k)
            rest.append(parts[k]);
        Core::CCharString candidate(path, true);
        System::InsertBeforeExtension(candidate, rest.c_str());
        if (CachedFileExists(candidate.GetCString()))
            return CopyText(candidate.GetCString());
    }
    return nullptr;
}

// An attribute with the full name is returned even if its file is missing, so an explicit setting
// is not silently replaced. Only the fallbacks below must exist on disk.
char* CSkinParser::FindFileAttribute(const Containers::IConstNamedAttributes& attributes,
                                     const std::vector<const char*>& parts)
{
    std::string all;
    for (const char* part : parts)
        all.append(part);
    if (char* path = GetPathValue(attributes, all.c_str()))
        return path;
    // Drops parts from the end: "image", "_a", "_b" is searched with all three, then as "image",
    // "_a", then as "image" alone. The most specific file is thus found first.
    for (std::size_t k = parts.size(); k > 0; --k)
        if (char* path = FindFileWithSuffix(attributes, std::vector<const char*>(parts.begin(), parts.begin() + k)))
            return path;
    return nullptr;
}

// Like FindFileAttribute, but for a file that must keep at least the last piece of the extra list.
// If either list is empty, only the attribute with the full name can match.
char* CSkinParser::FindDerivedFileAttribute(const Containers::IConstNamedAttributes& attributes,
                                            const std::vector<const char*>& parts,
                                            const std::vector<const char*>& extra)
{
    std::string all;
    for (const char* part : parts)
        all.append(part);
    for (const char* part : extra)
        all.append(part);
    if (char* path = GetPathValue(attributes, all.c_str()))
        return path;
    // Parts lose pieces from their end, extra loses them from its front, and extra varies faster.
    // For parts "image", "_a" and extra "_x", "_y" the order is image_a_x_y, image_a_y, image_x_y,
    // image_y, each with all the splits of FindFileWithSuffix.
    for (std::size_t k = parts.size(); k > 0; --k)
        for (std::size_t j = 0; j < extra.size(); ++j)
        {
            std::vector<const char*> candidate(parts.begin(), parts.begin() + k);
            candidate.insert(candidate.end(), extra.begin() + j, extra.end());
            if (char* path = FindFileWithSuffix(attributes, candidate))
                return path;
        }
    return nullptr;
}

namespace
{
// `path` with its links resolved; as written when it does not resolve.
std::string RealPath(const char* path)
{
    char* real = ::realpath(path, nullptr);
    std::string result = real != nullptr ? real : path;
    // realpath allocated this buffer with malloc, so it needs free and not delete[]; freeing null
    // does nothing.
    std::free(real);
    return result;
}

// An empty root contains nothing. IsAllowedScriptFile relies on this when no data folder is found.
bool IsBelow(const std::string& path, const std::string& root)
{
    if (root.empty())
        return false;
    // MakeRelativePath works on this scratch copy; only its success matters here.
    Core::CCharString relative(path.c_str());
    return System::MakeRelativePath(relative, root.c_str());
}
} // namespace

// Accepts a file below either of two roots: the skin's base directory, or the module's data
// folder, which is queried only when the first does not match.
bool CSkinParser::IsAllowedScriptFile(const char* path) const
{
    if (path == nullptr || path[0] == 0)
        return false;
    // A link inside the folder may lead out of it: judge where it leads, against the roots'
    // own resolved forms.
    const std::string resolved = RealPath(path);
    if (context.baseDirectory.GetLength() > 0 && IsBelow(resolved, RealPath(context.baseDirectory.GetCString())))
        return true;
    char* dataFolder = nullptr;
    const bool found = System::GetModuleDataFolderPath(dataFolder) && dataFolder != nullptr && dataFolder[0] != 0;
    const std::string root = found ? RealPath(dataFolder) : std::string();
    delete[] dataFolder;
    return IsBelow(resolved, root);
}

// --- Directives ----------------------------------------------------------------------------

bool CSkinParser::IncludeFile(const Containers::IConstNamedAttributes& attributes, const char* file)
{
    // The existence check runs only when the attribute is set. Without it, a missing file goes to
    // DoParseFile, whose result decides.
    if (ModelAttributes::ReadAttribute(attributes, DirectiveRules::kIgnoreMissing).flag && !CachedFileExists(file))
        return true;
    return DoParseFile(file);
}

bool CSkinParser::OnInclude(const Containers::IConstNamedAttributes& attributes)
{
    // Inline content wins over "file", which is then not looked at.
    if (const char* content = ModelAttributes::ReadText(attributes, DirectiveRules::kContent))
        return DoParseString(content);
    char* path = GetPathValue(attributes, "file");
    // An absent attribute becomes an empty path, which CachedFileExists reports as missing, so
    // ignore_missing covers this case too.
    Core::CCharString file(path == nullptr ? "" : path);
    delete[] path;
    return IncludeFile(attributes, file.GetCString());
}

bool CSkinParser::OnIncludeOnce(const Containers::IConstNamedAttributes& attributes)
{
    char* path = GetPathValue(attributes, "file");
    Core::CCharString file(path == nullptr ? "" : path);
    delete[] path;
    // The path is entered before the file is parsed, so a file that includes itself this way is
    // not entered again. A file that was missing or failed also counts as included. A repeat is a
    // success, not an error.
    if (!includedOnce.insert(file.GetCString()).second)
        return true;
    return IncludeFile(attributes, file.GetCString());
}

bool CSkinParser::OnDefine(const Containers::IConstNamedAttributes&)
{
    // A flag and not a counter: the first end tag clears it, however many start tags came before.
    inDefine = true;
    return true;
}

bool CSkinParser::OnDefineEnd()
{
    inDefine = false;
    return true;
}

bool CSkinParser::OnUndefine(const Containers::IConstNamedAttributes&)
{
    inUndefine = true;
    return true;
}

bool CSkinParser::OnUndefineEnd()
{
    inUndefine = false;
    return true;
}

bool CSkinParser::OnTemplate(const Containers::IConstNamedAttributes& attributes)
{
    // Set before BeginTemplate and kept whatever it returns; only the end tag clears it.
    inTemplate = true;
    return context.templates.BeginTemplate(attributes);
}

bool CSkinParser::OnTemplateEnd()
{
    context.templates.EndTemplate();
    inTemplate = false;
    return true;
}

bool CSkinParser::OnTemplateUnload(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, DirectiveRules::kTemplateId);
    if (id == nullptr || id[0] == 0)
        return true;
    // Find only looks the template up and leaves it in place; an unknown id is a success.
    IParsedTemplate* found = context.templates.GetTemplates().Find(id);
    if (found == nullptr)
        return true;
    // The whole stack is searched, past the null barriers that limit ExpandText. Running instances
    // hold references to the template's nodes, so deleting it under them would leave those
    // dangling. The refusal is only a warning, and parsing continues.
    for (IParsedTemplateInstance* instance : activeInstances)
        if (instance != nullptr && instance->GetTemplate() == found)
        {
            Log(Core::IMessageLog::MessageWarning,
                "Line " + std::to_string(GetCurrentLine()) + ":'" + id +
                    ": TEMPLATE_UNLOAD directive ignored. Cannot undefine a template from within itself.");
            return true;
        }
    // Uses waiting for their end tag also replay this template.
    for (IParsedTemplateInstance* instance : openInstances)
        if (instance != nullptr && instance->GetTemplate() == found)
        {
            Log(Core::IMessageLog::MessageWarning,
                "Line " + std::to_string(GetCurrentLine()) + ":'" + id +
                    ": TEMPLATE_UNLOAD directive ignored. Cannot undefine a template from within itself.");
            return true;
        }
    // Remove takes the template out of the collection and hands it over, so it must be deleted
    // here.
    delete context.templates.GetTemplates().Remove(id);
    return true;
}

bool CSkinParser::OnVariable(const Containers::IConstNamedAttributes& attributes)
{
    using ModelAttributes::ReadText;
    const char* id = ReadText(attributes, ModelAttributes::Rules::kId);
    if (id == nullptr || id[0] == 0)
    {
        Log(Core::IMessageLog::MessageError, "mandatory id for VARIABLE attribute empty or missing");
        return false;
    }
    // Only the warning depends on "override"; the new value replaces the old one in either case.
    if (context.variables.GetValue(id) != nullptr && !ModelAttributes::ReadAttribute(attributes, DirectiveRules::kOverride).flag)
        Log(Core::IMessageLog::MessageWarning,
            std::string(id) + " variable already in use. New definition will overwrite previous one.");
    if (const char* script = ReadText(attributes, ModelAttributes::Rules::kScript))
    {
        // The directive fails here instead of falling back to "formula" or "value".
        if (!inlineScriptsAllowed)
        {
            Log(Core::IMessageLog::MessageError,
                std::string(id) + ": build-time scripts are not run from skin text given in memory");
            return false;
        }
        char* text = nullptr;
        if (!BuildScriptEngine().EvaluateToString(script, text, log))
            return false;
        context.variables.SetValue(id, text);
        delete[] text;
        return true;
    }
    const char* formula = ReadText(attributes, ModelAttributes::Rules::kFormula);
    if (formula == nullptr)
    {
        context.variables.SetValue(id, ReadText(attributes, DirectiveRules::kValue));
        return true;
    }
    double value = 0;
    if (!EvaluateFormula(formula, value))
    {
        Log(Core::IMessageLog::MessageError, std::string(id) + ":'" + formula + "' is an invalid formula.");
        return false;
    }
    // Ample for %.20g: twenty digits with a sign, a point and an exponent such as e-308.
    char text[64];
    // Whole numbers are written without a fraction, so 6.0 becomes "6" and 2.5 goes to the other
    // branch. The range tests come first because casting a double outside int is undefined; NaN
    // fails them as well.
    if (value >= double(INT_MIN) && value <= double(INT_MAX) && value == double(static_cast<int>(value)))
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
    {
        // Keeps '.' as the decimal point, which ReadWholeDouble expects when the variable is later
        // used as a number.
        CoreUtilities::CScopedCLocale cLocale;
        std::snprintf(text, sizeof text, "%.20g", value);
    }
    context.variables.SetValue(id, text);
    return true;
}

bool CSkinParser::OnLocalVariable(const Containers::IConstNamedAttributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    // Must be asked before OnVariable, which creates the value. A name that already existed is
    // overwritten but not registered as local, so the end of the scope does not remove a variable
    // that belongs further out.
    const bool hadValue = id != nullptr && context.variables.GetValue(id) != nullptr;
    const bool result = OnVariable(attributes);
    if (!hadValue && id != nullptr && id[0] != 0)
        localVariables.push_back({depth - 1, id});
    return result;
}

// Runs nothing yet: it keeps the settings in members and starts recording the body, which
// OnRepeatEnd replays. Recording starts even after a bad count or start, so the end tag still
// finds its template; the error shows in the result.
bool CSkinParser::OnRepeatStart(const Containers::IConstNamedAttributes& attributes)
{
    bool result = true;
    using ModelAttributes::ReadText;
    if (!EvaluateIntAttribute(attributes, DirectiveRules::kCount.name, repeatCount))
    {
        // A count of 0 makes OnRepeatEnd run no iteration after the error.
        repeatCount = 0;
        result = false;
    }
    if (!EvaluateIntAttribute(attributes, DirectiveRules::kStart.name, repeatStart))
    {
        repeatStart = 0;
        result = false;
    }
    const char* list = ReadText(attributes, DirectiveRules::kIndexList);
    indexList = list == nullptr ? "" : list;
    if (list != nullptr && ReadText(attributes, DirectiveRules::kCount) != nullptr)
        Log(Core::IMessageLog::MessageWarning, "REPEAT: index_list attribute overrides count attribute");
    recordingRepeat = true;
    Containers::CNamedAttributes id;
    id.SetValue("id", "RepeatTemplate");
    repeatRecorder.BeginTemplate(id);
    const char* name = ReadText(attributes, DirectiveRules::kIndexName);
    indexName = name == nullptr ? "index" : name;
    return result;
}

void CSkinParser::RunRepeatIteration(IParsedTemplate& body, const Containers::IConstNamedAttributes& parameters)
{
    // Every iteration counts, whatever its body emits: nested empty loops cost time too.
    if (!CheckElementBudget() || !CheckExpandedDepth())
        return;
    // Local variables set in the body belong to this deeper level, and PopLocalVariables removes
    // them once the depth is back, so each iteration starts without those of the previous one.
    ++depth;
    std::unique_ptr<IParsedTemplateInstance> instance(body.CreateInstance(parameters, *this));
    // While it is on the stack, ExpandText can replace the index variables in the body.
    activeInstances.push_back(instance.get());
    instance->Resume();
    // Taken off the stack before the instance is destroyed, so that the list holds no dangling
    // pointer.
    activeInstances.pop_back();
    instance.reset();
    --depth;
    PopLocalVariables();
}

bool CSkinParser::OnRepeatEnd()
{
    repeatRecorder.EndTemplate();
    recordingRepeat = false;
    std::unique_ptr<IParsedTemplate> body(repeatRecorder.GetTemplates().Remove("RepeatTemplate"));
    // The settings are copied and the members and recorder cleared before anything runs, because a
    // REPEAT inside the body comes back through OnRepeatStart and uses the same members.
    const int count = repeatCount;
    const int start = repeatStart;
    const std::string list = indexList;
    const std::string name = indexName;
    repeatRecorder.Clear();
    repeatCount = repeatStart = 0;
    indexList.clear();
    indexName.clear();
    if (!body)
        return true;
    const std::string sequenceName = name + "_seq_number";
    Containers::CNamedAttributes parameters;
    if (!list.empty())
    {
        const Core::CCharString listText(list.c_str());
        CoreUtilities::CStringTokenizer items(listText, ';');
        int n = 0;
        // The list "a;b;c" gives the index values a, b, c and the sequence numbers 0, 1, 2.
        for (items.First(); !items.IsAtEnd() && !budgetExceeded; items.Next(), ++n)
        {
            // The list is not counted in advance, so the first MaxRepeatCount items have already
            // run when this error is reported.
            if (n >= MaxRepeatCount)
            {
                Log(Core::IMessageLog::MessageError, "REPEAT: index_list has more than " +
                                                         std::to_string(MaxRepeatCount) + " items");
                return false;
            }
            parameters.SetValue(name.c_str(), items.GetToken().GetCString());
            parameters.SetValue(sequenceName.c_str(), std::to_string(n).c_str());
            RunRepeatIteration(*body, parameters);
        }
        return !budgetExceeded;
    }
    // Unlike a list, a count is known beforehand and is refused before the first iteration.
    if (count < 0 || count > MaxRepeatCount)
    {
        Log(Core::IMessageLog::MessageError, "REPEAT: count " + std::to_string(count) + " is outside 0.." +
                                                 std::to_string(MaxRepeatCount));
        return false;
    }
    for (int i = 0; i < count && !budgetExceeded; ++i)
    {
        // A start of 5 with a count of 3 gives 5, 6, 7, and the sequence numbers 0, 1, 2. The sum
        // is made in long, so that a start near INT_MAX does not overflow where long is wider than
        // int.
        parameters.SetValue(name.c_str(), std::to_string(static_cast<long>(start) + i).c_str());
        parameters.SetValue(sequenceName.c_str(), std::to_string(i).c_str());
        RunRepeatIteration(*body, parameters);
    }
    return !budgetExceeded;
}

} // namespace Velmo::AppEngine
