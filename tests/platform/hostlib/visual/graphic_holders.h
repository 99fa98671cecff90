#pragma once
// Components that carry one graphic as a published property, as image
// editors carry their pictures and buttons their glyphs, and the hex text
// a form resource gives such a property's data in. Header-only, so that
// fuzz targets reading forms use the same holders as the tests.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/hostlib/core/component.h"
#include "platform/hostlib/visual/pictures.h"

namespace visualtest {

template <class Graphic, const char* HolderName, const char* PropertyName>
class TGraphicHolder : public hostlib::TComponent {
public:
    static hostlib::TClass StaticClass()
    {
        return hostlib::DefineClass<TGraphicHolder, hostlib::TComponent>(
            HolderName, [](hostlib::ClassBuilder<TGraphicHolder>& b) { b.Property(PropertyName, &TGraphicHolder::Value); });
    }
    hostlib::TClass ClassType() const override { return StaticClass(); }
    Graphic* Value() const { return value_.get(); }

private:
    hostlib::ObjectPtr<Graphic> value_{hostlib::CreateObject<Graphic>()};
};

inline constexpr char kPictureHolder[] = "TPictureHolder";
inline constexpr char kPicture[] = "Picture";
inline constexpr char kGlyphHolder[] = "TGlyphHolder";
inline constexpr char kGlyph[] = "Glyph";

// "Picture" holds a picture of any graphic class; "Glyph" a bitmap.
using TPictureHolder = TGraphicHolder<hostlib::TPicture, kPictureHolder, kPicture>;
using TGlyphHolder = TGraphicHolder<hostlib::TBitmap, kGlyphHolder, kGlyph>;

// Bytes as the digits of a form resource's hex{...} value.
inline std::string HexText(const std::uint8_t* data, std::size_t size)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

}  // namespace visualtest
