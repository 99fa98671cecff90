// A picture's data in a form resource: the graphic's class name, then the
// graphic's own stream form. The bytes are the data; a picture that reads
// is written back and read again.

#include <string>

#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/core/form_resource.h"
#include "platform/hostlib/visual/pictures.h"
#include "tests/fuzz/harness.h"
#include "tests/platform/hostlib/visual/graphic_holders.h"

using namespace hostlib;
using visualtest::TPictureHolder;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        RegisterClasses({TPictureHolder::StaticClass()});
        return true;
    }();
    (void)registered;
    const std::string text = "Holder : TPictureHolder {\n  Picture.Data = hex{" + visualtest::HexText(data, size) + "};\n}\n";
    quelvo::fuzz::Guarded<Exception>([&] {
        ObjectPtr<TComponent> holder(CreateFromFormResource(text, "fuzz.form", nullptr));
        const std::string written = WriteFormResource(holder.get());
        ObjectPtr<TComponent> again(CreateFromFormResource(written, "written.form", nullptr));
    });
    return 0;
}
