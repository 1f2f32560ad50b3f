#include "Velmo/AppEngine/Loading/SkinLoadReport.h"

#include "Platform/Win32/MessageBox.h"

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/FileMessageLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/System/Paths.h"

namespace Velmo::AppEngine
{

namespace
{

constexpr char SuccessText[] = "Skin loading successful";
constexpr char TooManyText[] = "\nToo many messages emitted, stopping now.";

std::string DisplayedName(const char* name, const char* fallback)
{
    if (name == nullptr || name[0] == 0)
        return fallback;
    std::unique_ptr<char[]> file(System::GetFileName(name));
    return file && file[0] != 0 ? std::string(file.get()) : std::string(fallback);
}

// Lists the entries `include` accepts with their prefixes, at most MaxReportedMessages.
template <class Include>
void ListEntries(const CoreUtilities::CMemMessageLog& log, std::string& text, Include include)
{
    int listed = 0;
    const auto& entries = log.GetEntries();
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        if (listed == MaxReportedMessages)
        {
            text += TooManyText;
            return;
        }
        const char* prefix = include(entries[i].type);
        if (prefix == nullptr)
            continue;
        text.append("\n- ").append(prefix).append(entries[i].text.GetCString());
        ++listed;
    }
}

} // namespace

SSkinReportBox MakeWindowReport(CoreUtilities::CMemMessageLog& log, bool showWarnings, bool showInfo,
                                const char* name)
{
    SSkinReportBox box;
    const std::string shown = DisplayedName(name, "the skin");
    if (log.CountMessagesOfType(Core::IMessageLog::MessageError) > 0)
    {
        box.text = "There were errors while loading " + shown + ":";
        ListEntries(log, box.text, [&](int type) -> const char* {
            if (type == 0)
                return "error: ";
            if (type == 1)
                return showWarnings ? "warning: " : nullptr;
            if (type == 2)
                return showInfo ? "info: " : nullptr;
            return nullptr;
        });
        box.caption = "VUIML Loading Error";
        box.icon = Win32::MB_ICONERROR;
        return box;
    }
    if (showWarnings && log.CountMessagesOfType(Core::IMessageLog::MessageWarning) > 0)
    {
        box.text = "There were warnings while loading " + shown + ":";
        ListEntries(log, box.text, [&](int type) -> const char* {
            if (type == 1)
                return "warning: ";
            if (type == 2)
                return showInfo ? "info: " : nullptr;
            return nullptr;
        });
        box.caption = "VUIML Warning";
        box.icon = Win32::MB_ICONWARNING;
        return box;
    }
    log.LogMessage(Core::IMessageLog::MessageInformation, SuccessText, 0);
    if (!showInfo)
        return box;
    box.text = "Information logged while loading " + shown + ":";
    ListEntries(log, box.text, [](int type) -> const char* { return type == 2 ? "" : nullptr; });
    box.caption = "VUIML Info";
    box.icon = Win32::MB_ICONINFORMATION;
    return box;
}

void ReportToWindow(CoreUtilities::CMemMessageLog& log, Win32::HWND owner, bool showWarnings, bool showInfo,
                    const char* name)
{
    const SSkinReportBox box = MakeWindowReport(log, showWarnings, showInfo, name);
    if (box.text.empty())
        return;
    if (box.icon == Win32::MB_ICONERROR)
        GUI::Dialogs::ShowErrorMessageBox(owner, box.text.c_str(), box.caption);
    else if (box.icon == Win32::MB_ICONWARNING)
        GUI::Dialogs::ShowWarningMessageBox(owner, box.text.c_str(), box.caption);
    else
        GUI::Dialogs::ShowInformationMessageBox(owner, box.text.c_str(), box.caption);
}

void ReportToFile(CoreUtilities::CMemMessageLog& log, const char* path, bool showWarnings, bool showInfo,
                  const char* name)
{
    // The lines come first: the file is opened (and so created or truncated) only when there
    // is something to write.
    std::vector<std::pair<int, std::string>> lines;
    const auto& entries = log.GetEntries();
    if (log.CountMessagesOfType(Core::IMessageLog::MessageError) > 0)
    {
        lines.emplace_back(0, "There were errors while loading " + DisplayedName(name, "the VUIML file") + ":");
        for (const auto& entry : entries)
            lines.emplace_back(entry.type, entry.text.GetCString());
    }
    else if (showWarnings && log.CountMessagesOfType(Core::IMessageLog::MessageWarning) > 0)
    {
        lines.emplace_back(1, "There were warnings while loading " + DisplayedName(name, "the skin") + ":");
        for (const auto& entry : entries)
            if (entry.type == 1 || entry.type == 2)
                lines.emplace_back(entry.type, entry.text.GetCString());
    }
    else
    {
        log.LogMessage(Core::IMessageLog::MessageInformation, SuccessText, 0);
        if (showInfo)
            for (const auto& entry : log.GetEntries())
                if (entry.type == 2)
                    lines.emplace_back(entry.type, entry.text.GetCString());
    }
    if (lines.empty() || path == nullptr || path[0] == 0)
        return;
    CoreUtilities::CFileMessageLog file(path);
    for (const auto& line : lines)
        file.LogMessage(line.first, line.second.c_str(), 0);
}

void ReportSkinLoad(CoreUtilities::CMemMessageLog& log, Win32::HWND owner, const SkinInfo& info,
                    const char* windowName, const char* fileName, const char* skinFolder)
{
    // Resolved first, so that a refused path is itself in the report shown.
    const std::string file = ResolveReportFilePath(info.log_file_path.c_str(), skinFolder, log);
    if (info.show_messages)
        ReportToWindow(log, owner, info.show_warnings, info.show_info, windowName);
    if (!file.empty())
        ReportToFile(log, file.c_str(), info.show_warnings, info.show_info, fileName);
}

namespace
{

// `path` with the links of its folder resolved (the file itself may not exist yet); as
// written when the folder does not resolve.
std::string ResolveFolderLinks(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return path;
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string result = real;
    std::free(real);
    if (result != "/")
        result += '/';
    return result + path.substr(slash + 1);
}

bool IsBelow(const std::string& path, const char* root)
{
    if (root == nullptr || root[0] == 0)
        return false;
    Core::CCharString relative(path.c_str());
    Core::CCharString normalizedRoot(ResolveFolderLinks(std::string(root) + "/.").c_str());
    System::NormalizePath(normalizedRoot);
    // Exactly below the root; ".." that normalization could not cancel leads out.
    return System::MakeRelativePath(relative, normalizedRoot.GetCString()) &&
           std::string(relative.GetCString()).find("..") != 0;
}

} // namespace

std::string ResolveReportFilePath(const char* logFilePath, const char* skinFolder, CoreUtilities::CMemMessageLog& log)
{
    if (logFilePath == nullptr || logFilePath[0] == 0)
        return {};
    Core::CCharString normalized(logFilePath);
    System::MakeAbsolutePath(normalized, skinFolder == nullptr ? "" : skinFolder);
    System::NormalizePath(normalized);
    // Judged where it really leads: a linked folder inside the skin may point anywhere.
    const std::string path = ResolveFolderLinks(normalized.GetCString());
    bool allowed = System::IsAbsolutePath(path.c_str()) && IsBelow(path, skinFolder);
    if (!allowed && System::IsAbsolutePath(path.c_str()))
    {
        char* appData = nullptr;
        const bool found = System::GetAppDataFolder(appData) && appData != nullptr;
        const Core::CCharString root(appData, true);
        allowed = found && IsBelow(path, root.GetCString());
    }
    // An existing last component must be a plain file: never a link, FIFO or device.
    struct stat status{};
    if (allowed && ::lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
    {
        log.LogMessage(Core::IMessageLog::MessageWarning,
                       (std::string("log_file_path '") + logFilePath + "' is not a regular file: no report file is written")
                           .c_str(),
                       0);
        return {};
    }
    if (allowed)
        return path;
    log.LogMessage(Core::IMessageLog::MessageWarning,
                   (std::string("log_file_path '") + logFilePath +
                    "' is outside the skin's folder and the user data folder: no report file is written")
                       .c_str(),
                   0);
    return {};
}

} // namespace Velmo::AppEngine
