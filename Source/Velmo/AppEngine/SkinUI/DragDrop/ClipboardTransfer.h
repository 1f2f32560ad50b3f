#pragma once

// A file path or a text through the clipboard, in the two standard formats: a file list
// ("Velmo::Win32::CF_HDROP", a DROPFILES block) and UTF-16 text
// ("Velmo::Win32::CF_UNICODETEXT"). Texts handed out through `out` are array-new UTF-8
// buffers the caller frees with delete[]. Clipboard data is outside input: every read
// stays inside the block it got.

namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::AppEngine
{

const char* GetFileFormatName();
const char* GetTextFormatName();

bool HasClipboardFile(System::IClipboard& clipboard);
bool HasClipboardText(System::IClipboard& clipboard);

// The first file of the clipboard's file list (wide names converted to UTF-8, narrow ones
// copied as they are). False when there is no file list or the block is malformed.
bool GetClipboardFile(System::IClipboard& clipboard, char** out);
// The clipboard's text; true with a null text when the text data is empty.
bool GetClipboardText(System::IClipboard& clipboard, char** out);
// A file list of exactly one path; false for a null path or when the clipboard refuses.
bool SetClipboardFile(System::IClipboard& clipboard, const char* path);
bool SetClipboardText(System::IClipboard& clipboard, const char* text);

} // namespace Velmo::AppEngine
