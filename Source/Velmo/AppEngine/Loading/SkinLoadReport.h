#pragma once

#include <string>

#include "Platform/Win32/MessageBox.h"
#include "Velmo/AppEngine/SkinWidget.h"

namespace Velmo::CoreUtilities
{
class CMemMessageLog;
}

namespace Velmo::AppEngine
{

// The report of one skin load, made from the messages the load collected. The window report
// shows a message box ("VUIML Loading Error", "VUIML Warning" or "VUIML Info") listing at
// most MaxReportedMessages entries; the file report writes every selected entry to a file.
// Both log "Skin loading successful" into `log` when the load had no error (nor warning
// shown). `name` is the loaded source's path, of which the file name is shown.
constexpr int MaxReportedMessages = 100;

// The text and caption the window report would show, and its icon (MB_ICON...); an empty
// text when nothing is shown. Logs the success entry as ReportToWindow does.
struct SSkinReportBox
{
    std::string text;
    const char* caption = nullptr;
    Win32::UINT icon = 0;
};
SSkinReportBox MakeWindowReport(CoreUtilities::CMemMessageLog& log, bool showWarnings, bool showInfo,
                                const char* name);
// Shows the report in a modal message box owned by `owner` (may be null).
void ReportToWindow(CoreUtilities::CMemMessageLog& log, Win32::HWND owner, bool showWarnings, bool showInfo,
                    const char* name);
// Writes the report into the file at `path` (WriteReportFile), one line an entry; the file
// is neither created nor emptied when the report has no line. True when it was written.
bool ReportToFile(CoreUtilities::CMemMessageLog& log, const char* path, bool showWarnings, bool showInfo,
                  const char* name);
// Replaces the file at the absolute `path` with `text`: never through a link (the file
// itself; its folder is the caller's to judge), never into anything but a plain file with
// one name; false when it could not.
bool WriteReportFile(const char* path, const std::string& text);

// Where a skin's "log_file_path" may write: a file inside the skin's folder or the skin's
// data folder `dataFolder` (GetSkinDataFolder; it may not exist yet), relative paths taken
// in the skin's folder, judged with the links of its folder resolved. An existing file must
// be a plain file, and in the skin's folder one the product wrote as a report. The path to
// write, or "" with a warning in `log`.
std::string ResolveReportFilePath(const char* logFilePath, const char* skinFolder, const std::string& dataFolder,
                                  CoreUtilities::CMemMessageLog& log);

// The whole report of a skin load as the skin's root element asked for it: the window
// report when "show_messages" is on, and the file report only at a "log_file_path" that
// ResolveReportFilePath accepts against `skinFolder` and the data folder of the skin
// `fileName` (its refusal is part of the report).
void ReportSkinLoad(CoreUtilities::CMemMessageLog& log, Win32::HWND owner, const SkinInfo& info,
                    const char* windowName, const char* fileName, const char* skinFolder);

} // namespace Velmo::AppEngine
