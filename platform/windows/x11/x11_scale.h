#pragma once
// The desktop's scale factor. Programs keep working in 96-dpi pixels; the
// X11 display shows them at the factor the desktop's own toolkits use, so
// a program sits among the others at the same size.

#include <map>
#include <string>

namespace quelvo::win::x11 {

// What the desktop says, each empty or 0 when it says nothing.
struct ScaleSources {
    std::string quelvoScale;    // QUELVO_SCALE: the user's own choice
    std::string gdkScale;       // GDK_SCALE
    std::string qtScaleFactor;  // QT_SCALE_FACTOR
    int xsettingsScale = 0;     // Gdk/WindowScalingFactor of the XSETTINGS manager
    std::string xresources;     // the RESOURCE_MANAGER text (Xft.dpi)
};

// The first source with a usable factor, in the order above; Xft.dpi counts
// as dpi / 96. Factors are kept between 1 and 4 in quarter steps (a factor
// below 1 would make text unreadably small); 1 when nothing says otherwise.
double ChooseScale(const ScaleSources& sources);

// The sources as this process and its display give them.
ScaleSources ScaleSourcesFromEnvironment(int xsettingsScale, const std::string& xresources);

// The value of a resource ("Xft.dpi") in a resource-manager text, or "".
std::string ResourceValue(const std::string& xresources, const std::string& name);

}  // namespace quelvo::win::x11
