// The tree list's style sets: slot defaults, the resolution of every painted
// element into view parameters, the row-parity content caches and the
// style sheet kind.

#include "components/treelist/cxTLStyles.h"

#include "components/treelist/cxTL.h"

using namespace hostlib;

// The empty set says that nothing is taken yet, so what the style assigns replaces what params
// held. Use it to lay a style on top, and Chain to fill gaps from strongest to weakest.
void cxApplyStyleOver(TcxStyle* style, TcxViewParams& params) { CombineParamsWithStyle(style, {}, params); }

namespace {

// The styles in order, each giving what no earlier one gave; the defaults
// of the index fill the rest. Returns what the styles gave.
TcxStyleValues ChainParams(TcxStyles* styles, int index, std::initializer_list<TcxStyle*> list, TcxViewParams& params)
{
    params = TcxViewParams{};
    TcxStyleValues taken;
    // taken grows with each style, so the first one to give a value wins. If the first gives a
    // colour and the second a colour and a font, the colour comes from the first, the font from
    // the second, and text colour and bitmap from the defaults.
    for (TcxStyle* style : list) taken = CombineParamsWithStyle(style, taken, params);
    // Nothing is left for the defaults to fill, so they are not worked out.
    if (taken == cxAllStyleValues) return taken;
    TcxViewParams defaults;
    styles->GetDefaultViewParams(index, nullptr, defaults);
    if (!taken.Contains(svColor)) params.Color = defaults.Color;
    if (!taken.Contains(svFont)) params.Font = defaults.Font;
    if (!taken.Contains(svTextColor)) params.TextColor = defaults.TextColor;
    if (!taken.Contains(svBitmap)) params.Bitmap = defaults.Bitmap;
    // The defaults are left out of the result, so a caller such as GetColumnFooterParams can still
    // let a further style replace them.
    return taken;
}

// Passes a null tree list on as null styles, so the cache methods need a single test.
TcxTreeListStyles* TreeListStylesOf(TcxCustomTreeListControl* treeList)
{
    return treeList ? treeList->Styles() : nullptr;
}

} // namespace

// ---- the tree list's styles -----------------------------------------------------------------

TClass TcxTreeListStyles::StaticClass()
{
    return DefineClass<TcxTreeListStyles, TcxCustomControlStyles>("TcxTreeListStyles", [](ClassBuilder<TcxTreeListStyles>& b) {
        using S = TcxTreeListStyles;
        b.Property("BandBackground", &S::BandBackground, &S::SetBandBackground);
        b.Property("BandContent", &S::BandContent, &S::SetBandContent);
        b.Property("BandHeader", &S::BandHeader, &S::SetBandHeader);
        b.Property("ColumnFooter", &S::ColumnFooter, &S::SetColumnFooter);
        b.Property("ColumnHeader", &S::ColumnHeader, &S::SetColumnHeader);
        b.Property("ContentEven", &S::ContentEven, &S::SetContentEven);
        b.Property("ContentOdd", &S::ContentOdd, &S::SetContentOdd);
        b.Property("Footer", &S::Footer, &S::SetFooter);
        b.Property("HotTrack", &S::HotTrack, &S::SetHotTrack);
        b.Property("IncSearch", &S::IncSearch, &S::SetIncSearch);
        b.Property("Indicator", &S::Indicator, &S::SetIndicator);
        b.Property("Preview", &S::Preview, &S::SetPreview);
        b.EventProperty("OnGetBandBackgroundStyle", &S::OnGetBandBackgroundStyle);
        b.EventProperty("OnGetBandContentStyle", &S::OnGetBandContentStyle);
        b.EventProperty("OnGetBandFooterStyle", &S::OnGetBandFooterStyle);
        b.EventProperty("OnGetBandHeaderStyle", &S::OnGetBandHeaderStyle);
        b.EventProperty("OnGetColumnFooterStyle", &S::OnGetColumnFooterStyle);
        b.EventProperty("OnGetColumnHeaderStyle", &S::OnGetColumnHeaderStyle);
        b.EventProperty("OnGetContentStyle", &S::OnGetContentStyle);
        b.EventProperty("OnGetHotTrackStyle", &S::OnGetHotTrackStyle);
        b.EventProperty("OnGetNodeIndentStyle", &S::OnGetNodeIndentStyle);
        b.EventProperty("OnGetPreviewStyle", &S::OnGetPreviewStyle);
    });
}

// The owners never change; the styles are asked for them at every cell.
void TcxTreeListStyles::Construct(TPersistent* owner)
{
    // Set before the base Construct, so that GetTreeList already answers for anything called from
    // there. It is null when the owner is not a tree list, which is why users of GetTreeList test
    // it.
    treeList_ = As<TcxCustomTreeListControl>(owner);
    TcxCustomControlStyles::Construct(owner);
}

TcxCustomTreeListControl* TcxTreeListStyles::GetTreeList() const { return treeList_; }

void TcxTreeListStyles::Assign(TPersistent* source)
{
    // Copies the slots by index from tlsv_BandBackground to tlsv_HotTrack; a new slot has to lie
    // between these two to be copied. A source of another kind goes to the base class alone.
    if (auto* other = As<TcxTreeListStyles>(source))
        for (int i = tlsv_BandBackground; i <= tlsv_HotTrack; ++i) SetValue(i, other->GetValue(i));
    TcxCustomControlStyles::Assign(source);
}

// Starts from the base class's values and replaces them by slot. A slot without a case, such as
// tlsv_HotTrack, keeps the base colours.
void TcxTreeListStyles::GetDefaultViewParams(int index, void* data, TcxViewParams& params)
{
    TcxCustomControlStyles::GetDefaultViewParams(index, data, params);
    params.Bitmap = nullptr;
    // Without a tree list the font stays the one the base class gave.
    if (TcxCustomTreeListControl* treeList = GetTreeList()) params.Font = treeList->Font();
    TcxCustomLookAndFeelPainterClass painter = GetPainter();
    switch (index) {
    // Even and odd rows share the plain content colours, so rows do not alternate until
    // ContentEven or ContentOdd is given a style.
    case tlsv_Content:
    case tlsv_ContentEven:
    case tlsv_ContentOdd:
    case tlsv_Preview:
        params.Color = painter->DefaultContentColor();
        params.TextColor = painter->DefaultContentTextColor();
        break;
    case tlsv_BandBackground:
        params.Color = painter->DefaultHeaderBackgroundColor();
        params.TextColor = painter->DefaultHeaderBackgroundTextColor();
        break;
    case tlsv_BandHeader:
    case tlsv_ColumnHeader:
    case tlsv_Indicator:
        params.Color = painter->DefaultHeaderColor();
        params.TextColor = painter->DefaultHeaderTextColor();
        break;
    case tlsv_ColumnFooter:
    case tlsv_Footer:
        params.Color = painter->DefaultFooterColor();
        params.TextColor = painter->DefaultFooterTextColor();
        break;
    case tlsv_IncSearch:
        params.Color = painter->DefaultSelectionColor();
        params.TextColor = painter->DefaultSelectionTextColor();
        break;
    default: break;
    }
}

// List the styles from strongest to weakest; the defaults of index fill what none of them gives.
TcxViewParams TcxTreeListStyles::Chain(int index, std::initializer_list<TcxStyle*> styles)
{
    TcxViewParams params;
    ChainParams(this, index, styles, params);
    return params;
}

// The handler gets style by reference and may leave it null, which is also the result without a
// handler. The item is a band, a column or, for the preview, a node.
TcxStyle* TcxTreeListStyles::GetStyleFromEvent(TObject* item, const TcxtlOnGetItemStyleEvent& event)
{
    TcxStyle* style = nullptr;
    if (event.Assigned()) event(GetTreeList(), item, style);
    return style;
}

// Like GetStyleFromEvent, with the node as a further argument. The item is null when an indent is
// asked for, so a handler has to expect that.
TcxStyle* TcxTreeListStyles::ContentStyleOf(TObject* item, TcxTreeListNode* node, const TcxtlOnGetContentStyleEvent& event)
{
    TcxStyle* style = nullptr;
    if (event.Assigned()) event(GetTreeList(), item, node, style);
    return style;
}

TcxViewParams TcxTreeListStyles::GetBandBackgroundParams(TcxTreeListBand* band)
{
    // The event outranks the band's own style, and that outranks the tree list's. The header
    // methods for bands and columns follow the same order.
    return Chain(tlsv_BandBackground, {GetStyleFromEvent(band, OnGetBandBackgroundStyle),
                                       band->Styles()->HeaderBackground(), BandBackground()});
}

TcxViewParams TcxTreeListStyles::GetBandHeaderParams(TcxTreeListBand* band)
{
    return Chain(tlsv_BandHeader, {GetStyleFromEvent(band, OnGetBandHeaderStyle), band->Styles()->Header(), BandHeader()});
}

TcxViewParams TcxTreeListStyles::GetBandFooterParams(TcxTreeListBand* band)
{
    return Chain(tlsv_Footer, {GetStyleFromEvent(band, OnGetBandFooterStyle), band->Styles()->Footer(), Footer()});
}

TcxViewParams TcxTreeListStyles::GetBandContentParams(TcxTreeListBand* band, TcxTreeListNode* node)
{
    // Starts from the band's cached content for this row. The event's style is laid over it, and
    // then BandContent replaces whatever the event did not give, cached values included.
    TcxViewParams params = band->Styles()->ContentCache().Of(IsOddRow(node));
    const TcxStyleValues taken = CombineParamsWithStyle(ContentStyleOf(band, node, OnGetBandContentStyle), {}, params);
    CombineParamsWithStyle(BandContent(), taken, params);
    return params;
}

TcxViewParams TcxTreeListStyles::GetColumnHeaderParams(TcxTreeListColumn* column)
{
    return Chain(tlsv_ColumnHeader, {GetStyleFromEvent(column, OnGetColumnHeaderStyle),
                                     column->TreeListStyles()->Header(), ColumnHeader()});
}

TcxViewParams TcxTreeListStyles::GetColumnFooterParams(TcxTreeListColumn* column)
{
    TcxTreeListBand* band = column->OwnerBand();
    // Without a band the plain order holds: event, the column's own style, ColumnFooter, Footer,
    // then the column footer defaults.
    if (!band)
        return Chain(tlsv_ColumnFooter, {GetStyleFromEvent(column, OnGetColumnFooterStyle),
                                         column->TreeListStyles()->Footer(), ColumnFooter(), Footer()});
    TcxViewParams params;
    // With a band the cell starts from the band's footer, so that it matches the footer area
    // around it. Default values are not counted in taken, so ColumnFooter can still replace them
    // below.
    TcxStyleValues taken = ChainParams(this, tlsv_Footer,
                                       {GetStyleFromEvent(band, OnGetBandFooterStyle), band->Styles()->Footer(), Footer()},
                                       params);
    // The empty set lets the column's own footer style override the band's.
    const TcxStyleValues own = CombineParamsWithStyle(column->TreeListStyles()->Footer(), {}, params);
    // taken has to cover the band's values and the column's together. If the band gave a colour
    // and the column a font, ColumnFooter may still set text colour and bitmap; without this loop
    // it would overwrite the column's font.
    for (TcxStyleValue value : {svBitmap, svColor, svFont, svTextColor})
        if (own.Contains(value)) taken.Include(value);
    CombineParamsWithStyle(ColumnFooter(), taken, params);
    return params;
}

TcxViewParams TcxTreeListStyles::GetColumnContentParams(TcxTreeListColumn* column, bool odd)
{
    // No styles are combined here: the pair was prepared by CachedContentStyleChanged, which keeps
    // the work done for a cell small.
    return column->TreeListStyles()->ContentCache().Of(odd);
}

bool TcxTreeListStyles::IsOddRow(TcxTreeListNode* node) const
{
    // A node that is not shown counts as visible index -1.
    const int index = node ? node->VisibleIndex() : -1;
    // Index 0 is even and 1 is odd. -1 has its lowest bit set, so a null node or one that is not
    // shown counts as odd; a test for a remainder of 1 would miss it, since -1 % 2 is -1.
    return (index & 1) != 0;
}

TcxViewParams TcxTreeListStyles::GetContentParams(TcxTreeListNode* node, TcxTreeListColumn* column)
{
    return DoGetContentParams(node, column);
}

// Lays the layers from weakest to strongest: cached content, band event, content event, hot track.
// Each is combined with an empty set and so overrides the ones before. If the band event gives a
// colour and the content event a font, the cell shows both. taken receives what the last layer
// asked gave, not the sum of all.
TcxViewParams TcxTreeListStyles::DoGetContentParams(TcxTreeListNode* node, TcxTreeListColumn* column, TcxStyleValues* taken)
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    const bool odd = IsOddRow(node);
    TcxStyleValues last;
    TcxViewParams params;
    // The preview column and a missing column use the tree list's own cache, so neither column nor
    // band styles affect them.
    if (!column || (treeList && treeList->Preview()->Column() == column)) {
        params = content_.Of(odd);
    } else {
        params = GetColumnContentParams(column, odd);
        if (OnGetBandContentStyle.Assigned() && column->OwnerBand())
            last = CombineParamsWithStyle(ContentStyleOf(column->OwnerBand(), node, OnGetBandContentStyle), {}, params);
    }
    if (OnGetContentStyle.Assigned())
        last = CombineParamsWithStyle(ContentStyleOf(column, node, OnGetContentStyle), {}, params);
    // Comes last so that the highlight covers what the events have set.
    if (node && node->HotTrack()) last = ApplyHotTrack(node, column, params);
    if (taken) *taken = last;
    return params;
}

TcxStyleValues TcxTreeListStyles::ApplyHotTrack(TcxTreeListNode* node, TcxTreeListColumn* column, TcxViewParams& params)
{
    // Here the event is the stronger one and HotTrack fills what it left. Colour, font and bitmap
    // that neither gives stay as the cell had them; the text colour falls back to clHighlightText
    // instead.
    TcxStyleValues taken = CombineParamsWithStyle(ContentStyleOf(column, node, OnGetHotTrackStyle), {}, params);
    taken = CombineParamsWithStyle(HotTrack(), taken, params);
    if (!taken.Contains(svTextColor)) params.TextColor = clHighlightText;
    return taken;
}

TcxViewParams TcxTreeListStyles::GetFooterParams() { return Chain(tlsv_Footer, {Footer()}); }

TcxViewParams TcxTreeListStyles::GetIndicatorParams() { return Chain(tlsv_Indicator, {Indicator()}); }

TcxViewParams TcxTreeListStyles::GetIncSearchParams()
{
    TcxViewParams params;
    GetViewParams(tlsv_IncSearch, nullptr, IncSearch(), params);
    return params;
}

// Works out one indent cell of a node's row. Call it with a node, and on styles that belong to a
// tree list.
TcxViewParams TcxTreeListStyles::GetIndentParams(TcxTreeListNode* node, int level)
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    TcxStyle* indentStyle = nullptr;
    // Asked before the climb below, so the handler sees the node of the row and not the ancestor.
    if (OnGetNodeIndentStyle.Assigned()) OnGetNodeIndentStyle(treeList, node, level, indentStyle);
    // How many levels the cell lies above the node. A node at level 2 with the root shown has
    // distance 2 for cell 1 and -1 for cell 4.
    int distance = node->Level() + (treeList->OptionsView()->ShowRoot() ? 1 : 0) - level;
    // In categorized paint a cell takes the look of the ancestor it belongs to: distance 2 climbs
    // two parents. The climb stops early at a node without a parent.
    if (treeList->OptionsView()->IsCategorizedPaint())
        for (; distance > 0 && node->Parent(); --distance) node = node->Parent();
    TcxStyle* contentStyle = nullptr;
    // The climb can end at the root, which is no row of its own, so the content event is not
    // raised for it.
    if (node != treeList->Nodes()->Root()) contentStyle = ContentStyleOf(nullptr, node, OnGetContentStyle);
    TcxViewParams params;
    // With the node's colour the cell follows the odd or even row. Otherwise it takes plain
    // Content, so the indents do not alternate with the rows.
    if (treeList->OptionsView()->UseNodeColorForIndent() || distance < 0) {
        params = content_.Of(IsOddRow(node));
        cxApplyStyleOver(contentStyle, params);
    } else {
        params = Chain(tlsv_Content, {contentStyle, Content()});
    }
    // Last, so that the indent event outranks the content style in both cases.
    cxApplyStyleOver(indentStyle, params);
    return params;
}

TcxViewParams TcxTreeListStyles::GetPreviewParams(TcxTreeListNode* node)
{
    TcxCustomTreeListControl* treeList = GetTreeList();
    auto* column = treeList ? As<TcxTreeListColumn>(treeList->Preview()->Column()) : nullptr;
    // Either a null column or the preview column itself is passed, and both lead to the tree
    // list's row content as the base. The preview event is laid over that, and the Preview style
    // then fills what the event left.
    TcxViewParams params = DoGetContentParams(node, column);
    const TcxStyleValues taken = CombineParamsWithStyle(GetStyleFromEvent(node, OnGetPreviewStyle), {}, params);
    CombineParamsWithStyle(Preview(), taken, params);
    return params;
}

bool TcxTreeListStyles::SelectionFontAssigned()
{
    TcxEditingControl* control = GetControl();
    // Focus in the controller counts as well as focus in the control itself. It decides whether
    // the Selection or the Inactive style is the one to look at.
    const bool focused = control && ((control->Controller() && control->Controller()->GetFocused()) || control->Focused());
    TcxStyle* style = focused ? Selection() : Inactive();
    return style && style->AssignedValues().Contains(svFont);
}

// Rebuilds the cached content from the outside in. Bands copy the tree list's pair and columns
// copy their band's, so the order must stay tree list, bands, columns; columns done before bands
// would copy outdated values.
void TcxTreeListStyles::ContentStyleChanged()
{
    preview_ = Chain(tlsv_Preview, {Preview()});
    // The parity style outranks Content: if ContentEven gives a colour and Content a colour and a
    // font, even rows get the colour of the first and the font of the second.
    content_.Even = Chain(tlsv_Content, {ContentEven(), Content()});
    content_.Odd = Chain(tlsv_Content, {ContentOdd(), Content()});
    TcxCustomTreeListControl* treeList = GetTreeList();
    // Styles without a tree list still refresh their own pair; there are no bands or columns to
    // pass it to.
    if (!treeList) return;
    for (int i = 0; i < treeList->Bands()->Count(); ++i) treeList->Bands()->Items(i)->Styles()->CachedContentStyleChanged();
    for (int i = 0; i < treeList->GetColumnCount(); ++i)
        treeList->GetColumn(i)->TreeListStyles()->CachedContentStyleChanged();
}

// ---- band styles ----------------------------------------------------------------------------

TClass TcxTreeListBandStyles::StaticClass()
{
    return DefineClass<TcxTreeListBandStyles, TcxStyles>("TcxTreeListBandStyles", [](ClassBuilder<TcxTreeListBandStyles>& b) {
        using S = TcxTreeListBandStyles;
        b.Property("Content", &S::Content, &S::SetContent);
        b.Property("Footer", &S::Footer, &S::SetFooter);
        b.Property("Header", &S::Header, &S::SetHeader);
        b.Property("HeaderBackground", &S::HeaderBackground, &S::SetHeaderBackground);
    });
}

void TcxTreeListBandStyles::Construct(TPersistent* owner)
{
    // Set ahead of the base Construct, as in TcxTreeListStyles, so that GetBand and GetTreeList
    // answer during it.
    band_ = As<TcxTreeListBand>(owner);
    TcxStyles::Construct(owner);
}

TcxTreeListBand* TcxTreeListBandStyles::GetBand() const { return band_; }

TcxCustomTreeListControl* TcxTreeListBandStyles::GetTreeList() const
{
    TcxTreeListBand* band = GetBand();
    return band ? band->TreeList() : nullptr;
}

void TcxTreeListBandStyles::Assign(TPersistent* source)
{
    // Relies on the band slots being numbered without a gap from tlbsv_Content to
    // tlbsv_HeaderBackground.
    if (auto* other = As<TcxTreeListBandStyles>(source))
        for (int i = tlbsv_Content; i <= tlbsv_HeaderBackground; ++i) SetValue(i, other->GetValue(i));
    TcxStyles::Assign(source);
}

void TcxTreeListBandStyles::Changed(int index)
{
    TcxStyles::Changed(index);
    // A band without a tree list has no view to update, so the change then ends in the base class.
    if (TcxCustomTreeListControl* treeList = GetTreeList()) treeList->UpdateViewStyles();
}

void TcxTreeListBandStyles::CachedContentStyleChanged()
{
    // Takes a copy of the tree list's pair, then lays the band's Content over both halves. If
    // Content gives a colour, even and odd rows share it in this band, while a font set by parity
    // still differs. The tree list's pair must be current before this runs.
    if (TcxTreeListStyles* styles = TreeListStylesOf(GetTreeList())) content_ = styles->ContentCache();
    cxApplyStyleOver(Content(), content_.Even);
    cxApplyStyleOver(Content(), content_.Odd);
}

// ---- column styles --------------------------------------------------------------------------

TClass TcxTreeListColumnStyles::StaticClass()
{
    return DefineClass<TcxTreeListColumnStyles, TcxEditContainerStyles>(
        "TcxTreeListColumnStyles", [](ClassBuilder<TcxTreeListColumnStyles>& b) {
            using S = TcxTreeListColumnStyles;
            b.Property("Footer", &S::Footer, &S::SetFooter);
            b.Property("Header", &S::Header, &S::SetHeader);
        });
}

void TcxTreeListColumnStyles::Construct(TPersistent* owner)
{
    column_ = As<TcxTreeListColumn>(owner);
    TcxEditContainerStyles::Construct(owner);
}

TcxTreeListColumn* TcxTreeListColumnStyles::GetColumn() const { return column_; }

// Null when the column is in no band as well as when there is no column; CachedContentStyleChanged
// then falls back to the tree list.
TcxTreeListBand* TcxTreeListColumnStyles::GetBand() const
{
    TcxTreeListColumn* column = GetColumn();
    return column ? column->OwnerBand() : nullptr;
}

TcxCustomTreeListControl* TcxTreeListColumnStyles::GetTreeList() const
{
    TcxTreeListColumn* column = GetColumn();
    return column ? column->TreeList() : nullptr;
}

void TcxTreeListColumnStyles::Assign(TPersistent* source)
{
    if (auto* other = As<TcxTreeListColumnStyles>(source)) {
        // Header and Footer are copied by their setters; the remaining styles are left to the base
        // class.
        SetHeader(other->Header());
        SetFooter(other->Footer());
    }
    TcxEditContainerStyles::Assign(source);
}

void TcxTreeListColumnStyles::CachedContentStyleChanged()
{
    // A column in a band starts from the band's pair, which already includes the tree list's, so
    // the column's own Content outranks both. A column outside a band starts from the tree list's
    // pair directly.
    if (TcxTreeListBand* band = GetBand()) content_ = band->Styles()->ContentCache();
    else if (TcxTreeListStyles* styles = TreeListStylesOf(GetTreeList())) content_ = styles->ContentCache();
    cxApplyStyleOver(Content(), content_.Even);
    cxApplyStyleOver(Content(), content_.Odd);
}

// ---- style sheet ----------------------------------------------------------------------------

TClass TcxTreeListStyleSheet::StaticClass()
{
    return DefineClass<TcxTreeListStyleSheet, TcxCustomStyleSheet>("TcxTreeListStyleSheet", [](ClassBuilder<TcxTreeListStyleSheet>& b) {
        b.Property("Styles", &TcxTreeListStyleSheet::Styles, &TcxTreeListStyleSheet::SetStyles);
    });
}

// Gives the sheet's styles in their own type, or null if the sheet holds styles of another kind.
TcxTreeListStyles* TcxTreeListStyleSheet::Styles() const { return As<TcxTreeListStyles>(GetStyles()); }
