/*
 * Fills the shared dxOffice11 colours, brushes and bitmaps and draws gradients, frames, grips and
 * arrows with them. The colours come from a fixed table when a known Luna variant is active and
 * from mixtures of system colours otherwise; a second pass derives further colours, and brushes
 * and bitmaps are made last. The first CreateOffice11Colors builds the set, the matching last
 * ReleaseOffice11Colors frees the GDI objects, and RefreshOffice11Colors rebuilds them after a
 * change of theme or system colours. The routines that use the shared brushes need that set to
 * exist. Nothing here locks the shared state.
 */
#include "components/foundation/dxOffice11.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <vector>

#include "components/foundation/cxGraphics.h"
#include "components/foundation/dxThemeManager.h"
#include "platform/graphics/winuserdraw.h"
#include "platform/system/muldiv.h"
#include "platform/windows/winuser.h"

namespace quelvo_resources {
void Register_foundation();
}

using namespace hostlib;

namespace {

// Rows: schNormalColor, schHomestead, schMetallic; columns as the targets
// below.
constexpr COLORREF kSchemeColors[3][37] = {
    {RGB(221, 236, 254), RGB(129, 169, 226), RGB(158, 190, 245), RGB(195, 218, 249), RGB(0, 53, 145), RGB(117, 166, 241), RGB(255, 193, 118), RGB(255, 248, 211), RGB(255, 221, 152), RGB(254, 149, 82), RGB(59, 97, 156), RGB(123, 164, 224), RGB(39, 65, 118), RGB(255, 255, 255), RGB(106, 140, 203), RGB(241, 249, 255), RGB(42, 102, 201), RGB(196, 219, 249), RGB(0, 45, 150), RGB(246, 246, 246), RGB(255, 238, 194), RGB(0, 0, 128), RGB(255, 244, 204), RGB(255, 208, 145), RGB(255, 211, 142), RGB(254, 145, 78), RGB(203, 225, 252), RGB(255, 192, 111), RGB(254, 128, 62), RGB(169, 199, 240), RGB(0, 0, 0), RGB(141, 141, 141), RGB(190, 218, 251), RGB(251, 230, 148), RGB(196, 218, 250), RGB(0, 45, 150), RGB(55, 104, 185)},
    {RGB(244, 247, 222), RGB(183, 198, 145), RGB(217, 217, 167), RGB(242, 240, 228), RGB(96, 119, 107), RGB(176, 194, 140), RGB(255, 193, 118), RGB(255, 248, 211), RGB(255, 221, 152), RGB(254, 149, 82), RGB(96, 128, 88), RGB(181, 196, 143), RGB(81, 94, 51), RGB(255, 255, 255), RGB(96, 128, 88), RGB(244, 247, 222), RGB(116, 134, 94), RGB(225, 222, 173), RGB(117, 141, 94), RGB(244, 244, 238), RGB(255, 238, 194), RGB(63, 93, 56), RGB(255, 244, 204), RGB(255, 208, 145), RGB(255, 211, 142), RGB(254, 145, 78), RGB(216, 227, 182), RGB(255, 192, 111), RGB(254, 128, 62), RGB(197, 212, 159), RGB(0, 0, 0), RGB(141, 141, 141), RGB(175, 186, 145), RGB(251, 230, 148), RGB(242, 241, 228), RGB(96, 128, 88), RGB(115, 137, 84)},
    {RGB(243, 244, 250), RGB(153, 151, 181), RGB(215, 215, 229), RGB(243, 243, 247), RGB(118, 116, 146), RGB(179, 178, 200), RGB(255, 193, 118), RGB(255, 248, 211), RGB(255, 221, 152), RGB(254, 149, 82), RGB(124, 124, 148), RGB(147, 145, 176), RGB(84, 84, 117), RGB(255, 255, 255), RGB(110, 109, 143), RGB(255, 255, 255), RGB(122, 121, 153), RGB(219, 218, 228), RGB(124, 124, 148), RGB(253, 250, 255), RGB(255, 238, 194), RGB(75, 75, 111), RGB(255, 244, 204), RGB(255, 208, 145), RGB(255, 211, 142), RGB(254, 145, 78), RGB(214, 211, 231), RGB(255, 192, 111), RGB(254, 128, 62), RGB(192, 192, 211), RGB(0, 0, 0), RGB(141, 141, 141), RGB(229, 229, 235), RGB(251, 230, 148), RGB(243, 243, 247), RGB(124, 124, 148), RGB(112, 111, 145)},
};


// Entry i receives column i of kSchemeColors, so both must be reordered together. In each pair of
// mark colours the Colors2 entry comes before Colors1: in row 0, column 4, RGB(0, 53, 145), goes
// to dxOffice11BarMarkColors2[0]. An array of 37 with fewer initialisers would end in null
// pointers, which SchemeColors would write through.
TColor* const kSchemeTargets[37] = {
    &dxOffice11ToolbarsColor1,       &dxOffice11ToolbarsColor2,      &dxOffice11DockColor1,
    &dxOffice11DockColor2,           &dxOffice11BarMarkColors2[0],   &dxOffice11BarMarkColors1[0],
    &dxOffice11BarMarkColors2[1],    &dxOffice11BarMarkColors1[1],   &dxOffice11BarMarkColors2[2],
    &dxOffice11BarMarkColors1[2],    &dxOffice11BarBorderColors[0],  &dxOffice11BarBorderColors[1],
    &dxOffice11BarFingerColor1,      &dxOffice11BarFingerColor2,     &dxOffice11BarSeparatorColor1,
    &dxOffice11BarSeparatorColor2,   &dxOffice11BarFloatingBorderColor1, &dxOffice11BarFloatingBorderColor2,
    &dxOffice11DropDownBorderColor1, &dxOffice11MenuColor,           &dxOffice11ToolbarSelectedColor,
    &dxOffice11SelectedBorderColor,  &dxOffice11SelectedColor1,      &dxOffice11SelectedColor2,
    &dxOffice11SelectedDownColor1,   &dxOffice11SelectedDownColor2,  &dxOffice11OwnerControlDownedColor,
    &dxOffice11DownedColor,          &dxOffice11DownedSelectedColor, &dxOffice11DetachableColor,
    &dxOffice11TextEnabledColor,     &dxOffice11TextDisabledColor,   &dxOffice11GroupColor,
    &dxOffice11DayNavigatorSelectedColor, &dxOffice11OutlookControlColor, &dxOffice11OutlookBorderColor,
    &dxOffice11GroupRowTextColor,
};
// Indexed by the same row as kSchemeColors. FillTubeGradientRect reads the chosen value as a share
// of 200.
constexpr int kTubeFactors[3] = {41, 125, 40};

// The state behind the public functions that is not itself a public colour, brush or bitmap.
struct Palette {
    TOffice11Scheme scheme = schUnknown;
    bool xpStandard = false;
    // The share used with system colours; SchemeColors replaces it and SystemColors puts 75 back.
    int tubeFactor = 75;
    // Create calls not yet released. The brushes and bitmaps exist while this is above zero.
    int count = 0;
    // Holds each created brush once. Globals that merely share a handle are not listed, so no
    // handle is deleted twice.
    std::vector<HBRUSH> ownedBrushes;
};

Palette& P()
{
    // Built on first use, so the functions also work when called during another unit's static
    // initialisation.
    static Palette palette;
    return palette;
}

// Turns a system colour constant such as clBtnFace into its present RGB value. The result is a
// snapshot: it follows a later system change only through RefreshOffice11Colors.
TColor Rgb(TColor color) { return static_cast<TColor>(ColorToRGB(color)); }

// Asks the screen's device context which displayable colour is closest. With a limited palette the
// answer can differ from the input; the context must be released after each use.
TColor Nearest(TColor color)
{
    HDC dc = GetDC(nullptr);
    const COLORREF result = GetNearestColor(dc, ColorToRGB(color));
    ReleaseDC(nullptr, dc);
    return static_cast<TColor>(result);
}

std::string Upper(std::string text)
{
    // toupper is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Gives a known scheme only if visual styles are available, the theme name can be read, the file
// is luna.msstyles and the variant is one of three names. Whatever else happens ends in
// schUnknown, which leads to the system colours.
TOffice11Scheme DetectScheme()
{
    if (!AreVisualStylesAvailable()) return schUnknown;
    char file[1024] = "";
    char color[1024] = "";
    if (dxUxTheme::GetCurrentThemeName(file, sizeof(file), color, sizeof(color), nullptr, 0) != 0) return schUnknown;
    std::string name = file;
    const auto slash = name.find_last_of("/\\");
    // Only the file name counts, not its folder: a path ending in "\Luna\luna.msstyles" is cut to
    // "luna.msstyles" and compared in upper case.
    if (slash != std::string::npos) name.erase(0, slash + 1);
    if (Upper(name) != "LUNA.MSSTYLES") return schUnknown;
    const std::string variant = Upper(color);
    if (variant == "NORMALCOLOR") return schNormalColor;
    if (variant == "HOMESTEAD") return schHomestead;
    if (variant == "METALLIC") return schMetallic;
    return schUnknown;
}

// The scheme must be one of the three known ones, whose enumerators have to be consecutive in row
// order. schUnknown would index outside the table, so ComputeColors tests for it first.
void SchemeColors(TOffice11Scheme scheme)
{
    const int row = scheme - schNormalColor;
    for (int i = 0; i < 37; ++i) *kSchemeTargets[i] = static_cast<TColor>(kSchemeColors[row][i]);
    // Reads two colours that the loop above has just stored, so it has to follow it. For the first
    // mark of the normal scheme, 90 percent of RGB(117, 166, 241) and 10 percent of RGB(221, 236,
    // 254) give RGB(127, 173, 242), before matching to the screen.
    for (int i = 0; i < 3; ++i)
        dxOffice11BarBorderMarkColors[i] = GetMiddleRGB(dxOffice11BarMarkColors1[i], dxOffice11ToolbarsColor1, 90);
    dxOffice11BarMarkArrowColor1 = clBlack;
    dxOffice11BarMarkArrowColor2 = clWhite;
    dxOffice11BarFloatingCaptionTextColor1 = clWhite;
    dxOffice11BarFloatingCaptionTextColor2 = clBlack;
    dxOffice11BarFloatingCaptionTextColor3 = clBlack;
    // The same for the three schemes, which is why it has no column in the table.
    dxOffice11GroupIndentColor = static_cast<TColor>(RGB(253, 238, 201));
    dxOffice11GroupRowSeparatorColor = dxOffice11BarBorderColors[1];
    P().tubeFactor = kTubeFactors[row];
}

// Sets each colour that SchemeColors sets, so that no table value survives a switch away from
// Luna. A colour added to one of the two functions needs a value in the other. The order matters
// too: several lines copy colours assigned further up.
void SystemColors()
{
    dxOffice11DockColor1 = Rgb(clBtnFace);
    // The percentage is the share of the first colour: 20 parts of the button face to 80 of the
    // window colour. The toolbar pair below runs from 22 to 96 parts of the face.
    dxOffice11DockColor2 = GetMiddleRGB(clBtnFace, clWindow, 20);
    dxOffice11ToolbarsColor1 = GetMiddleRGB(clBtnFace, clWindow, 22);
    dxOffice11ToolbarsColor2 = GetMiddleRGB(clBtnFace, clWindow, 96);
    dxOffice11BarMarkColors2[0] = Rgb(clBtnShadow);
    dxOffice11BarMarkColors1[0] = GetMiddleRGB(clBtnShadow, clWindow, 74);
    dxOffice11BarMarkColors1[1] = dxOffice11BarMarkColors2[1] = Nearest(GetLightColor(-15, 29, 86));
    dxOffice11BarMarkColors1[2] = dxOffice11BarMarkColors2[2] = Nearest(GetLightColor(42, 11, 47));
    dxOffice11BarBorderColors[0] = GetMiddleRGB(clBtnFace, clWindow, 85);
    dxOffice11BarBorderColors[1] = Rgb(clBtnFace);
    // Mixes from the second set of mark colours, here half and half with the window colour,
    // whereas SchemeColors mixes from the first set.
    for (int i = 0; i < 3; ++i) dxOffice11BarBorderMarkColors[i] = GetMiddleRGB(dxOffice11BarMarkColors2[i], clWindow, 50);
    dxOffice11BarFingerColor1 = GetMiddleRGB(clBtnShadow, clWindow, 76);
    dxOffice11BarFingerColor2 = Rgb(clWindow);
    dxOffice11BarSeparatorColor1 = GetMiddleRGB(clBtnShadow, clWindow, 70);
    dxOffice11BarSeparatorColor2 = clWhite;
    dxOffice11BarMarkArrowColor1 = Rgb(clBtnText);
    dxOffice11BarMarkArrowColor2 = Rgb(clWindow);
    dxOffice11BarFloatingBorderColor1 = Rgb(clBtnShadow);
    dxOffice11BarFloatingBorderColor2 = dxOffice11ToolbarsColor2;
    dxOffice11BarFloatingCaptionTextColor1 = Rgb(clBtnHighlight);
    dxOffice11BarFloatingCaptionTextColor2 = dxOffice11BarFloatingCaptionTextColor3 = Rgb(clBtnText);
    dxOffice11DropDownBorderColor1 = Rgb(clBtnShadow);
    dxOffice11MenuColor = Rgb(clWindow);
    dxOffice11ToolbarSelectedColor = Nearest(GetLightColor(-2, 30, 72));
    dxOffice11SelectedBorderColor = Rgb(clHighlight);
    // Reads dxOffice11ToolbarSelectedColor, so it must stay below its assignment; both ends being
    // equal, a gradient between them is a solid fill.
    dxOffice11SelectedColor1 = dxOffice11SelectedColor2 = dxOffice11ToolbarSelectedColor;
    dxOffice11OwnerControlDownedColor = dxOffice11ToolbarsColor2;
    dxOffice11DownedColor = GetLightColor(41, 11, 48);
    dxOffice11DownedSelectedColor = dxOffice11SelectedDownColor1 = dxOffice11SelectedDownColor2 =
        Nearest(GetLightColor(14, 44, 40));
    dxOffice11DetachableColor = dxOffice11OwnerControlDownedColor;
    dxOffice11TextEnabledColor = Rgb(clBtnText);
    dxOffice11TextDisabledColor = Rgb(clGrayText);
    dxOffice11GroupColor = dxOffice11GroupIndentColor = Rgb(clBtnFace);
    // This and the next two lines copy colours set earlier in this function; moved up, they would
    // pick up values from the previous computation.
    dxOffice11DayNavigatorSelectedColor = dxOffice11DownedColor;
    dxOffice11OutlookControlColor = dxOffice11DockColor1;
    dxOffice11OutlookBorderColor = dxOffice11DropDownBorderColor1;
    dxOffice11GroupRowTextColor = dxOffice11GroupRowSeparatorColor = Rgb(clBtnShadow);
    P().tubeFactor = 75;
}

// Needs the output of SchemeColors or SystemColors and is the same for both. Anything that can be
// expressed through those colours belongs here, so it need not be kept in two places.
void DerivedColors()
{
    // Fills entries 3 to 5, half mark colour and half second border colour; entries 0 to 2 were
    // set by the function before.
    for (int i = 0; i < 3; ++i)
        dxOffice11BarBorderMarkColors[3 + i] = GetMiddleRGB(dxOffice11BarMarkColors2[i], dxOffice11BarBorderColors[1], 50);
    dxOffice11BarFloatingBorderColor3 = dxOffice11ToolbarsColor1;
    dxOffice11BarFloatingCaptionColor = dxOffice11BarFloatingBorderColor1;
    dxOffice11DropDownBorderColor2 = dxOffice11MenuColor;
    dxOffice11MenuDownedColor1 = dxOffice11MenuIndentColor1 = dxOffice11ToolbarsColor1;
    dxOffice11MenuDownedColor2 = dxOffice11MenuIndentColor2 = dxOffice11ToolbarsColor2;
    // Keeps 92 percent and adds 8 percent of black, which darkens slightly: a red of 221 becomes
    // 203.
    dxOffice11MenuNonRecentIndentColor1 = GetMiddleRGB(dxOffice11MenuIndentColor1, clBlack, 92);
    dxOffice11MenuNonRecentIndentColor2 = GetMiddleRGB(dxOffice11MenuIndentColor2, clBlack, 92);
    dxOffice11DetachableSelectedColor = dxOffice11ToolbarSelectedColor;
    dxOffice11StaticBorderColor = dxOffice11ControlBorderColor = dxOffice11DropDownBorderColor1;
    dxOffice11DateHeaderColor = dxOffice11DockColor1;
    // Entry 3 comes from the loop at the top of this function, so this line cannot move above it.
    dxOffice11InPlaceSubItemColor = dxOffice11BarBorderMarkColors[3];
    dxOffice11InPlaceSubItemTextColor = dxOffice11BarFloatingCaptionTextColor1;
    dxOffice11ExpandButtonColor1 = static_cast<TColor>(RGB(158, 174, 191));
    dxOffice11ExpandButtonColor2 = static_cast<TColor>(RGB(46, 70, 95));
}

void ComputeColors()
{
    auto& p = P();
    p.scheme = DetectScheme();
    // True only for a recognised Luna variant; another visual style leaves it false although
    // styles are available.
    p.xpStandard = AreVisualStylesAvailable() && p.scheme != schUnknown;
    // Keeps schUnknown away from the table lookup.
    if (p.scheme != schUnknown) SchemeColors(p.scheme);
    else SystemColors();
    DerivedColors();
}

// Creates a brush and records it for DestroyBrushesAndBitmaps. A brush made without this call
// would not be deleted there.
HBRUSH OwnedBrush(TColor color)
{
    HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
    P().ownedBrushes.push_back(brush);
    return brush;
}

// The submenu arrow takes the toolbar colours: each coloured pixel a blend
// by where its red stands between the smallest and largest red.
void RecolorSubMenuBitmap(TBitmap* bitmap)
{
    // Comes before any pixel is read or written, so the blended colours are stored as full RGB and
    // not forced into a small palette.
    bitmap->SetPixelFormat(pf24bit);
    TCanvas* canvas = bitmap->Canvas();
    // The top left pixel stands for the background. That colour and black are left as they are;
    // other pixels count as coloured.
    const TColor background = canvas->Pixel(0, 0);
    auto coloured = [&](TColor c) { return c != background && c != clBlack; };
    // A first pass finds the range of reds before a pixel is changed, since rewriting in the same
    // pass would mix new reds into the range.
    int smallest = 255, largest = 1;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x) {
            const TColor c = canvas->Pixel(x, y);
            if (!coloured(c)) continue;
            smallest = std::min(smallest, static_cast<int>(GetRValue(c)));
            largest = std::max(largest, static_cast<int>(GetRValue(c)));
        }
    const TColor c1 = dxOffice11ToolbarsColor1;
    TColor c2 = dxOffice11ToolbarsColor2;
    // Equal toolbar colours would turn the arrow into one flat colour, so the second end becomes
    // black, or white if the first is black already.
    if (c1 == c2) c2 = c1 == clBlack ? clWhite : clBlack;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x) {
            const TColor c = canvas->Pixel(x, y);
            if (!coloured(c)) continue;
            // All reds alike: no spread to divide by, the second colour.
            const int percent = largest > smallest ? MulDiv(GetRValue(c) - smallest, 100, largest - smallest) : 0;
            // The percentage is the share of c1, so the largest red gets c1 and the smallest c2.
            // With reds from 50 to 250, a pixel of red 100 gives 50 * 100 / 200 = 25: a quarter c1
            // and three quarters c2.
            canvas->SetPixel(x, y, GetMiddleRGB(c1, c2, percent));
        }
}

// The caller owns the bitmap and has to free it. The name is looked up among the resources, so
// they must be registered before.
TBitmap* LoadBitmap(const char* name)
{
    auto* bitmap = CreateObject<TBitmap>();
    bitmap->LoadFromResourceName(name);
    return bitmap;
}

// Uses the finished colours, so ComputeColors has to run first. It overwrites the globals without
// freeing what they held; a rebuild must call DestroyBrushesAndBitmaps before it.
void CreateBrushesAndBitmaps()
{
    dxOffice11BarFingerBrush1 = OwnedBrush(dxOffice11BarFingerColor1);
    dxOffice11BarFingerBrush2 = OwnedBrush(dxOffice11BarFingerColor2);
    dxOffice11BarSeparatorBrush1 = OwnedBrush(dxOffice11BarSeparatorColor1);
    dxOffice11BarSeparatorBrush2 = OwnedBrush(dxOffice11BarSeparatorColor2);
    dxOffice11DropDownBorderBrush1 = OwnedBrush(dxOffice11DropDownBorderColor1);
    dxOffice11MenuBrush = OwnedBrush(dxOffice11MenuColor);
    dxOffice11SelectedBorderBrush = OwnedBrush(dxOffice11SelectedBorderColor);
    dxOffice11OwnerControlDownedBrush = OwnedBrush(dxOffice11OwnerControlDownedColor);
    dxOffice11DownedBrush = OwnedBrush(dxOffice11DownedColor);
    dxOffice11DownedSelectedBrush = OwnedBrush(dxOffice11DownedSelectedColor);
    dxOffice11DetachableBrush = OwnedBrush(dxOffice11DetachableColor);
    dxOffice11ToolbarSelectedBrush = OwnedBrush(dxOffice11ToolbarSelectedColor);
    dxOffice11InPlaceSubItemBrush = OwnedBrush(dxOffice11InPlaceSubItemColor);
    // Three globals share a brush instead of owning one, which fits because DerivedColors gives
    // each pair the same colour. If one of those colours gets a value of its own, its brush must
    // be created with OwnedBrush.
    dxOffice11DropDownBorderBrush2 = dxOffice11MenuBrush;
    dxOffice11DetachableSelectedBrush = dxOffice11ToolbarSelectedBrush;
    dxOffice11StaticBorderBrush = dxOffice11DropDownBorderBrush1;

    // Must precede the LoadBitmap calls, which find their images by name.
    quelvo_resources::Register_foundation();
    dxOffice11SubMenuExpandBitmap = LoadBitmap("DXSUBMENUEXPAND");
    // Burns the present toolbar colours into the pixels, so a refresh has to load the image
    // afresh. The plus and minus images keep their own colours.
    RecolorSubMenuBitmap(dxOffice11SubMenuExpandBitmap);
    dxOffice11ExpandButtonBitmap1 = LoadBitmap("DXEXPANDBUTTON_MINUS");
    dxOffice11ExpandButtonBitmap2 = LoadBitmap("DXEXPANDBUTTON_PLUS");
}

void DestroyBrushesAndBitmaps()
{
    // Deletes through the list and not through the globals, because some globals share a handle.
    // None of the brushes may still be selected into a device context at this point.
    for (HBRUSH brush : P().ownedBrushes) DeleteObject(brush);
    P().ownedBrushes.clear();
    // Shared handles are cleared as well, so no global is left pointing at a deleted brush.
    for (HBRUSH* brush : {&dxOffice11BarFingerBrush1, &dxOffice11BarFingerBrush2, &dxOffice11BarSeparatorBrush1,
                          &dxOffice11BarSeparatorBrush2, &dxOffice11MenuBrush, &dxOffice11SelectedBorderBrush,
                          &dxOffice11ToolbarSelectedBrush, &dxOffice11OwnerControlDownedBrush, &dxOffice11DownedBrush,
                          &dxOffice11DownedSelectedBrush, &dxOffice11DropDownBorderBrush1,
                          &dxOffice11DropDownBorderBrush2, &dxOffice11DetachableBrush,
                          &dxOffice11DetachableSelectedBrush, &dxOffice11StaticBorderBrush,
                          &dxOffice11InPlaceSubItemBrush})
        *brush = nullptr;
    FreeAndNil(dxOffice11SubMenuExpandBitmap);
    FreeAndNil(dxOffice11ExpandButtonBitmap1);
    FreeAndNil(dxOffice11ExpandButtonBitmap2);
}

// Shift 0 reads red, 8 green and 16 blue. The result is signed so that callers can subtract
// channels and get negative differences.
int Component(COLORREF c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// Calls the given function once per channel with its shift and packs the three results into a
// colour.
template <class Component>
COLORREF Compose(const Component& component)
{
    COLORREF result = 0;
    // Clamping is needed because rounding and the tube gradient can leave the range: half of 255
    // rounds to 128, so mixing white with white at 50 percent gives 256, which would spill into
    // the next channel.
    for (int shift : {0, 8, 16}) result |= static_cast<COLORREF>(std::clamp(component(shift), 0, 255)) << shift;
    return result;
}

// Fills a band [from, to) along the run of r.
void FillBand(HDC dc, const RECT& r, bool horizontal, int from, int to, COLORREF color)
{
    // The band spans the full width across the run. FillRect leaves out the right and bottom
    // edges, so neighbouring bands can share a coordinate without overlap.
    const RECT band = horizontal ? RECT{from, r.top, to, r.bottom} : RECT{r.left, from, r.right, to};
    FillRectByColor(dc, band, static_cast<TColor>(color));
}

// The extent of a rectangle along the gradient's direction, with the number of colour steps to
// draw in it.
struct Run {
    int start = 0;
    int length = 0;
    int bands = 0;
};

Run RunOf(const RECT& r, bool horizontal)
{
    Run run;
    run.start = horizontal ? r.left : r.top;
    run.length = horizontal ? r.right - r.left : r.bottom - r.top;
    // No more bands than pixels and at most 256, as a channel has only 256 values. An empty
    // rectangle gives zero or fewer bands, so callers check the length before dividing by this.
    run.bands = std::min(run.length, 256);
    return run;
}

COLORREF BandColor(COLORREF c1, COLORREF c2, int band, int bands)
{
    // Prevents a division by zero below. With more bands, the first gets exactly c1 and the last
    // exactly c2: from 100 to 200 in five bands, band 1 is 100 + 100 / 4 = 125.
    if (bands <= 1) return c1;
    return Compose([&](int s) { return Component(c1, s) + MulDiv(band, Component(c2, s) - Component(c1, s), bands - 1); });
}

// The offset just past a band, measured from the start of the run. For 600 pixels in 256 bands the
// first two end at 2 and 5, so widths vary by a pixel, and the last ends exactly at 600.
int BandEnd(const Run& run, int band) { return MulDiv(band + 1, run.length, run.bands); }

}  // namespace

// Reports the result of the last computation, schUnknown before the first; it does not look at the
// theme again.
TOffice11Scheme GetOffice11Scheme() { return P().scheme; }
bool IsXPStandardScheme() { return P().xpStandard; }

void CreateOffice11Colors()
{
    // Only the first user builds the set; later calls just raise the count, and each needs its own
    // release.
    if (P().count++ > 0) return;
    ComputeColors();
    CreateBrushesAndBitmaps();
}

void ReleaseOffice11Colors()
{
    // A release with nothing outstanding is ignored, so the count cannot drop below zero. The
    // colours keep their values after the last release; only brushes and bitmaps go.
    if (P().count == 0 || --P().count > 0) return;
    DestroyBrushesAndBitmaps();
}

void RefreshOffice11Colors()
{
    // The colours are updated even when nobody holds the set, since they need no freeing.
    ComputeColors();
    if (P().count == 0) return;
    // Destroying has to come first, as it deletes everything on the list, new brushes included.
    // Callers must read the brush globals again after a refresh and not keep old handles.
    DestroyBrushesAndBitmaps();
    CreateBrushesAndBitmaps();
}

namespace {

// Painters ask for the same few mixtures on every paint; the screen's
// nearest colour of a mixture does not change while the program runs.
struct MiddleEntry {
    // With percent at -1, a fresh entry does not match a request with a share from 0 to 100.
    COLORREF c1 = CLR_INVALID, c2 = CLR_INVALID;
    int percent = -1;
    TColor result = 0;
};

MiddleEntry& MiddleSlot(COLORREF c1, COLORREF c2, int percent)
{
    // One table per thread, so no lock is needed. Each key has a single slot among the 32 and a
    // colliding mixture simply replaces the earlier one.
    thread_local std::array<MiddleEntry, 32> entries;
    const std::size_t hash = (c1 * 31u) ^ (c2 * 17u) ^ static_cast<unsigned>(percent);
    return entries[hash % entries.size()];
}

}  // namespace

TColor GetMiddleRGB(TColor color1, TColor color2, int percent)
{
    // System colours are resolved before the lookup, so after a change of system colours the key
    // differs and no outdated mixture is returned.
    const COLORREF c1 = ColorToRGB(color1);
    const COLORREF c2 = ColorToRGB(color2);
    MiddleEntry& slot = MiddleSlot(c1, c2, percent);
    // The whole key is compared because different mixtures can land in the same slot.
    if (slot.c1 == c1 && slot.c2 == c2 && slot.percent == percent) return slot.result;
    const TColor result = Nearest(static_cast<TColor>(Compose([&](int s) {
        // The share is that of the first colour: black and white at 20 percent give 0 + 204 in
        // each channel. Each product is rounded separately.
        return MulDiv(Component(c1, s), percent, 100) + MulDiv(Component(c2, s), 100 - percent, 100);
    })));
    slot = MiddleEntry{c1, c2, percent, result};
    return result;
}

TColor GetLightColor(int btnFaceColorPart, int highlightColorPart, int windowColorPart)
{
    // The casts select the overload that takes TcxColorPart. With plain int arguments this
    // function would call itself without end.
    return ::GetLightColor(static_cast<TcxColorPart>(btnFaceColorPart), static_cast<TcxColorPart>(highlightColorPart),
                           static_cast<TcxColorPart>(windowColorPart));
}

bool IsHighContrastBlack() { return GetSysColor(COLOR_BTNFACE) == 0; }
bool IsHighContrastWhite() { return GetSysColor(COLOR_BTNFACE) == 0xFFFFFF; }
bool IsHighContrast2() { return GetSysColor(COLOR_BTNFACE) == 0 && GetSysColor(COLOR_BTNTEXT) != 0xFFFFFF; }

namespace {

// The device context's own brush in a colour, for solid fills without a
// brush of their own; its colour is put back when this goes.
class DCBrush {
public:
    explicit DCBrush(HDC dc) : dc_(dc) {}
    DCBrush(const DCBrush&) = delete;
    DCBrush& operator=(const DCBrush&) = delete;
    ~DCBrush()
    {
        // Restores only if a colour was actually set through In.
        if (saved_ != CLR_INVALID) SetDCBrushColor(dc_, saved_);
    }
    HBRUSH In(COLORREF color)
    {
        const COLORREF before = SetDCBrushColor(dc_, color);
        // Remembers only the first colour found, so after several calls of In the context still
        // gets back the one it had at the start.
        if (saved_ == CLR_INVALID) saved_ = before;
        // A stock object, so it is not deleted. Its colour belongs to the device context, which
        // means each call of In changes what earlier returned handles paint.
        return static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    }

private:
    HDC dc_;
    COLORREF saved_ = CLR_INVALID;
};

}  // namespace

void FillRectByColor(HDC dc, const RECT& r, TColor color)
{
    // Must live until the fill is done, since its destructor puts the previous colour back.
    DCBrush brush(dc);
    FillRect(dc, &r, brush.In(ColorToRGB(color)));
}

void FrameRectByColor(HDC dc, const RECT& r, TColor color)
{
    DCBrush brush(dc);
    FrameRect(dc, &r, brush.In(ColorToRGB(color)));
}

namespace {

// Equal colours fill solid; true when done so.
bool FilledSolid(HDC dc, const RECT& r, COLORREF c1, COLORREF c2)
{
    // Compares colours already resolved to RGB, so two different system constants of equal value
    // also count as solid.
    if (c1 != c2) return false;
    FillRectByColor(dc, r, static_cast<TColor>(c1));
    return true;
}

}  // namespace

void FillGradientRect(HDC dc, const RECT& r, TColor color1, TColor color2, bool horizontal)
{
    const COLORREF c1 = ColorToRGB(color1);
    const COLORREF c2 = ColorToRGB(color2);
    if (FilledSolid(dc, r, c1, c2)) return;
    const Run run = RunOf(r, horizontal);
    if (run.length <= 0) return;
    // Each band starts where the one before ended, so rounding leaves neither gaps nor overlaps.
    int from = run.start;
    for (int band = 0; band < run.bands; ++band) {
        const int to = run.start + BandEnd(run, band);
        if (to > from) FillBand(dc, r, horizontal, from, to, BandColor(c1, c2, band, run.bands));
        from = to;
        if (to >= run.start + run.length) break;
    }
}

TColor GetGradientColorRect(const RECT& r, int position, TColor color1, TColor color2, bool horizontal)
{
    const COLORREF c1 = ColorToRGB(color1);
    const COLORREF c2 = ColorToRGB(color2);
    const Run run = RunOf(r, horizontal);
    // An empty run has no bands to look up, so the first colour is returned.
    if (run.length <= 0) return static_cast<TColor>(c1);
    // In 600 pixels and 256 bands, offset 2 is first estimated as band 0. That band ends at 2, so
    // the loop moves on to band 1, which ends at 5. Positions before or after the rectangle get
    // the first or last colour.
    const int offset = position - run.start;
    // The band FillGradientRect draws there: the estimate, corrected to
    // the band's own rounded bounds.
    int band = std::clamp(MulDiv(offset + 1, run.bands, run.length) - 1, 0, run.bands - 1);
    while (band + 1 < run.bands && BandEnd(run, band) <= offset) ++band;
    while (band > 0 && BandEnd(run, band - 1) > offset) --band;
    return static_cast<TColor>(BandColor(c1, c2, band, run.bands));
}

// Draws two straight ramps that meet near the middle, with a bend set by the tube factor. The
// first pixel is color1 and the last color2 once the run has at least three pixels.
void FillTubeGradientRect(HDC dc, const RECT& r, TColor color1, TColor color2, bool horizontal)
{
    const COLORREF c1 = ColorToRGB(color1);
    const COLORREF c2 = ColorToRGB(color2);
    if (FilledSolid(dc, r, c1, c2)) return;
    const Run run = RunOf(r, horizontal);
    const int half = run.length / 2;
    const int k = P().tubeFactor;
    // Moves from c1 towards c2 by k / 200. From 200 to 100 with k = 75 the step is 37.5, rounded
    // to 38, so the middle is 162.
    auto middle = [&](int s) { return Component(c1, s) - MulDiv(Component(c1, s) - Component(c2, s), k, 200); };
    for (int i = 0; i < run.length; ++i) {
        COLORREF color;
        // Tested first, which also covers a run of one pixel: half is then 0, and neither ramp,
        // with its division by half and by length - 1, is reached.
        if (i == half) {
            color = Compose(middle);
        } else if (i < half) {
            color = Compose([&](int s) {
                // Extends the ramp from c1 to the middle over the whole length and walks along it.
                // With 11 pixels and the numbers above, e is 200 - 84 = 116, so pixel 4 is 166,
                // just before the middle's 162.
                const int e = Component(c1, s) - MulDiv(Component(c1, s) - middle(s), run.length, half);
                return Component(c1, s) + MulDiv(i, e - Component(c1, s), run.length - 1);
            });
        } else {
            color = Compose([&](int s) {
                // The same extension backwards from c2: start is 100 + 136 = 236, pixel 6 becomes
                // 154 and the last pixel 100. Such a start can exceed 255; only the interpolated
                // value is clamped.
                const int start = Component(c2, s) + MulDiv(middle(s) - Component(c2, s), run.length, half);
                return start + MulDiv(i, Component(c2, s) - start, run.length - 1);
            });
        }
        // One fill per pixel of the run, without the limit of 256 that FillGradientRect has.
        FillBand(dc, r, horizontal, run.start + i, run.start + i + 1, color);
    }
}

void Office11FrameSelectedRect(HDC dc, const RECT& r)
{
    // On a black button face the highlight text colour is used; otherwise the shared border brush,
    // which exists only while the colour set is held.
    if (IsHighContrastBlack() || IsHighContrast2()) FrameRectByColor(dc, r, clHighlightText);
    else FrameRect(dc, &r, dxOffice11SelectedBorderBrush);
}

void Office11DrawFingerElements(HDC dc, const RECT& r, bool downward)
{
    const int length = downward ? r.bottom - r.top : r.right - r.left;
    const int rest = length % 4;
    // Spreads the pixels left over from the cells of four: 0 gives no shift, while 1, 2 and 3 give
    // one. A length of 11 leaves 3, so cells start at 1 and 5 and two pixels stay free at the end.
    const int shift = rest < 2 ? rest : rest / 2;
    POINT cell{r.left + (downward ? 0 : shift), r.top + (downward ? shift : 0)};
    while ((downward ? cell.y : cell.x) + 4 <= (downward ? r.bottom : r.right)) {
        // Both squares are 2 by 2 and overlap in one pixel. The dark one is drawn later and wins
        // it, leaving three light pixels as its shadow. The size across the run is not checked, so
        // the rectangle should be at least three pixels thick.
        const RECT light{cell.x + 1, cell.y + 1, cell.x + 3, cell.y + 3};
        const RECT dark{cell.x, cell.y, cell.x + 2, cell.y + 2};
        FillRect(dc, &light, dxOffice11BarFingerBrush2);
        FillRect(dc, &dark, dxOffice11BarFingerBrush1);
        (downward ? cell.y : cell.x) += 4;
    }
}

void Office11DrawSizeGrip(HDC dc, const RECT& r)
{
    // Rows go from the bottom up and shrink by one cell: three dots, then two, then one, all
    // ending at the right edge. Only right and bottom of r are used, and the grip takes 12 by 11
    // pixels there.
    for (int row = 0; row < 3; ++row)
        Office11DrawFingerElements(dc, RECT{r.right - 12 + 4 * row, r.bottom - 3 - 4 * row, r.right, r.bottom - 4 * row},
                                   false);
}

void Office11DrawLargeItemArrow(HDC dc, const RECT& r, bool down, int size, bool selected, bool enabled, bool last)
{
    (void)last;
    // Disabled takes precedence over selected.
    const TColor color = !enabled ? dxOffice11TextDisabledColor
                       : selected && IsHighContrastWhite() ? clWhite
                                                           : dxOffice11TextEnabledColor;
    POINT points[3];
    // The long side is 2 * size - 1 pixels and the depth is size, which gives an exact point in
    // the middle. For size 3 pointing down, the corners are (x, y), (x + 4, y) and (x + 2, y + 2).
    if (down) {
        const int x = (r.left + r.right - (2 * size - 1)) / 2;
        const int y = (r.top + r.bottom - size) / 2;
        points[0] = {x, y};
        points[1] = {x + 2 * size - 2, y};
        points[2] = {x + size - 1, y + size - 1};
    } else {
        const int x = (r.left + r.right - size) / 2;
        const int y = (r.top + r.bottom - (2 * size - 1)) / 2;
        points[0] = {x, y};
        points[1] = {x, y + 2 * size - 2};
        points[2] = {x + size - 1, y + size - 1};
    }
    HPEN pen = CreatePen(PS_SOLID, 1, ColorToRGB(color));
    HBRUSH brush = CreateSolidBrush(ColorToRGB(color));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    Polygon(dc, points, 3);
    // The old objects go back first, because a pen or brush must not be deleted while it is
    // selected.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void Office11DrawItemArrow(HDC dc, const RECT& r, bool down, bool enabled, bool selected, bool last)
{
    // The room for the arrow's long side: the width less 8 when it points down, otherwise the
    // height less 6.
    const int f = down ? (r.right - r.left) - 8 : (r.bottom - r.top) - 6;
    // An odd room of 13 gives size 7, whose long side is again 13; an even room of 12 gives 5 and
    // a side of 9. Small or negative rooms end at 3, so the arrow can then reach beyond a tiny
    // rectangle.
    const int size = std::max(f % 2 != 0 ? (f + 1) / 2 : f / 2 - 1, 3);
    Office11DrawLargeItemArrow(dc, r, down, size, selected, enabled, last);
}
