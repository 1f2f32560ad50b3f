/*
 * Path text handling built on two internal helpers: Normalized resolves a path on a std::string
 * copy, and ParentOf starts from its result. Functions that change a CCharString either compute a
 * new text and write it back through Store, or edit the held text directly when the change is
 * small. Functions that return char* leave their input alone and hand out a fresh array made by
 * NewText. IsSeparator accepts both slashes, so code that skips normalization still handles '\'.
 */
#include "Velmo/Core/Paths.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace Velmo::System
{
namespace
{
bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool EndsWithSeparator(std::string_view text)
{
    return !text.empty() && IsSeparator(text.back());
}

char* NewText(std::string_view text)
{
    char* result = new char[text.size() + 1];
    std::memcpy(result, text.data(), text.size());
    result[text.size()] = 0;
    return result;
}

void Store(Core::CCharString& target, const std::string& text)
{
    target.Assign(text.c_str(), true);
}

void AsciiLower(std::string& text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
}

std::string Normalized(std::string_view input)
{
    std::string path(input);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    // Remembered before the trailing separators go, because "/" and "//" are stripped to nothing
    // and must still come back as "/".
    const bool absolute = !path.empty() && path[0] == '/';
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    if (path.empty())
        return absolute ? "/" : "";
    // With no '.' and no doubled slash there is no component to drop or cancel, so the split is
    // skipped.
    if (path.find('.') == std::string::npos && path.find("//") == std::string::npos)
        return path;

    std::vector<std::string> components;
    for (size_t start = 0;;)
    {
        size_t end = path.find('/', start);
        components.emplace_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Cancelled pairs are overwritten with "." so that indexes stay valid; the join below drops
    // them. In "a/b/../../c" the first ".." cancels b, the second passes over the two "." left
    // behind and cancels a, and the result is "c".
    for (size_t i = 0; i < components.size(); ++i)
    {
        if (components[i] != "..")
            continue;
        for (size_t j = i; j-- > 0;)
        {
            // An earlier ".." still standing found no name before it, so this one cannot find one
            // either: "../.." stays.
            if (components[j] == "..")
                break;
            if (components[j] != "." && !components[j].empty())
            {
                components[j] = ".";
                components[i] = ".";
                break;
            }
        }
    }
    // The empty component in front of a leading '/' is skipped in the join, so the root slash is
    // put back here. The result can be empty, as for "a/..".
    std::string result = absolute ? "/" : "";
    bool first = true;
    for (const std::string& component : components)
    {
        if (component.empty() || component == ".")
            continue;
        if (!first)
            result += '/';
        result += component;
        first = false;
    }
    return result;
}

std::string ParentOf(std::string_view input)
{
    std::string path = Normalized(input);
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Going up from ".." or from a single name cannot be done by cutting text, so another ".." is
    // added instead.
    if (last == ".." || (slash == std::string::npos && last != "."))
    {
        if (!path.empty())
            path += '/';
        return path + "..";
    }
    // A slash at index 0 is the root itself and is kept, so "/x" gives "/" and the root is its own
    // parent.
    if (slash == std::string::npos)
        path.clear();
    else
        path.resize(slash == 0 ? 1 : slash);
    return last == "." ? ParentOf(path) : path;
}
} // namespace

void NormalizePath(Core::CCharString& path)
{
    Store(path, Normalized(path.GetCString()));
}

bool IsAbsolutePath(const char* path)
{
    return path != nullptr && IsSeparator(path[0]);
}

bool MakeAbsolutePath(Core::CCharString& path, const char* base)
{
    std::string normalized = Normalized(path.GetCString());
    if (IsAbsolutePath(normalized.c_str()))
    {
        Store(path, normalized);
        return false;
    }
    // A null or empty base adds nothing, and the result is still reported as true. The joined text
    // is not normalized again: "../b" on "/a" gives "/a/../b".
    std::string result = Normalized(base ? base : "");
    if (!result.empty() && !EndsWithSeparator(result))
        result += '/';
    Store(path, result + normalized);
    return true;
}

bool MakeRelativePath(Core::CCharString& path, const char* root)
{
    std::string normalized = Normalized(path.GetCString());
    // Stored early, since the false returns below must leave the path normalized.
    Store(path, normalized);
    if (root == nullptr || *root == '\0')
        return false;
    std::string prefix = root;
    AsciiLower(prefix);
    prefix = Normalized(prefix);
    // The closing separator keeps root "/a" from matching "/ab"; a path equal to the root does not
    // match either.
    if (!EndsWithSeparator(prefix))
        prefix += '/';
    std::string lowered = normalized;
    AsciiLower(lowered);
    if (lowered.compare(0, prefix.size(), prefix) != 0)
        return false;
    // Lowering ASCII letters keeps the byte count, so the prefix length also fits the text in its
    // original case: "/Data/Maps" under "/data" gives "Maps".
    Store(path, normalized.substr(prefix.size()));
    return true;
}

void AppendPathComponent(Core::CCharString& path, const char* name)
{
    EnsureTrailingSeparator(path);
    path.Append(name);
}

void EnsureTrailingSeparator(Core::CCharString& path)
{
    if (!path.IsEmpty() && !EndsWithSeparator(path.GetCString()))
        path.Append("/");
}

void RemoveTrailingBackslashes(Core::CCharString& path)
{
    std::string_view text = path.GetCString();
    if (text.empty() || !EndsWithSeparator(text))
        return;
    while (EndsWithSeparator(text))
        text.remove_suffix(1);
    // The view points into the path's own text, so a separate string is built before the path is
    // assigned.
    Store(path, text.empty() ? std::string("/") : std::string(text));
}

int ToForwardSlashes(Core::CCharString& path)
{
    int count = 0;
    for (int i = 0; i < path.GetLength(); ++i)
    {
        if (path.data[i] == '\\')
        {
            path.data[i] = '/';
            ++count;
        }
    }
    return count;
}

void GetParentFolder(Core::CCharString& path)
{
    Store(path, ParentOf(path.GetCString()));
}

void InsertBeforeExtension(Core::CCharString& path, const char* text)
{
    const int dot = path.ReverseFind('.', -1);
    if (dot >= 0)
        path.Insert(text, dot);
}

char* GetFileExtension(const char* path)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    return NewText(dot ? dot : "");
}

char* GetFileName(const char* path)
{
    std::string_view text = path ? path : "";
    // Skipped first so that "a/b//" gives "b"; a text of separators only ends up empty and gives
    // null.
    while (EndsWithSeparator(text))
        text.remove_suffix(1);
    if (text.empty())
        return nullptr;
    size_t start = text.size();
    while (start > 0 && !IsSeparator(text[start - 1]))
        --start;
    return NewText(text.substr(start));
}

char* GetFileNameWithoutExtension(const char* path)
{
    char* name = GetFileName(path);
    // Cut inside the new array, which the caller still frees as usual. A name whose only dot comes
    // first, such as ".cfg", gives "" and not null.
    if (name)
        if (char* dot = std::strrchr(name, '.'))
            *dot = 0;
    return name;
}

char* GetFolderPath(const char* path)
{
    std::string_view text = path ? path : "";
    // Trailing separators are not skipped here as they are in GetFileName: "a/b/" comes back
    // whole, "a/b" gives "a/".
    size_t end = text.size();
    while (end > 0 && !IsSeparator(text[end - 1]))
        --end;
    return NewText(text.substr(0, end));
}

void ReplaceInvalidFileNameChars(char* name, char replacement)
{
    // The end test must come before strchr, which would also find the terminating NUL in its set.
    for (char* c = name; c && *c; ++c)
        if (std::strchr("\\/\"*?<>:|", *c))
            *c = replacement;
}

void ReplaceInvalidPathChars(char* path, char replacement)
{
    for (char* c = path; c && *c; ++c)
        if (std::strchr("\"*?<>|", *c))
            *c = replacement;
}
} // namespace Velmo::System
