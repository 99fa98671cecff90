// A picture's data in a form resource: the graphic's class name, then the
// graphic's own stream form. The bytes are the data; a picture that reads
// is written back and read again.

#include <string>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/pictures.h"
#include "tests/fuzz/harness.h"

namespace {

using namespace hostlib;

class TPictureHolder : public TComponent {
public:
    static TClass StaticClass()
    {
        return DefineClass<TPictureHolder, TComponent>(
            "TPictureHolder", [](ClassBuilder<TPictureHolder>& b) { b.Property("Picture", &TPictureHolder::Picture); });
    }
    TClass ClassType() const override { return StaticClass(); }
    TPicture* Picture() const { return picture_.get(); }

private:
    ObjectPtr<TPicture> picture_{CreateObject<TPicture>()};
};

std::string Hex(const std::uint8_t* data, std::size_t size)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        RegisterClasses({TPictureHolder::StaticClass()});
        return true;
    }();
    (void)registered;
    const std::string text = "Holder : TPictureHolder {\n  Picture.Data = hex{" + Hex(data, size) + "};\n}\n";
    quelvo::fuzz::Guarded<Exception>([&] {
        ObjectPtr<TComponent> holder(CreateFromFormResource(text, "fuzz.form", nullptr));
        const std::string written = WriteFormResource(holder.get());
        ObjectPtr<TComponent> again(CreateFromFormResource(written, "written.form", nullptr));
    });
    return 0;
}
