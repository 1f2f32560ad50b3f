/*
 * Turns the messages collected while a skin loads into a message box, a report file or both.
 * ReportSkinLoad drives it: it settles the file's path, shows the box, writes the file and enters
 * it in a stored list. ResolveReportFilePath reads that list on a later load to decide whether a
 * file already in the skin's folder may be replaced. Both outputs go by the worst message found:
 * errors, then warnings if wanted, then success. All steps share one log and add to it, so an
 * earlier step's message can show up in a later report.
 */
#include "Velmo/AppEngine/Loading/SkinLoadReport.h"

#include "Platform/Win32/MessageBox.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"
#include "Velmo/System/SafeFileRead.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::AppEngine
{

namespace
{

// Declared ahead because ReportSkinLoad calls it before the unnamed namespace is opened again with
// its definition.
void RememberReportFile(const std::string& path);

constexpr char SuccessText[] = "Skin loading successful";
constexpr char TooManyText[] = "\nToo many messages emitted, stopping now.";

// GetFileName hands over an array that is freed here; when it yields null or an empty name, the
// fallback is shown, as for a missing name.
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
        // A null prefix leaves the entry out without counting it towards the limit; an empty
        // prefix lists it without a label.
        const char* prefix = include(entries[i].type);
        if (prefix == nullptr)
            continue;
        text.append("\n- ").append(prefix).append(entries[i].text.GetCString());
        ++listed;
    }
}

} // namespace

// The flags decide what is shown as well as which box it is: with warnings present but
// showWarnings false, control falls through to the success branch. Text left empty tells the
// caller to show no box.
SSkinReportBox MakeWindowReport(CoreUtilities::CMemMessageLog& log, bool showWarnings, bool showInfo,
                                const char* name)
{
    SSkinReportBox box;
    const std::string shown = DisplayedName(name, "the skin");
    if (log.CountMessagesOfType(Core::IMessageLog::MessageError) > 0)
    {
        box.text = "There were errors while loading " + shown + ":";
        ListEntries(log, box.text, [&](int type) -> const char* {
            // Type 0 is an error, 1 a warning and 2 information. Errors are listed whatever the
            // flags say, and a type beyond these is left out.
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
    // Logged before the listing, so that the success line is among the entries and the information
    // box has something to list.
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

// True means that a file was written, which ReportSkinLoad relies on before it remembers the path.
// False covers a report without lines, a missing path and a failed write; the last also goes to
// the diagnostic log.
bool ReportToFile(CoreUtilities::CMemMessageLog& log, const char* path, bool showWarnings, bool showInfo,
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
        // Added before the entries are fetched again, so that the success line is in the file when
        // information is wanted.
        log.LogMessage(Core::IMessageLog::MessageInformation, SuccessText, 0);
        if (showInfo)
            for (const auto& entry : log.GetEntries())
                if (entry.type == 2)
                    lines.emplace_back(entry.type, entry.text.GetCString());
    }
    // A load without errors or wanted warnings, and with showInfo off, has no lines; it ends here
    // and a report from an earlier load keeps its content.
    if (lines.empty() || path == nullptr || path[0] == 0)
        return false;
    std::string text;
    for (const auto& line : lines)
    {
        // One entry, one line: a line break inside an entry (a skin's text can carry one)
        // cannot start a line of its own choosing.
        for (const char c : line.second)
            text += c == '\n' || c == '\r' ? ' ' : c;
        text += '\n';
    }
    if (WriteReportFile(path, text))
        return true;
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "the skin report file '%s' was not written", path);
    return false;
}

void ReportSkinLoad(CoreUtilities::CMemMessageLog& log, Win32::HWND owner, const SkinInfo& info,
                    const char* windowName, const char* fileName, const char* skinFolder)
{
    // Resolved first, so that a refused path is itself in the report shown. The data folder
    // is looked up only for a skin that names a report file: finding it walks the skin's
    // folders, on every load.
    const char* skin = fileName != nullptr && fileName[0] == '/' ? fileName : skinFolder;
    const bool wantsFile = !info.log_file_path.empty();
    // False looks the folder up without making it; the call with true further down makes it once a
    // file is really going there.
    const std::string dataFolder = wantsFile && skin != nullptr ? GetSkinDataFolder(skin, false) : std::string();
    const std::string file = ResolveReportFilePath(info.log_file_path.c_str(), skinFolder, dataFolder, log);
    if (info.show_messages)
        ReportToWindow(log, owner, info.show_warnings, info.show_info, windowName);
    // Empty when the skin names no report file or its path was refused; a refusal is in the log as
    // a warning by now.
    if (file.empty())
        return;
    // The slash is part of the comparison, so with the data folder /data/blue a file
    // /data/blue2/log does not match and no folder is made for it.
    if (!dataFolder.empty() && file.compare(0, dataFolder.size() + 1, dataFolder + "/") == 0)
        GetSkinDataFolder(skin, true);
    if (ReportToFile(log, file.c_str(), info.show_warnings, info.show_info, fileName))
        RememberReportFile(file);
}

namespace
{

// An empty result stands for a path that does not exist or cannot be resolved. realpath allocates
// its result with malloc, hence the free.
std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// The character after the folder must be a slash, so /skins/blue2/a is not inside /skins/blue, and
// a folder is not inside itself. The root ends in its own slash and needs the separate case. This
// compares text alone: links and dot parts must be dealt with beforehand.
bool IsInside(const std::string& path, const std::string& folder)
{
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

// The product's list of the report files it wrote in skins' folders, one path a line, kept
// in the skin data root (which no skin writes). Only those files, and files in a skin's own
// data folder, are replaced by a later report.
constexpr std::size_t MaxRememberedReports = 256;

// Empty when there is no data root, which switches the list off: nothing is read and nothing is
// remembered.
std::string ReportListPath()
{
    const std::string root = GetSkinDataRoot();
    return root.empty() ? std::string() : root + "/report files";
}

std::vector<std::string> RememberedReports()
{
    std::vector<std::string> paths;
    const std::string list = ReportListPath();
    std::string text;
    // A list that cannot be read counts as empty, and then no existing file in a skin's folder may
    // be replaced.
    if (list.empty() ||
        CoreUtilities::ReadRegularFile(list.c_str(), MaxRememberedReports * 4200, text) !=
            CoreUtilities::EFileReadResult::Ok)
        return paths;
    std::size_t start = 0;
    while (start < text.size())
    {
        // Without a further newline, find gives npos, which min cuts to the text's length, so an
        // unfinished last line still counts. Empty lines are skipped: "a\n\nb" gives a and b.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            paths.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

void RememberReportFile(const std::string& path)
{
    const std::string list = ReportListPath();
    // A path with a newline in it would be read back as two entries, so it is not kept.
    if (list.empty() || path.find('\n') != std::string::npos)
        return;
    std::vector<std::string> paths = RememberedReports();
    if (std::find(paths.begin(), paths.end(), path) != paths.end())
        return;
    paths.push_back(path);
    // The oldest entries stand first and are dropped first: with 257 paths, the first goes and 256
    // stay. A dropped report in a skin's folder can no longer be replaced by a later one.
    if (paths.size() > MaxRememberedReports)
        paths.erase(paths.begin(), paths.end() - MaxRememberedReports);
    std::string text;
    for (const std::string& entry : paths)
        text += entry + "\n";
    System::CreateFolderRecursive(GetSkinDataRoot().c_str());
    const std::string temporary = list + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL makes the open succeed only for a file created here; the unlink before it clears away
    // what an interrupted run may have left under that name.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // A short write counts as a failure, so that an incomplete list does not take the place of the
    // old one.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // The rename swaps the whole list in one step, so a reader finds either the old list or the
    // new one. On failure the temporary file is removed and the old list stays.
    if (!written || ::rename(temporary.c_str(), list.c_str()) != 0)
        ::unlink(temporary.c_str());
}

} // namespace

// Replaces the file's content with `text`, so an empty text leaves an empty file and gives true.
// After a failure midway, the part already written stays in the file.
bool WriteReportFile(const char* path, const std::string& text)
{
    if (path == nullptr || path[0] != '/')
        return false;
    const std::string whole = path;
    const std::size_t slash = whole.rfind('/');
    // For /report.txt the last slash is at 0, and cutting there would leave an empty folder name
    // instead of the root.
    const std::string folder = slash == 0 ? "/" : whole.substr(0, slash);
    const std::string name = whole.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return false;
    // Never through a link, never into a FIFO or device, never into a file with other names
    // (a hard link's other name may be anywhere); an existing file is emptied only once it
    // is known to be a plain file.
    const int fd = ::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    ::close(folderFd);
    // A link fails here because of O_NOFOLLOW, and so does a FIFO without a reader, since
    // O_NONBLOCK keeps the open from waiting for one.
    if (fd < 0)
        return false;
    struct stat info{};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1 && ::ftruncate(fd, 0) == 0;
    std::size_t done = 0;
    while (ok && done < text.size())
    {
        // write may take less than it is given: if 4096 of 5000 bytes go out, the next round asks
        // for the other 904. An interrupted call is repeated, while a result of 0 ends the loop as
        // a failure instead of spinning.
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        ok = wrote > 0;
        done += ok ? static_cast<std::size_t>(wrote) : 0;
    }
    ::close(fd);
    return ok;
}

// Returns the path to write to, or an empty one: without a message when no file is named, and with
// a warning in the log when the path is refused.
std::string ResolveReportFilePath(const char* logFilePath, const char* skinFolder, const std::string& dataFolder,
                                  CoreUtilities::CMemMessageLog& log)
{
    if (logFilePath == nullptr || logFilePath[0] == 0)
        return {};
    // The warning counts in the reports that follow: a load that was otherwise free of errors and
    // warnings is then reported as one with warnings, if those are shown.
    const auto refuse = [&](const char* why) {
        log.LogMessage(Core::IMessageLog::MessageWarning,
                       (std::string("log_file_path '") + logFilePath + "' " + why + ": no report file is written")
                           .c_str(),
                       0);
        return std::string();
    };
    const bool relative = logFilePath[0] != '/';
    if (relative && (skinFolder == nullptr || skinFolder[0] != '/'))
        return refuse("is relative and the skin has no folder");
    // With the skin folder /skins/blue, the name logs/load.txt becomes /skins/blue/logs/load.txt.
    const std::string written = relative ? std::string(skinFolder) + "/" + logFilePath : std::string(logFilePath);
    // PATH_MAX includes the closing null character, so a path of exactly that length is already
    // too long.
    if (written.size() >= PATH_MAX || written.back() == '/')
        return refuse("is not a file name");
    // Judged where it really leads: the folder with every link resolved, the file itself
    // never followed.
    const std::size_t slash = written.rfind('/');
    const std::string name = written.substr(slash + 1);
    // The file itself may not exist yet, and realpath would fail on it, so the folder is resolved
    // alone and the name is put back afterwards.
    const std::string folder = RealPath(slash == 0 ? "/" : written.substr(0, slash));
    if (name.empty() || name == "." || name == "..")
        return refuse("is not a file name");
    const std::string realSkin = skinFolder != nullptr && skinFolder[0] == '/' ? RealPath(skinFolder) : "";
    // The data folder may not exist yet: it is made when the report is written.
    const std::string realData =
        dataFolder.empty() ? std::string() : (RealPath(dataFolder).empty() ? dataFolder : RealPath(dataFolder));
    // An existing folder is used in its resolved form, with the root turned into an empty prefix
    // to avoid a double slash. For one that does not exist, the text is all there is to judge by:
    // it must start with the data folder and contain no dot steps after it that could lead out
    // again. Otherwise the path stays empty and is refused below.
    std::string path;
    if (!folder.empty())
        path = (folder == "/" ? "" : folder) + "/" + name;
    else if (!realData.empty() && written.compare(0, dataFolder.size() + 1, dataFolder + "/") == 0 &&
             written.find("/..", dataFolder.size()) == std::string::npos &&
             written.find("/./", dataFolder.size()) == std::string::npos)
        path = written; // below the data folder that is yet to be made
    const bool inData = !realData.empty() && IsInside(path, realData);
    const bool inSkin = !realSkin.empty() && IsInside(path, realSkin);
    if (path.empty() || (!inData && !inSkin))
        return refuse("is outside the skin's folder and its data folder");
    struct stat status{};
    // lstat looks at the name itself, so a link is refused here as not regular, wherever it
    // points. A name that does not exist yet has nothing to lose and skips these checks.
    if (::lstat(path.c_str(), &status) == 0)
    {
        if (!S_ISREG(status.st_mode))
            return refuse("is not a regular file");
        // In the skin's own folder a plain file must be on the list, which keeps a skin's own
        // images or scripts from being overwritten when one is named as the log file.
        if (!inData)
        {
            const std::vector<std::string> reports = RememberedReports();
            if (std::find(reports.begin(), reports.end(), path) == reports.end())
                return refuse("names a file that is not a report the product wrote");
        }
    }
    return path;
}

} // namespace Velmo::AppEngine
