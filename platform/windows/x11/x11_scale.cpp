/*
 * Turns the scale settings of the environment and the display into one factor. Each candidate is
 * parsed strictly, then range-checked and rounded. The first to pass both wins, so a malformed or
 * out-of-range value falls through to the next source.
 */
#include "platform/windows/x11/x11_scale.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace quelvo::win::x11 {

namespace {

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

std::optional<double> Number(const std::string& text)
{
    const std::string t = Trimmed(text);
    double v = 0;
    const char* end = t.data() + t.size();
    auto [ptr, ec] = std::from_chars(t.data(), end, v);
    // The whole text must be the number: "2x" stops short of the end and is refused, as are empty
    // text, infinity and NaN.
    if (t.empty() || ec != std::errc{} || ptr != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A factor within what we show, in quarter steps; none for what is not one.
std::optional<double> Usable(std::optional<double> factor)
{
    // 0.875 is the lowest factor that rounds to 1 (3.5 quarters go up to 4); 1.3 is 5.2 quarters
    // and becomes 1.25.
    if (!factor || *factor < 0.875 || *factor > 4.0) return std::nullopt;
    return std::max(1.0, std::round(*factor * 4) / 4);
}

}  // namespace

std::string ResourceValue(const std::string& xresources, const std::string& name)
{
    std::size_t start = 0;
    while (start < xresources.size()) {
        std::size_t end = xresources.find('\n', start);
        if (end == std::string::npos) end = xresources.size();
        const std::string line = xresources.substr(start, end - start);
        // For a last line without a newline, end is the size, so start passes it and the loop
        // ends.
        start = end + 1;
        const auto colon = line.find(':');
        if (colon != std::string::npos && Trimmed(line.substr(0, colon)) == name) return Trimmed(line.substr(colon + 1));
    }
    return {};
}

double ChooseScale(const ScaleSources& s)
{
    // A missing resource gives empty text, which is no number, so this choice drops out; 120 dpi
    // counts as 1.25.
    std::optional<double> dpi = Number(ResourceValue(s.xresources, "Xft.dpi"));
    const std::optional<double> choices[] = {
        Number(s.quelvoScale),
        Number(s.gdkScale),
        Number(s.qtScaleFactor),
        s.xsettingsScale > 0 ? std::optional<double>(s.xsettingsScale) : std::nullopt,
        dpi ? std::optional<double>(*dpi / 96.0) : std::nullopt,
    };
    for (const auto& choice : choices)
        if (auto factor = Usable(choice)) return *factor;
    return 1.0;
}

ScaleSources ScaleSourcesFromEnvironment(int xsettingsScale, const std::string& xresources)
{
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    return ScaleSources{env("QUELVO_SCALE"), env("GDK_SCALE"), env("QT_SCALE_FACTOR"), xsettingsScale, xresources};
}

}  // namespace quelvo::win::x11
