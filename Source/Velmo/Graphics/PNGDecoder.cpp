/*
 * Decodes a PNG from a file or from memory into premultiplied BGRA. Both entry points put their
 * source into a DecodeState, Decode runs libpng on it, and Finish hands over either the pixels or
 * the error text. The libpng callbacks reach the same state through the pointers registered with
 * the library.
 */
#include "Velmo/Graphics/PNGDecoder.h"

#include <png.h>

#include "Velmo/System/RegularFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace Velmo::Graphics
{

bool IsPictureSizeAllowed(int64_t width, int64_t height)
{
    // Bounding the sides first leaves the pixel count as the second limit: 16384 x 4096 is exactly
    // 2^26 and passes, 16384 x 4097 does not.
    if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
        return false;
    int64_t pixels = 0;
    return !__builtin_mul_overflow(width, height, &pixels) && pixels <= kMaxPicturePixels;
}

namespace
{

// Everything the decoder allocates lives here, so that a long jump out of libpng
// can free it: no C++ object with a destructor is alive inside the jump's scope.
struct DecodeState
{
    FILE* file = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_bytep* rows = nullptr;
    uint8_t* bytes = nullptr;
    int width = 0;
    int height = 0;
    bool transparent = false;
    char error[200] = "";
};

// libpng requires that an error handler not return. The text is copied into the state, cut to fit,
// and the jump lands at the setjmp in Decode.
void OnError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<DecodeState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof(state->error), "%s", message ? message : "libpng error");
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadMemory(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<DecodeState*>(png_get_io_ptr(png));
    // Comparing with the remaining bytes avoids a sum that could wrap; offset never passes size,
    // so the subtraction cannot either.
    if (length > state->size - state->offset)
        png_error(png, "file truncated");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

// Pointers are cleared once freed, so a second call does no harm. With keepPixels the pixel block
// survives for Finish to hand over.
void Release(DecodeState& s, bool keepPixels)
{
    if (s.png)
        png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, nullptr);
    s.png = nullptr;
    s.info = nullptr;
    std::free(s.rows);
    s.rows = nullptr;
    if (!keepPixels)
    {
        std::free(s.bytes);
        s.bytes = nullptr;
    }
}

// Runs under libpng's error recovery; only plain data in scope.
bool Decode(DecodeState& s)
{
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnError, OnWarning);
    if (!s.png)
    {
        std::snprintf(s.error, sizeof(s.error), "out of memory");
        return false;
    }
    s.info = png_create_info_struct(s.png);
    if (!s.info)
    {
        std::snprintf(s.error, sizeof(s.error), "out of memory");
        Release(s, false);
        return false;
    }
    // Errors in the libpng calls below come back here with a nonzero value. What must be freed is
    // kept in s, because locals changed after setjmp may be indeterminate after the jump.
    if (setjmp(png_jmpbuf(s.png)))
    {
        Release(s, false);
        return false;
    }
    png_set_user_limits(s.png, kMaxPictureSide, kMaxPictureSide);
    png_set_chunk_malloc_max(s.png, 8u << 20);
    if (s.file)
        png_init_io(s.png, s.file);
    else
        png_set_read_fn(s.png, &s, ReadMemory);
    png_read_info(s.png, s.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colorType = 0, interlace = 0;
    png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
    // The user limits above bound only the sides, so the pixel count is checked here, before the
    // pixel buffer is allocated.
    if (!IsPictureSizeAllowed(width, height))
    {
        std::snprintf(s.error, sizeof(s.error), "picture of %u x %u pixels is too large", unsigned(width),
                      unsigned(height));
        Release(s, false);
        return false;
    }
    // Together these steps turn every colour type into four 8-bit channels; the filler adds a byte
    // only where there is no alpha.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_expand(s.png);
    if (colorType == PNG_COLOR_TYPE_GRAY)
        png_set_expand_gray_1_2_4_to_8(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(s.png);
    if (depth == 16)
        png_set_strip_16(s.png);
    if (depth < 8)
        png_set_packing(s.png);
    png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s.png);
    if (interlace != PNG_INTERLACE_NONE)
        png_set_interlace_handling(s.png);
    // Must follow the transformations, so that the row size checked next reflects them. A larger
    // row would make png_read_image write past its slot in the buffer.
    png_read_update_info(s.png, s.info);
    if (png_get_rowbytes(s.png, s.info) != size_t(width) * 4)
    {
        std::snprintf(s.error, sizeof(s.error), "unexpected row layout");
        Release(s, false);
        return false;
    }

    s.width = int(width);
    s.height = int(height);
    const size_t stride = size_t(width) * 4;
    s.bytes = static_cast<uint8_t*>(std::calloc(height, stride));
    s.rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!s.bytes || !s.rows)
    {
        std::snprintf(s.error, sizeof(s.error), "out of memory");
        Release(s, false);
        return false;
    }
    for (png_uint_32 i = 0; i < height; ++i)
        s.rows[i] = s.bytes + i * stride;
    png_read_image(s.png, s.rows);
    // No libpng call follows, so the jump target is no longer needed; only the pixel block is
    // kept.
    Release(s, true);

    // RGBA to premultiplied BGRA, rounded to nearest.
    bool opaque = true;
    uint8_t* p = s.bytes;
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i, p += 4)
    {
        // All four channels are read first because red and blue swap places within the same bytes.
        // Red 200 at alpha 128 gives (25600 + 127) / 255 = 100.
        const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
        p[0] = uint8_t((b * a + 127) / 255);
        p[1] = uint8_t((g * a + 127) / 255);
        p[2] = uint8_t((r * a + 127) / 255);
        opaque = opaque && a == 255;
    }
    s.transparent = !opaque;
    return true;
}

bool Finish(DecodeState& s, bool ok, PNGPixels& pixels, std::string* error)
{
    if (!ok)
    {
        if (error)
            *error = s.error;
        return false;
    }
    pixels.width = s.width;
    pixels.height = s.height;
    pixels.hasTransparency = s.transparent;
    // The block came from calloc, and the pointer's deleter frees it with std::free.
    pixels.bytes.reset(s.bytes);
    return true;
}

} // namespace

bool DecodePNGFile(const char* path, PNGPixels& pixels, std::string* error)
{
    DecodeState s;
    if (!path || !(s.file = System::OpenRegularFileStream(path, "PNG file")))
    {
        if (error)
            *error = "cannot open the file";
        return false;
    }
    const bool ok = Decode(s);
    std::fclose(s.file);
    return Finish(s, ok, pixels, error);
}

bool DecodePNGData(const uint8_t* data, size_t size, PNGPixels& pixels, std::string* error)
{
    DecodeState s;
    s.data = data;
    // Null data counts as empty, so the first read fails as truncated.
    s.size = data ? size : 0;
    const bool ok = Decode(s);
    return Finish(s, ok, pixels, error);
}

} // namespace Velmo::Graphics
