/*
 * Stands in front of a shared graphics manager and passes a picture request on only when the
 * picture's estimated decoded size fits the skin's memory budget. The getters ask Admit first and
 * return null when it refuses. Admit takes the estimate from DecodedBytes, charges it once per
 * path and scale, and remembers the verdict. Those verdicts belong to one budget generation: once
 * the generation changes, the next request drops them and pictures are charged anew.
 */
#include "Velmo/AppEngine/SkinModel/SkinPictureBudget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Velmo/AppEngine/SkinMemoryBudget.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/SafeFileRead.h"
#include "Velmo/Graphics/SVGImage.h"

namespace Velmo::AppEngine
{

namespace
{

// Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
uint32_t BigEndian32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int32_t LittleEndian32(const unsigned char* p)
{
    return static_cast<int32_t>(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                                (uint32_t(p[3]) << 24));
}

bool IsSVGPath(const char* path)
{
    // The length test keeps the pointer to the last four characters inside the string.
    const std::size_t length = std::strlen(path);
    return length >= 4 && strcasecmp(path + length - 4, ".svg") == 0;
}

} // namespace

CSkinPictureBudget::CSkinPictureBudget(Graphics::IGraphicResourcesManager& shared, CSkinMemoryBudget& budget,
                                       Core::IMessageLog* log)
    : shared(shared), budget(budget), log(log), generation(budget.GetGeneration())
{
}

// Estimates the memory in bytes from the header of a PNG or BMP, or from the loaded SVG; other
// content counts at its file size. Gives -1 when the path fails the regular file check or cannot
// be opened.
int64_t CSkinPictureBudget::DecodedBytes(const char* path, double scale)
{
    std::size_t size = 0;
    if (CoreUtilities::CheckRegularFile(path, SIZE_MAX, &size) != CoreUtilities::EFileReadResult::Ok)
        return -1;
    unsigned char header[32] = {};
    ssize_t got = 0;
    {
        // O_NONBLOCK keeps the open from waiting should the path be a pipe by now.
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return -1;
        // A failed read gives -1, which passes neither length test below, so the header is not
        // interpreted.
        got = ::read(fd, header, sizeof header);
        ::close(fd);
    }
    int64_t width = -1, height = -1;
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // A PNG has 8 signature bytes, a 4-byte chunk length and "IHDR" at 12, then the width at 16
    // and the height at 20, hence at least 24 bytes.
    if (got >= 24 && std::memcmp(header, png, 8) == 0 && std::memcmp(header + 12, "IHDR", 4) == 0)
    {
        width = BigEndian32(header + 16);
        height = BigEndian32(header + 20);
    }
    else if (got >= 26 && header[0] == 'B' && header[1] == 'M')
    {
        width = std::abs(int64_t(LittleEndian32(header + 18)));
        // A BMP stored top-down has a negative height. Widening to 64 bits first keeps abs defined
        // for the smallest 32-bit value.
        height = std::abs(int64_t(LittleEndian32(header + 22)));
    }
    else if (IsSVGPath(path))
    {
        // An SVG of a few bytes may announce any size: it counts at the size it is drawn to.
        std::unique_ptr<const Graphics::IConstSVGImage> image(Graphics::LoadSVGImageFile(path));
        if (image)
        {
            const double w = std::ceil(image->GetWidth() * std::max(scale, 1.0));
            const double h = std::ceil(image->GetHeight() * std::max(scale, 1.0));
            // An SVG of 100 by 50 at scale 2 counts 200 * 100 * 4 = 80000 bytes plus its file
            // size; scales below 1 count as 1.
            const double bytes = std::max(w, 0.0) * std::max(h, 0.0) * 4.0 + double(size);
            return bytes > 9.0e18 ? INT64_MAX : static_cast<int64_t>(bytes);
        }
    }
    // An SVG that could not be loaded ends here too, as its width and height are still -1.
    if (width < 0 || height < 0)
        return static_cast<int64_t>(size);
    // Scaled copies are made from the picture itself: both count.
    const double factor = std::max(1.0, scale * scale);
    // A picture of 100 by 50 counts 20000 bytes at scale 1, 100000 at scale 2 (itself plus four
    // times as much) and 40000 at scale 0.5, where the copy counts as full size.
    const double bytes = double(width) * double(height) * 4.0 * (1.0 + (scale != 1.0 ? factor : 0.0));
    // The cutoff lies just below the int64_t maximum of about 9.22e18, because casting a larger
    // double would be undefined.
    return bytes > 9.0e18 ? INT64_MAX : static_cast<int64_t>(bytes);
}

bool CSkinPictureBudget::Admit(const char* path, double scale)
{
    if (path == nullptr || path[0] == 0)
        return true; // the manager answers what it answers for no path
    if (budget.GetGeneration() != generation)
    {
        // A new load: the budget starts afresh, and so does what it was charged with.
        admitted.clear();
        generation = budget.GetGeneration();
    }
    const Graphics::ResourceKey key{path, scale};
    // Refusals are remembered as well, so asking again neither charges nor logs until the
    // generation changes.
    if (const auto found = admitted.find(key); found != admitted.end())
        return found->second;
    const int64_t bytes = DecodedBytes(path, scale);
    bool allowed = true;
    std::string reason;
    if (bytes < 0)
    {
        // A missing file is the manager's to report; anything else that is there but not a
        // regular file is refused here, before a decoder could block on it.
        struct stat status{};
        // When stat fails the request goes on to the manager with nothing charged; the reason is
        // used only on refusal.
        allowed = ::stat(path, &status) != 0;
        reason = "not a regular file";
    }
    else if (!budget.Charge(bytes))
    {
        allowed = false;
        // The division drops fractions, so a limit of 1.5 MiB is reported as 1 MiB.
        reason = "the skin's pictures and objects would take more than " +
                 std::to_string(budget.GetLimit() / (1024 * 1024)) + " MiB";
    }
    if (!allowed && log != nullptr)
        log->LogMessage(Core::IMessageLog::MessageError,
                        (std::string("Picture '") + path + "' refused: " + reason).c_str(), 0);
    admitted.emplace(key, allowed);
    return allowed;
}

Graphics::ISharedBitmap* CSkinPictureBudget::GetMonochromeBitmap(const char* path, double scale)
{
    // The kind of bitmap is not part of the key: monochrome and alpha requests for one path and
    // scale share a single charge.
    return Admit(path, scale) ? shared.GetMonochromeBitmap(path, scale) : nullptr;
}

Graphics::ISharedBitmap* CSkinPictureBudget::GetAlphaBitmap(const char* path, double scale)
{
    return Admit(path, scale) ? shared.GetAlphaBitmap(path, scale) : nullptr;
}

Graphics::ISharedBitmap* CSkinPictureBudget::GetBitmap(const char* path, double scale, bool* hasAlpha)
{
    // On refusal the manager is not called, so hasAlpha is left as the caller set it.
    return Admit(path, scale) ? shared.GetBitmap(path, scale, hasAlpha) : nullptr;
}

Graphics::ISharedBitmap* CSkinPictureBudget::GetMaskedBitmap(const char* path, const char* maskPath, double scale,
                                                             bool* hasAlpha)
{
    // The mask is charged as a picture of its own, and only after the picture was admitted. A null
    // or empty mask path passes without a charge.
    return Admit(path, scale) && Admit(maskPath, scale) ? shared.GetMaskedBitmap(path, maskPath, scale, hasAlpha)
                                                        : nullptr;
}

Graphics::ISharedImageResource* CSkinPictureBudget::GetMonochromeResource(const char* path, double scale)
{
    return Admit(path, scale) ? shared.GetMonochromeResource(path, scale) : nullptr;
}

Graphics::ISharedImageResource* CSkinPictureBudget::GetAlphaResource(const char* path, double scale)
{
    return Admit(path, scale) ? shared.GetAlphaResource(path, scale) : nullptr;
}

Graphics::ISharedImageResource* CSkinPictureBudget::GetImageResource(const char* path, double scale)
{
    return Admit(path, scale) ? shared.GetImageResource(path, scale) : nullptr;
}

Graphics::ISharedImageResource* CSkinPictureBudget::GetMaskedImageResource(const char* path, const char* maskPath,
                                                                           double scale)
{
    return Admit(path, scale) && Admit(maskPath, scale) ? shared.GetMaskedImageResource(path, maskPath, scale)
                                                        : nullptr;
}

Graphics::ISharedBitmap* CSkinPictureBudget::GetScaledBitmap(const char* path, double scale, bool fromMaskCache)
{
    // fromMaskCache goes to the manager only and has no part in the admission.
    return Admit(path, scale) ? shared.GetScaledBitmap(path, scale, fromMaskCache) : nullptr;
}

} // namespace Velmo::AppEngine
