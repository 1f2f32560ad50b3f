/*
 * Reads picture files into GDI bitmaps that the caller owns, choosing the reader by extension. PNG
 * pixels are decoded and copied into a new 32-bit DIB section, SVG goes to the rasteriser, and
 * everything else is read as BMP. A 32-bit BMP is premultiplied in place, a 24-bit one is widened
 * to 32 bits with opaque alpha, and other depths are returned as loaded. Refused PNG and BMP files
 * are logged and give null.
 */
#include "Velmo/Graphics/ImageFiles.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SVGRasterizer.h"
#include "Velmo/System/Utf16Converter.h"

#include <cstring>
#include <string>

namespace Velmo::Graphics
{

namespace
{

// The extension includes its dot and only A to Z are lowered: "icons/A.PNG" gives ".png". A path
// without a dot gives an empty string, which LoadImageFile passes on to the BMP reader.
std::string LowerExtension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    std::string extension = dot ? dot : "";
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return extension;
}

} // namespace

Win32::HBITMAP LoadImageFile(const char* path, bool* hasTransparency)
{
    if (!path || !*path)
        return nullptr;
    const std::string extension = LowerExtension(path);
    if (extension == ".png")
        return LoadPNGFile(path, hasTransparency);
    // Scale 1.0 rasterises the drawing at its own size.
    if (extension == ".svg")
        return LoadSVGFileAsBitmap(path, 1.0, hasTransparency);
    return LoadBitmapFile(path, hasTransparency);
}

Win32::HBITMAP LoadPNGFile(const char* path, bool* hasTransparency)
{
    PNGPixels pixels;
    std::string error;
    if (!DecodePNGFile(path, pixels, &error))
    {
        // A null path reaches this point, because the decoder is called without a check before it;
        // the message needs a string.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "PNG file \"%s\" refused: %s",
                                     path ? path : "", error.c_str());
        if (hasTransparency)
            *hasTransparency = false;
        return nullptr;
    }
    Win32::HBITMAP bitmap = CreateDIBSectionBitmap(Core::C2DSize(pixels.width, pixels.height), 32);
    Win32::BITMAP info{};
    // The copy below writes straight into the pixel memory, so a bitmap without bmBits is of no
    // use and is deleted.
    if (!bitmap || Win32::GetObjectW(bitmap, sizeof(info), &info) == 0 || !info.bmBits)
    {
        if (bitmap)
            Win32::DeleteObject(bitmap);
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "PNG file \"%s\": no bitmap of %d x %d", path,
                                     pixels.width, pixels.height);
        return nullptr;
    }
    // Rows of 32-bit pixels have no padding, so the whole picture is one block: 3 x 2 pixels take
    // 24 bytes. The factors are widened before multiplying to keep the product out of int.
    std::memcpy(info.bmBits, pixels.bytes.get(), size_t(pixels.width) * size_t(pixels.height) * 4);
    if (hasTransparency)
        *hasTransparency = pixels.hasTransparency;
    return bitmap;
}

Win32::HBITMAP LoadBitmapFile(const char* path, bool* hasTransparency)
{
    if (!path || !*path)
        return nullptr;
    System::CUtf16Converter converter;
    // LR_CREATEDIBSECTION keeps the file's own bit depth and makes the pixels reachable through
    // bmBits; the depth test and the premultiplying below rely on both.
    auto bitmap = static_cast<Win32::HBITMAP>(
        Win32::LoadImageW(nullptr, converter.ToUtf16(path), Win32::IMAGE_BITMAP, 0, 0,
                          Win32::LR_CREATEDIBSECTION | Win32::LR_DEFAULTSIZE | Win32::LR_LOADFROMFILE));
    if (!bitmap)
    {
        // Read before anything else, since logging may make system calls that replace the error
        // code.
        const Win32::DWORD error = Win32::GetLastError();
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "picture file \"%s\" refused: %s", path,
                                     error == Win32::ERROR_FILE_NOT_FOUND ? "cannot be read"
                                     : error == Win32::ERROR_NOT_SUPPORTED
                                         ? "not a BMP file of a supported kind (RLE and other encodings are not read)"
                                         : "damaged or too large BMP file");
        if (hasTransparency)
            *hasTransparency = false;
        return nullptr;
    }
    Win32::BITMAP info{};
    if (Win32::GetObjectW(bitmap, sizeof(info), &info) != 0 && info.bmBitsPixel == 32 && info.bmBits)
    {
        // Premultiplied in place, truncating; the bytes keep the file's order.
        auto* p = static_cast<uint8_t*>(info.bmBits);
        const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
        // Each colour byte is scaled by its pixel's alpha: 200 at alpha 128 becomes 200 * 128 /
        // 255 = 100. The count is 64-bit so that width times height cannot overflow.
        for (int64_t i = 0, n = int64_t(info.bmWidth) * height; i < n; ++i, p += 4)
        {
            const unsigned a = p[3];
            p[0] = uint8_t(p[0] * a / 255);
            p[1] = uint8_t(p[1] * a / 255);
            p[2] = uint8_t(p[2] * a / 255);
        }
        if (hasTransparency)
            *hasTransparency = true;
        return bitmap;
    }
    if (hasTransparency)
        *hasTransparency = false;
    return ConvertTo32BitDIB(bitmap);
}

// Takes over the bitmap and returns the one to use from then on. A 24-bit bitmap is copied and
// deleted, so the old handle is dead after success. Null, other depths, or a failure to create the
// copy return the argument itself, still valid.
Win32::HBITMAP ConvertTo32BitDIB(Win32::HBITMAP bitmap)
{
    Win32::BITMAP info{};
    if (!bitmap || Win32::GetObjectW(bitmap, sizeof(info), &info) == 0 || info.bmBitsPixel != 24 ||
        info.bmWidth <= 0 || info.bmHeight == 0)
        return bitmap;
    const int height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    Win32::HBITMAP wide = CreateDIBSectionBitmap(Core::C2DSize(info.bmWidth, height), 32);
    if (!wide)
        return bitmap;
    Win32::HDC source = Win32::CreateCompatibleDC(nullptr);
    Win32::HDC target = Win32::CreateCompatibleDC(nullptr);
    Win32::HGDIOBJ oldSource = Win32::SelectObject(source, bitmap);
    Win32::HGDIOBJ oldTarget = Win32::SelectObject(target, wide);
    Win32::BitBlt(target, 0, 0, info.bmWidth, height, source, 0, 0, Win32::SRCCOPY);
    // Both bitmaps must leave their DCs first: GDI does not delete a bitmap that is still
    // selected, and the caller needs the new one free.
    Win32::SelectObject(source, oldSource);
    Win32::SelectObject(target, oldTarget);
    Win32::DeleteDC(source);
    Win32::DeleteDC(target);
    Win32::DeleteObject(bitmap);
    Win32::BITMAP wideInfo{};
    if (Win32::GetObjectW(wide, sizeof(wideInfo), &wideInfo) != 0 && wideInfo.bmBits)
    {
        auto* p = static_cast<uint8_t*>(wideInfo.bmBits);
        // The 24-bit source has no alpha to copy, so each fourth byte is set to make the picture
        // opaque.
        for (int64_t i = 0, n = int64_t(info.bmWidth) * height; i < n; ++i)
            p[i * 4 + 3] = 0xFF;
    }
    return wide;
}

} // namespace Velmo::Graphics
