#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AngelScriptEngine
{

// The folders whose files the scripts of one engine may read and write: the skin's folder
// (set by whoever loads the skin's scripts), the product's data folder beside the module and
// the user's product folders (application data and documents), plus any added root. Scripts
// come with skins, so every script file access resolves its path here first.
//
// One set per engine, kept as the engine's user data and freed with it. Set the roots before
// scripts run; script threads may resolve paths meanwhile (the set is locked).
class CScriptFileRoots
{
public:
    CScriptFileRoots() = default;
    CScriptFileRoots(const CScriptFileRoots&) = delete;
    CScriptFileRoots& operator=(const CScriptFileRoots&) = delete;

    // The set of `engine`, made on first use; null for a null engine.
    static CScriptFileRoots* Of(AngelScript::asIScriptEngine* engine);

    // The skin's folder: relative script paths resolve against it, and its files are
    // allowed. Without it, relative paths are refused.
    void SetBaseFolder(const char* folder);
    std::string GetBaseFolder() const;
    // Allows the files below `folder` too (an absolute path; others are ignored).
    void AddRoot(const char* folder);

    // `path` made absolute (against the base folder), with links and ".." resolved, when it
    // names a file below one of the roots; "" otherwise (empty, relative without a base
    // folder, or outside every root). The file itself need not exist.
    std::string Resolve(const char* path) const;

    // Resolve for the script function that is running: on refusal it raises the script
    // exception "Access denied: <path>" and returns "".
    static std::string ResolveForScript(AngelScript::asIScriptEngine* engine, const std::string& path);

private:
    mutable std::mutex lock;
    std::string baseFolder;
    std::vector<std::string> roots;
};

} // namespace Velmo::AngelScriptEngine
