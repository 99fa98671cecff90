/*
 * Turns icon, PNG and JPEG data into ARGB pixels and back, draws those pixels through GDI, and
 * keeps the table that maps file extensions to graphic classes. Loading runs from the stream
 * through the class's Decode into a scratch picture, which replaces the held one only after it
 * passes validation; Changed then drops whatever was derived from the old pixels. TPicture looks
 * up a class in the table, fills a new graphic and takes it over last, so a failed load leaves its
 * former graphic in place. The table is shared by the whole program, and its order decides which
 * extension is found first.
 */
#include "platform/hostlib/visual/pictures.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/graphics/cursor_file.h"
#include "platform/hostlib/core/filer.h"
#include "platform/hostlib/core/format.h"
#include "platform/hostlib/core/resources.h"
#include "platform/hostlib/visual/clipboard.h"
#include "platform/hostlib/core/streams.h"
#include "platform/system/little_endian.h"

namespace hostlib {

namespace gfx = quelvo::gfx;

namespace {

// Longest side accepted, in pixels. At 16384 by 16384 the pixels take 2^30 bytes, which still fits
// the 32-bit sizes that EncodeIcon computes.
constexpr int kMaxPictureSide = 16384;

// Consumes everything from the current position to the end, so a graphic has to be the last thing
// in its stream.
std::vector<std::uint8_t> ReadRest(TStream& stream)
{
    const std::int64_t size = stream.Size() - stream.Position();
    // Checked before the buffer is allocated. A negative size means the position is beyond the
    // end; the upper limit is 1 GiB.
    if (size < 0 || size > (std::int64_t{1} << 30)) throw EInvalidGraphic("Picture data too large");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (size > 0) stream.ReadBuffer(bytes.data(), size);
    return bytes;
}

bool ValidPicture(const gfx::Picture& p)
{
    // The sign tests come first because a negative side would turn into a huge number in the
    // casts. An empty picture, 0 by 0 with no pixels, is valid. Code that indexes pixels by row *
    // width + x relies on the size match.
    return p.width >= 0 && p.height >= 0 && p.width <= kMaxPictureSide && p.height <= kMaxPictureSide &&
           p.pixels.size() == static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height);
}

// Neither reader checks bounds: the caller must know that two or four bytes exist from that
// position.
std::uint32_t Read16(const std::vector<std::uint8_t>& b, std::size_t at) { return quelvo::sys::ReadLe16(&b[at]); }
std::uint32_t Read32(const std::vector<std::uint8_t>& b, std::size_t at) { return quelvo::sys::ReadLe32(&b[at]); }
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    // Low half first gives little-endian order: 40 is written as 28 00 00 00 in hex.
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// One icon image stored as a device-independent bitmap: colour rows then
// the AND mask, both bottom-up, the header's height doubled.
bool DecodeIconDib(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t size, gfx::Picture& out,
                   std::string& error)
{
    // DecodeIcon has already checked that at + size lies inside b, so staying below end is enough
    // for every read here.
    const std::size_t end = at + size;
    // The fields read below lie within the first 40 bytes. A longer header is accepted, and the
    // palette is then looked for after its stated length.
    if (size < 40 || Read32(b, at) < 40 || Read32(b, at) > size) return error = "icon image header truncated", false;
    const std::uint32_t headerSize = Read32(b, at);
    const auto width = static_cast<std::int32_t>(Read32(b, at + 4));
    const auto doubled = static_cast<std::int32_t>(Read32(b, at + 8));
    const std::uint32_t bpp = Read16(b, at + 14);
    const std::uint32_t compression = Read32(b, at + 16);
    std::uint32_t colours = Read32(b, at + 32);
    // A doubled height of 0 or 1 would leave no rows, and a negative one is refused as well.
    if (width <= 0 || width > kMaxPictureSide || doubled <= 1 || doubled / 2 > kMaxPictureSide) return error = "icon size invalid", false;
    if (compression != 0) return error = "compressed icon images are not supported", false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return error = "icon bit count invalid", false;
    const int height = doubled / 2;
    // Zero in the header stands for a full palette: 16 entries at 4 bits, 256 at 8 bits.
    if (bpp <= 8 && colours == 0) colours = 1u << bpp;
    // Deeper images hold their colours directly, so a palette count in the header is ignored and
    // takes up no space.
    if (bpp > 8) colours = 0;
    if (colours > 256) return error = "icon palette too large", false;
    // The offsets are 64-bit so that large header values cannot wrap round before they are
    // compared with end.
    const std::uint64_t paletteAt = at + headerSize;
    const std::uint64_t xorAt = paletteAt + std::uint64_t{colours} * 4;
    // Rows are padded to four bytes. A 17 pixel row at 24 bits has 51 bytes: (408 + 31) / 32 = 13
    // words, so the stride is 52.
    const std::uint64_t xorStride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
    const std::uint64_t andAt = xorAt + xorStride * height;
    const std::uint64_t andStride = ((std::uint64_t(width) + 31) / 32) * 4;
    // Only a 32-bit image may lack its mask, since it can carry alpha of its own. Checking andAt
    // against end also covers the palette and the colour rows before it.
    const bool hasMask = andAt + andStride * height <= end;
    if (andAt > end || (!hasMask && bpp != 32)) return error = "icon image data truncated", false;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    out.sourceBits = static_cast<int>(bpp);
    bool anyAlpha = false;
    for (int row = 0; row < height; ++row) {
        // The last stored row is the top one, so row 0 reads from height - 1.
        const std::size_t src = static_cast<std::size_t>(xorAt + xorStride * (height - 1 - row));
        for (int x = 0; x < width; ++x) {
            gfx::Pixel p = 0;
            if (bpp == 32) {
                const std::size_t q = src + static_cast<std::size_t>(x) * 4;
                p = Read32(b, q);
                // Some 32-bit icons leave the alpha byte zero everywhere. One nonzero value is
                // enough to treat the alpha as real.
                if (p >> 24) anyAlpha = true;
            } else if (bpp == 24) {
                const std::size_t q = src + static_cast<std::size_t>(x) * 3;
                p = 0xFF000000u | (b[q + 2] << 16) | (b[q + 1] << 8) | b[q];
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * bpp;
                const unsigned byte = b[src + bit / 8];
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4,
                // so the shift is 8 - 4 - 4 = 0 and the low half of the byte is taken.
                const unsigned index = (byte >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                // The header may declare fewer colours than the bit count can address, and an
                // index past them would read pixel data as a colour.
                if (index >= colours) return error = "icon colour index out of range", false;
                const std::size_t q = static_cast<std::size_t>(paletteAt) + index * 4;
                p = 0xFF000000u | (b[q + 2] << 16) | (b[q + 1] << 8) | b[q];
            }
            out.pixels[static_cast<std::size_t>(row) * width + x] = p;
        }
    }
    // With real alpha the mask is not consulted at all.
    if (bpp == 32 && anyAlpha) {
        out.hasAlpha = true;
        return true;
    }
    for (int row = 0; row < height; ++row) {
        const std::size_t src = static_cast<std::size_t>(andAt + andStride * (height - 1 - row));
        for (int x = 0; x < width; ++x) {
            gfx::Pixel& p = out.pixels[static_cast<std::size_t>(row) * width + x];
            // A set mask bit means transparent, with the leftmost pixel in the top bit. Without a
            // mask the pixel becomes opaque, which keeps a 32-bit image with all-zero alpha
            // visible.
            const bool transparent = hasMask && ((b[src + x / 8] >> (7 - x % 8)) & 1);
            // Only the alpha byte changes, so the colour under a transparent pixel is kept.
            p = transparent ? (p & 0x00FFFFFF) : (p | 0xFF000000u);
        }
    }
    out.hasAlpha = true;
    return true;
}

// Accepts icon (1) and cursor (2) files, picks one image from the directory and hands it to the
// PNG or the bitmap decoder.
bool DecodeIcon(const std::vector<std::uint8_t>& b, gfx::Picture& out, std::string& error)
{
    if (b.size() < 6 || Read16(b, 0) != 0 || (Read16(b, 2) != 1 && Read16(b, 2) != 2))
        return error = "not an icon", false;
    const std::uint32_t count = Read16(b, 4);
    // Six header bytes and 16 per entry must be present before any entry is read.
    if (count == 0 || 6 + std::size_t{count} * 16 > b.size()) return error = "icon directory truncated", false;
    // The largest image, then the deepest.
    std::size_t best = 0;
    std::uint64_t bestScore = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t e = 6 + std::size_t{i} * 16;
        // A side is stored in one byte, where 0 stands for 256.
        const std::uint64_t w = b[e] ? b[e] : 256, h = b[e + 1] ? b[e + 1] : 256;
        // The area sits above the low eight bits and the depth is capped at 255, so depth only
        // breaks ties of area. 48 by 48 at 8 bits gives 589832 and beats 32 by 32 at 32 bits with
        // 262176. On equal scores the earlier entry stays.
        const std::uint64_t score = (w * h) << 8 | std::min<std::uint32_t>(Read16(b, e + 6), 255);
        if (i == 0 || score > bestScore) {
            best = e;
            bestScore = score;
        }
    }
    const std::uint64_t size = Read32(b, best + 8);
    const std::uint64_t offset = Read32(b, best + 12);
    // The sum is done in 64 bits, so two large 32-bit values cannot wrap. The minimum size lets
    // the signature below be compared without running past the end.
    if (offset + size > b.size() || size < 8) return error = "icon image outside the file", false;
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G'};
    if (std::equal(std::begin(kPng), std::end(kPng), b.begin() + static_cast<std::ptrdiff_t>(offset))) {
        std::vector<std::uint8_t> png(b.begin() + static_cast<std::ptrdiff_t>(offset),
                                      b.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return gfx::ReadPng(png, out, error);
    }
    return DecodeIconDib(b, static_cast<std::size_t>(offset), static_cast<std::size_t>(size), out, error);
}

// Writes an icon file with a single 32-bit image: directory, header, colour rows, then the mask,
// in the layout that DecodeIconDib reads.
std::vector<std::uint8_t> EncodeIcon(const gfx::Picture& p)
{
    const std::uint32_t w = static_cast<std::uint32_t>(p.width), h = static_cast<std::uint32_t>(p.height);
    const std::uint32_t andStride = ((w + 31) / 32) * 4;
    // A 16 by 16 icon has 40 header bytes, 1024 of colour and 16 mask rows of 4 bytes, 1128 in
    // all.
    const std::uint32_t imageSize = 40 + w * h * 4 + andStride * h;
    std::vector<std::uint8_t> b;
    Put16(b, 0);
    Put16(b, 1);
    Put16(b, 1);
    // Sides of 256 and more are written as 0; the bitmap header below holds the real size.
    b.push_back(static_cast<std::uint8_t>(w >= 256 ? 0 : w));
    b.push_back(static_cast<std::uint8_t>(h >= 256 ? 0 : h));
    b.push_back(0);
    b.push_back(0);
    Put16(b, 1);
    Put16(b, 32);
    Put32(b, imageSize);
    // The image starts right after the 6 byte header and the one 16 byte entry.
    Put32(b, 22);
    Put32(b, 40);
    Put32(b, w);
    // The doubled height counts the colour rows and the mask rows together.
    Put32(b, h * 2);
    Put16(b, 1);
    Put16(b, 32);
    // The fields so far take 16 bytes, and these 24 fill the header up to 40.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    for (std::uint32_t row = 0; row < h; ++row)
        for (std::uint32_t x = 0; x < w; ++x) Put32(b, p.pixels[static_cast<std::size_t>(h - 1 - row) * w + x]);
    for (std::uint32_t row = 0; row < h; ++row) {
        std::vector<std::uint8_t> mask(andStride, 0);
        // Only fully transparent pixels are masked. For x = 10 that is byte 1, bit 0x80 >> 2 =
        // 0x20. A picture whose alpha is zero everywhere depends on this mask to load as
        // transparent again, because the decoder then ignores the alpha.
        for (std::uint32_t x = 0; x < w; ++x)
            if ((p.pixels[static_cast<std::size_t>(h - 1 - row) * w + x] >> 24) == 0) mask[x / 8] |= 0x80 >> (x % 8);
        b.insert(b.end(), mask.begin(), mask.end());
    }
    return b;
}

std::vector<TFileFormat>& Formats()
{
    static std::vector<TFileFormat> formats;
    static bool initialised = false;
    // A flag, not a test for an empty table, so built-in formats that were unregistered do not
    // come back.
    if (!initialised) {
        initialised = true;
        formats = {
            {"bmp", "Bitmaps", TBitmap::StaticClass()},
            {"ico", "Icons", TIcon::StaticClass()},
            {"png", "Portable network graphics", TPngImage::StaticClass()},
            {"jpg", "JPEG image file", TJPEGImage::StaticClass()},
            {"jpeg", "JPEG image file", TJPEGImage::StaticClass()},
            {"wmf", "Metafiles", TMetafile::StaticClass()},
            {"emf", "Enhanced metafiles", TMetafile::StaticClass()},
        };
    }
    return formats;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

void DrawPixels(HDC dc, const RECT& rect, const gfx::Picture& picture)
{
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    // An empty picture or an empty or inverted rectangle draws nothing.
    if (!ValidPicture(picture) || picture.width == 0 || picture.height == 0 || w <= 0 || h <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biWidth = picture.width;
    // The negative height makes the bitmap top-down, so its rows match the picture's and can be
    // copied straight through.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bmp) return;
    auto* out = static_cast<gfx::Pixel*>(bits);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bmp);
    if (!picture.hasAlpha) {
        // Opaque: blending at full alpha is a copy, without weighing each
        // pixel of a large picture for the few a small rectangle shows.
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) out[i] = picture.pixels[i] | 0xFF000000u;
        StretchBlt(dc, rect.left, rect.top, w, h, mem, 0, 0, picture.width, picture.height, SRCCOPY);
    } else {
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            const gfx::Pixel p = picture.pixels[i];
            const unsigned a = p >> 24;
            // AlphaBlend expects colours already multiplied by their alpha, while the picture
            // holds them straight. Adding 127 rounds to the nearest value: 200 at alpha 128 gives
            // (25600 + 127) / 255 = 100.
            auto scale = [a](unsigned v) { return (v * a + 127) / 255; };
            out[i] = (a << 24) | (scale((p >> 16) & 0xFF) << 16) | (scale((p >> 8) & 0xFF) << 8) | scale(p & 0xFF);
        }
        BLENDFUNCTION blend;
        blend.AlphaFormat = AC_SRC_ALPHA;
        AlphaBlend(dc, rect.left, rect.top, w, h, mem, 0, 0, picture.width, picture.height, blend);
    }
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bmp);
}

// ---- TPixelGraphic ---------------------------------------------------------------------

TClass TPixelGraphic::StaticClass() { return DefineClass<TPixelGraphic, TGraphic>("TPixelGraphic"); }

// Crops or extends at the right and bottom without scaling. Going from 4 by 2 to 3 by 3 drops the
// last column and adds a row of zeros, which is transparent if the picture has alpha and is drawn
// black if not.
void TPixelGraphic::SetSize(int width, int height)
{
    if (width < 0 || height < 0 || width > kMaxPictureSide || height > kMaxPictureSide) throw EInvalidGraphic("Invalid picture size");
    gfx::Picture resized;
    resized.width = width;
    resized.height = height;
    resized.hasAlpha = picture_.hasAlpha;
    resized.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (int y = 0; y < std::min(height, picture_.height); ++y)
        for (int x = 0; x < std::min(width, picture_.width); ++x)
            resized.pixels[static_cast<std::size_t>(y) * width + x] = picture_.pixels[static_cast<std::size_t>(y) * picture_.width + x];
    picture_ = std::move(resized);
    Changed();
}

void TPixelGraphic::SetPixels(const gfx::Picture& picture)
{
    // Refused before anything is stored, so the current pixels survive the exception.
    if (!ValidPicture(picture)) throw EInvalidGraphic("Invalid picture size");
    picture_ = picture;
    Changed();
}

void TPixelGraphic::LoadFromStream(TStream& stream)
{
    const auto bytes = ReadRest(stream);
    // Decoding goes into a local picture, so picture_ is replaced only by a complete and valid
    // result.
    gfx::Picture picture;
    std::string error;
    if (!Decode(bytes, picture, error) || !ValidPicture(picture))
        throw EInvalidGraphic(std::string(FormatName()) + " is not valid" + (error.empty() ? "" : ": " + error));
    picture_ = std::move(picture);
    Changed();
}

void TPixelGraphic::SaveToStream(TStream& stream)
{
    const auto bytes = Encode();
    // An empty encoding writes nothing and raises no error.
    if (!bytes.empty()) stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TPixelGraphic::Draw(TCanvas& canvas, const RECT& rect) { DrawPixels(canvas.Handle(), rect, picture_); }

void TPixelGraphic::Assign(TPersistent* source)
{
    if (auto* other = As<TPixelGraphic>(source)) {
        SetPixels(other->picture_);
        return;
    }
    if (auto* bitmap = As<TBitmap>(source)) {
        gfx::Picture p = bitmap->ToPicture();
        // A bitmap source is made fully opaque, whatever its top bytes hold.
        p.hasAlpha = false;
        for (auto& px : p.pixels) px |= 0xFF000000u;
        SetPixels(p);
        return;
    }
    TGraphic::Assign(source);
}

void TPixelGraphic::AssignTo(TPersistent* dest)
{
    if (auto* bitmap = As<TBitmap>(dest)) {
        bitmap->LoadFromPicture(picture_);
        return;
    }
    TGraphic::AssignTo(dest);
}

// ---- TIcon -------------------------------------------------------------------------------

TClass TIcon::StaticClass() { return DefineClass<TIcon, TPixelGraphic>("TIcon"); }

TIcon::~TIcon()
{
    if (handle_) DestroyIcon(handle_);
}

void TIcon::Changed()
{
    // The handle was built from the old pixels. It is destroyed before the base class is told of
    // the change, so a listener that asks for Handle gets a new one.
    if (handle_) DestroyIcon(handle_);
    handle_ = nullptr;
    TPixelGraphic::Changed();
}

// Creates the handle on first request and keeps it until the pixels change, so callers must
// neither destroy it nor hold it across a change. An empty icon gives nullptr.
HICON TIcon::Handle()
{
    if (!handle_ && picture_.width > 0 && picture_.height > 0) {
        HBITMAP colour = gfx::CreateBitmapFromPicture(picture_);
        HBITMAP mask = CreateBitmap(picture_.width, picture_.height, 1, 1, nullptr);
        ICONINFO info;
        info.hbmColor = colour;
        info.hbmMask = mask;
        handle_ = CreateIconIndirect(&info);
        // CreateIconIndirect copies both bitmaps, so they are released here.
        DeleteObject(colour);
        DeleteObject(mask);
    }
    return handle_;
}

void TIcon::SetHandle(HICON icon)
{
    ICONINFO info;
    if (!icon || !GetIconInfo(icon, &info)) throw EInvalidGraphic("Icon image is not valid");
    gfx::Picture p;
    // A black and white icon has no colour bitmap and is refused.
    const bool ok = info.hbmColor && gfx::PictureFromBitmap(info.hbmColor, p);
    // GetIconInfo hands out new bitmaps that the receiver must delete, so both go before the
    // exception can be raised.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (!ok) throw EInvalidGraphic("Icon image is not valid");
    SetPixels(p);
}

void TIcon::LoadFromResourceName(const std::string& name)
{
    TResourceStream resource(name, restype::Icon);
    LoadFromStream(resource);
}

HCURSOR LoadCursorFromResourceName(const std::string& name)
{
    TResourceStream resource(name, restype::Cursor);
    std::string error;
    HCURSOR cursor = gfx::CreateCursorFromFile(ReadRest(resource), error);
    if (!cursor) throw EInvalidGraphic("Cursor " + name + " is not valid: " + error);
    return cursor;
}

bool TIcon::Decode(const std::vector<std::uint8_t>& bytes, gfx::Picture& picture, std::string& error)
{
    return DecodeIcon(bytes, picture, error);
}

std::vector<std::uint8_t> TIcon::Encode() { return picture_.width > 0 ? EncodeIcon(picture_) : std::vector<std::uint8_t>{}; }

// ---- TPngImage / TJPEGImage / TMetafile -------------------------------------------------------

TClass TPngImage::StaticClass() { return DefineClass<TPngImage, TPixelGraphic>("TPngImage"); }

bool TPngImage::Decode(const std::vector<std::uint8_t>& bytes, gfx::Picture& picture, std::string& error)
{
    // The header's size first, before any pixel is decoded.
    if (bytes.size() >= 24) {
        // PNG numbers are big-endian. After the 8 byte signature and 8 bytes of chunk length and
        // type, the width is at 16 and the height at 20, which is why 24 bytes are needed.
        auto be32 = [&](std::size_t at) {
            return (std::uint32_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
        };
        if (be32(16) > kMaxPictureSide || be32(20) > kMaxPictureSide) return error = "PNG image too large", false;
    }
    return gfx::DetectPictureFormat(bytes) == gfx::PictureFormat::Png ? gfx::ReadPng(bytes, picture, error)
                                                                      : (error = "not a PNG image", false);
}

std::vector<std::uint8_t> TPngImage::Encode() { return gfx::WritePng(picture_); }

TClass TJPEGImage::StaticClass() { return DefineClass<TJPEGImage, TPixelGraphic>("TJPEGImage"); }

// Limits the value to 1 to 100. Data already held is not encoded again until Compress is called or
// the pixels change.
void TJPEGImage::SetCompressionQuality(int value) { quality_ = std::clamp(value, 1, 100); }

void TJPEGImage::Changed()
{
    // Data just loaded or copied stays; any other change makes it stale.
    if (!keepData_) data_.clear();
    keepData_ = false;
    TPixelGraphic::Changed();
}

void TJPEGImage::Compress()
{
    // JPEG stores no alpha, so a copy is made opaque for the encoder. picture_ itself keeps its
    // exact pixels, not the lossy result.
    gfx::Picture opaque = picture_;
    for (auto& p : opaque.pixels) p |= 0xFF000000u;
    data_ = picture_.width > 0 ? gfx::WriteJpeg(opaque, quality_) : std::vector<std::uint8_t>{};
}

void TJPEGImage::SaveToStream(TStream& stream)
{
    // Data kept from loading is written back unchanged, so loading and saving loses no quality.
    // The pixels are encoded only when there is no such data.
    if (data_.empty()) Compress();
    if (!data_.empty()) stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TJPEGImage::Assign(TPersistent* source)
{
    if (auto* other = As<TJPEGImage>(source)) {
        const std::vector<std::uint8_t> data = other->data_;
        quality_ = other->quality_;
        // Must be set before SetPixels, whose call to Changed would otherwise clear the data just
        // copied. If the source has no data, it stays empty and the next save encodes.
        keepData_ = true;
        data_ = data;
        SetPixels(other->picture_);
        return;
    }
    TPixelGraphic::Assign(source);
}

bool TJPEGImage::Decode(const std::vector<std::uint8_t>& bytes, gfx::Picture& picture, std::string& error)
{
    if (gfx::DetectPictureFormat(bytes) != gfx::PictureFormat::Jpeg) return error = "not a JPEG image", false;
    if (!gfx::ReadJpeg(bytes, picture, error)) return false;
    picture.hasAlpha = false;
    // The loaded data is what saving writes back.
    keepData_ = true;
    data_ = bytes;
    return true;
}

std::vector<std::uint8_t> TJPEGImage::Encode()
{
    if (data_.empty()) Compress();
    return data_;
}

TClass TMetafile::StaticClass() { return DefineClass<TMetafile, TGraphic>("TMetafile"); }

// The wmf and emf entries still lead here, so such a file reports an invalid metafile instead of
// an unknown extension.
void TMetafile::LoadFromStream(TStream&) { throw EInvalidGraphic("Metafile is not valid"); }

// ---- registry --------------------------------------------------------------------------------

void RegisterFileFormat(const std::string& extension, const std::string& description, TClass graphicClass)
{
    if (!graphicClass || !graphicClass->InheritsFrom(TGraphic::StaticClass()))
        throw EInvalidGraphic("Not a graphic class");
    std::string ext = Lower(extension);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    auto& formats = Formats();
    // An extension has one entry at most. Registering it again replaces the class and moves the
    // entry to the end, which also changes its place in filters and lookups.
    formats.erase(std::remove_if(formats.begin(), formats.end(), [&](const TFileFormat& f) { return f.Extension == ext; }),
                  formats.end());
    formats.push_back(TFileFormat{ext, description, graphicClass});
}

void UnregisterGraphicClass(TClass graphicClass)
{
    auto& formats = Formats();
    // Removes every extension of exactly this class, such as both jpg and jpeg; classes derived
    // from it stay.
    formats.erase(std::remove_if(formats.begin(), formats.end(),
                                 [&](const TFileFormat& f) { return f.GraphicClass == graphicClass; }),
                  formats.end());
}

// This is the live table, not a copy, so registering or unregistering invalidates iterators into
// it.
const std::vector<TFileFormat>& FileFormats() { return Formats(); }

TClass GraphicClassForExtension(const std::string& extension)
{
    std::string ext = Lower(extension);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    for (const auto& f : Formats())
        if (f.Extension == ext) return f.GraphicClass;
    return nullptr;
}

TClass FindGraphicClass(const std::string& className)
{
    const std::string name = Lower(className);
    for (const auto& f : Formats())
        if (Lower(f.GraphicClass->ClassName()) == name) return f.GraphicClass;
    return nullptr;
}

// A null class selects all formats.
std::string GraphicFileMask(TClass graphicClass)
{
    std::string mask;
    for (const auto& f : Formats()) {
        if (graphicClass && !f.GraphicClass->InheritsFrom(graphicClass)) continue;
        if (!mask.empty()) mask += ';';
        mask += "*." + f.Extension;
    }
    return mask;
}

std::string GraphicFilter(TClass graphicClass)
{
    const std::string all = GraphicFileMask(graphicClass);
    std::string filter;
    int count = 0;
    for (const auto& f : Formats()) {
        if (graphicClass && !f.GraphicClass->InheritsFrom(graphicClass)) continue;
        filter += "|" + f.Description + " (*." + f.Extension + ")|*." + f.Extension;
        ++count;
    }
    // The combined entry appears only for two or more formats. TIcon alone gives "Icons
    // (*.ico)|*.ico" once the leading bar is removed, while TJPEGImage has two extensions and
    // starts with "All (*.jpg;*.jpeg)|*.jpg;*.jpeg".
    if (count > 1) filter = "All (" + all + ")|" + all + filter;
    else if (!filter.empty()) filter.erase(0, 1);
    return filter;
}

std::string GraphicExtension(TClass graphicClass)
{
    // An exact match goes before a derived class, wherever it stands in the table. TGraphic has no
    // entry of its own, so with the built-in table the second loop gives "bmp".
    for (const auto& f : Formats())
        if (f.GraphicClass == graphicClass) return f.Extension;
    for (const auto& f : Formats())
        if (graphicClass && f.GraphicClass->InheritsFrom(graphicClass)) return f.Extension;
    return "";
}

// ---- TPicture ---------------------------------------------------------------------------------

TClass TPicture::StaticClass() { return DefineClass<TPicture, TPersistent>("TPicture"); }

TPicture::~TPicture()
{
    if (graphic_) graphic_->Free();
}

// Takes ownership of graphic, which may be null. The new graphic is stored and connected before
// the old one is freed, so graphic_ never points to a freed object when OnChange runs.
void TPicture::Take(TGraphic* graphic)
{
    TGraphic* old = graphic_;
    graphic_ = graphic;
    if (graphic_) graphic_->OnChange = TNotifyEvent::Bind(this, &TPicture::GraphicChanged);
    if (old) old->Free();
    OnChange(this);
}

void TPicture::SetGraphic(TGraphic* graphic)
{
    // Copying the held graphic onto itself would be wasted work, so this returns without raising
    // OnChange.
    if (graphic == graphic_) return;
    if (!graphic) {
        Take(nullptr);
        return;
    }
    // The pointer owns the copy until Take gets it, so an exception in Assign frees it and leaves
    // the current graphic alone.
    ObjectPtr<TGraphic> copy(CreateInstance<TGraphic>(graphic->ClassType()));
    copy->Assign(graphic);
    Take(copy.release());
}

TBitmap* TPicture::Bitmap()
{
    // The returned object belongs to the picture and is valid only until another graphic replaces
    // it.
    if (!As<TBitmap>(graphic_)) Take(CreateObject<TBitmap>());
    return static_cast<TBitmap*>(graphic_);
}

TIcon* TPicture::Icon()
{
    if (!As<TIcon>(graphic_)) Take(CreateObject<TIcon>());
    return static_cast<TIcon*>(graphic_);
}

void TPicture::LoadFromFile(const std::string& path)
{
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "/a.b/file" has no extension, while
    // "/a.b/file.png" gives ".png".
    const std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot);
    TClass cls = GraphicClassForExtension(ext);
    if (!cls) throw EInvalidGraphic("Unknown picture file extension (" + ext + ")");
    ObjectPtr<TGraphic> graphic(CreateInstance<TGraphic>(cls));
    // Loaded before Take connects the change event, so listeners hear of one change, and of none
    // if loading fails.
    graphic->LoadFromFile(path);
    Take(graphic.release());
}

void TPicture::DefineProperties(TFiler& filer)
{
    TPersistent::DefineProperties(filer);
    // The last argument is false without a graphic or with an empty one. WriteData uses graphic_
    // without testing it and depends on this.
    filer.DefineBinaryProperty(
        "Data", [this](TStream& stream) { ReadData(stream); }, [this](TStream& stream) { WriteData(stream); },
        graphic_ && !graphic_->Empty());
}

// Only the classes of the known picture formats are made from a form.
void TPicture::ReadData(TStream& stream)
{
    std::uint8_t length = 0;
    // A stream with no data at all clears the picture.
    if (stream.Read(&length, 1) != 1) return Take(nullptr);
    std::string name(length, '\0');
    stream.ReadBuffer(name.data(), length);
    TClass cls = nullptr;
    // Goes through the whole table without stopping; jpg and jpeg share a class, so either entry
    // gives the same result.
    for (const auto& f : Formats())
        if (SameText(f.GraphicClass->ClassName(), name)) cls = f.GraphicClass;
    if (!cls) throw EInvalidGraphic("Unknown picture class " + name);
    ObjectPtr<TGraphic> graphic(CreateInstance<TGraphic>(cls));
    graphic->LoadFromStream(stream);
    Take(graphic.release());
}

void TPicture::WriteData(TStream& stream)
{
    const std::string name = graphic_->ClassName();
    // The length takes one byte, so a class name may have at most 255 characters. "TIcon" is
    // stored as 5 and five letters, followed by the icon file.
    const auto length = static_cast<std::uint8_t>(name.size());
    stream.WriteBuffer(&length, 1);
    stream.WriteBuffer(name.data(), length);
    graphic_->SaveToStream(stream);
}

void TPicture::SaveToFile(const std::string& path)
{
    // Without a graphic no file is written and no error is raised.
    if (graphic_) graphic_->SaveToFile(path);
}

void TPicture::Assign(TPersistent* source)
{
    // Null clears the picture, another picture gives a copy of its graphic, and a bare graphic is
    // copied directly. Any other source is left to the base class.
    if (!source) return SetGraphic(nullptr);
    if (auto* picture = As<TPicture>(source)) return SetGraphic(picture->graphic_);
    if (auto* graphic = As<TGraphic>(source)) return SetGraphic(graphic);
    TPersistent::Assign(source);
}

void TPicture::AssignTo(TPersistent* dest)
{
    // Lets a graphic be assigned from a picture: the held graphic is passed on, and the target's
    // own Assign decides how to convert it.
    if (graphic_ && As<TGraphic>(dest)) {
        static_cast<TGraphic*>(dest)->Assign(graphic_);
        return;
    }
    TPersistent::AssignTo(dest);
}

bool TPicture::SupportsClipboardFormat(UINT format) { return format == 2 || format == CF_PICTURE(); }

}  // namespace hostlib
