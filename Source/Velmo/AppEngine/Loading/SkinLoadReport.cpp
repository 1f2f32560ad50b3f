#include "Velmo/AppEngine/Loading/SkinLoadReport.h"

#include "Platform/Win32/MessageBox.h"

#include <memory>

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
    CoreUtilities::CFileMessageLog file(path);
    const auto& entries = log.GetEntries();
    if (log.CountMessagesOfType(Core::IMessageLog::MessageError) > 0)
    {
        file.LogMessage(0, ("There were errors while loading " + DisplayedName(name, "the VUIML file") + ":").c_str(), 0);
        for (const auto& entry : entries)
            file.LogMessage(entry.type, entry.text.GetCString(), 0);
        return;
    }
    if (showWarnings && log.CountMessagesOfType(Core::IMessageLog::MessageWarning) > 0)
    {
        file.LogMessage(1, ("There were warnings while loading " + DisplayedName(name, "the skin") + ":").c_str(), 0);
        for (const auto& entry : entries)
            if (entry.type == 1 || entry.type == 2)
                file.LogMessage(entry.type, entry.text.GetCString(), 0);
        return;
    }
    log.LogMessage(Core::IMessageLog::MessageInformation, SuccessText, 0);
    if (!showInfo)
        return;
    for (const auto& entry : log.GetEntries())
        if (entry.type == 2)
            file.LogMessage(entry.type, entry.text.GetCString(), 0);
}

std::string ResolveReportFilePath(const char* logFilePath, const char* skinFolder, CoreUtilities::CMemMessageLog& log)
{
    if (logFilePath == nullptr || logFilePath[0] == 0)
        return {};
    Core::CCharString path(logFilePath);
    System::MakeAbsolutePath(path, skinFolder == nullptr ? "" : skinFolder);
    System::NormalizePath(path);
    auto below = [&path](const char* root) {
        if (root == nullptr || root[0] == 0)
            return false;
        Core::CCharString relative(path);
        Core::CCharString normalizedRoot(root);
        System::NormalizePath(normalizedRoot);
        // Exactly below the root; ".." that normalization could not cancel leads out.
        return System::MakeRelativePath(relative, normalizedRoot.GetCString()) &&
               std::string(relative.GetCString()).find("..") != 0;
    };
    if (System::IsAbsolutePath(path.GetCString()) && below(skinFolder))
        return path.GetCString();
    char* appData = nullptr;
    if (System::GetAppDataFolder(appData) && appData != nullptr)
    {
        const Core::CCharString root(appData, true);
        if (System::IsAbsolutePath(path.GetCString()) && below(root.GetCString()))
            return path.GetCString();
    }
    else
        delete[] appData;
    log.LogMessage(Core::IMessageLog::MessageWarning,
                   (std::string("log_file_path '") + logFilePath +
                    "' is outside the skin's folder and the user data folder: no report file is written")
                       .c_str(),
                   0);
    return {};
}

} // namespace Velmo::AppEngine
