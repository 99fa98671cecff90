/*
 * Declares a self-painted radio button and, built on it, an editor that shows one value as a set
 * of such buttons. The items carry captions and optional values, and the properties object turns
 * an edit value into an item index. View data and view info use that object to paint cells without
 * live windows, while the live group holds real button windows and keeps the chosen index itself.
 * Many accessors here narrow a base pointer with static_cast, so the class-returning overrides and
 * the accessors have to name the same types.
 */
#pragma once
// The radio button the library draws itself: an owner-drawn "BUTTON"
// window painted through the look-and-feel painter or the button theme,
// with hot and pressed states from the mouse; and the radio group, an
// editor whose value is chosen among items shown as such buttons in
// columns inside a group box.

#include <string>

#include "components/editor-catalogue/cxGroupBox.h"
#include "components/foundation/cxControls.h"
#include "components/foundation/cxLookAndFeelPainters.h"
#include "components/foundation/cxLookAndFeels.h"
#include "platform/hostlib/stdctrls/stdctrls.h"
#include "platform/hostlib/visual/control_canvas.h"

// A button holds one of these at a time, starting from rbsNormal. Checked or unchecked is not part
// of it, so painting has to combine the two.
enum TcxRadioButtonState { rbsDisabled, rbsHot, rbsNormal, rbsPressed };

// The size of a radio mark drawn without visual styles, measured once.
SIZE cxRadioButtonGlyphSize();

// The button owns its canvases and its look-and-feel through ObjectPtr members, which are empty
// until they are filled, so nothing may paint or touch the look before then. The popup menu is
// different: it is a plain pointer to a component that belongs to someone else.
class TcxRadioButton : public hostlib::TRadioButton {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override;
    void Notification(hostlib::TComponent* component, hostlib::TOperation operation) override;
    void Invalidate() override;

    TcxLookAndFeel* LookAndFeel() const { return lookAndFeel_.get(); }
    // Hands the settings to the button's own look-and-feel object and does not store the pointer
    // passed in. The object returned by LookAndFeel() therefore stays the same one, and the caller
    // keeps ownership of the argument.
    void SetLookAndFeel(TcxLookAndFeel* value) { lookAndFeel_->Assign(value); }
    hostlib::TComponent* PopupMenu() const { return popupMenu_; }
    // A TPopupMenu or a component with IcxPopupMenu; anything else is nil.
    void SetPopupMenu(hostlib::TComponent* value);
    bool ParentBackground() const { return parentBackground_; }
    void SetParentBackground(bool value);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);
    TcxRadioButtonState State() const { return state_; }
    const RECT& GlyphRect() const { return glyphRect_; }

    virtual RECT CorrectTextRect(const RECT& r, bool native);
    virtual bool DoShowPopupMenu(hostlib::TComponent* menu, int x, int y);
    // False for a button standing alone. The group's button overrides this and IsNativeStyle,
    // which lets the shared code ask these questions without knowing about groups.
    virtual bool IsInplace() { return false; }
    virtual bool IsNativeStyle();
    virtual void LookAndFeelChanged(TcxLookAndFeel* sender, TcxLookAndFeelValues values);
    virtual void Paint();
    virtual void UpdateState(hostlib::TMouseButton button, hostlib::TShiftState shift, const POINT& p);
    bool Focused() override;

protected:
    void Destroy() override;
    void CreateHandle() override;
    void CreateParams(hostlib::TCreateParams& params) override;
    void Dispatch(hostlib::TMessage& message) override;
    void DoEnter() override;
    void MouseDown(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;
    void MouseMove(hostlib::TShiftState shift, int x, int y) override;
    void MouseUp(hostlib::TMouseButton button, hostlib::TShiftState shift, int x, int y) override;
    void DoContextPopup(POINT mousePos, bool& handled) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void ShortUpdateState();

private:
    // Adapter that lets the mouse tracking service report to the button. Its MouseLeave goes to
    // TrackingEnded, which keeps the service's call apart from the button's own MouseLeave
    // override of the same name.
    class TrackingCaller : public IcxMouseTrackingCaller {
    public:
        explicit TrackingCaller(TcxRadioButton* owner) : owner_(owner) {}
        void MouseLeave() override { owner_->TrackingEnded(); }

    private:
        // Not owned. The adapter is a member of the button it points to, so the two live and die
        // together.
        TcxRadioButton* owner_;
    };

    void TrackingEnded();
    void StartTracking();
    void SetState(TcxRadioButtonState value);
    void InvalidateGlyph(int inflate);
    void CNDrawItem(hostlib::TMessage& m);
    void CNMeasureItem(hostlib::TMessage& m);
    void WMContextMenu(hostlib::TMessage& m);
    void WMWindowPosChanged(hostlib::TMessage& m);
    void CNKeyDown(hostlib::TMessage& m);
    SIZE PaintGlyphSize(bool native, int themeState);
    void PaintGlyph(bool native, int themeState);
    void PaintCaption(bool native, RECT& textRect);
    void PaintFocus(const RECT& textRect, int flags);
    int TextFlags() const;

    // The canvases and the look-and-feel are owned here and released with the button, unlike
    // popupMenu_ below them.
    hostlib::ObjectPtr<hostlib::TControlCanvas> canvas_;
    hostlib::ObjectPtr<TcxCanvas> cxCanvas_;
    hostlib::ObjectPtr<TcxLookAndFeel> lookAndFeel_;
    hostlib::TComponent* popupMenu_ = nullptr;
    TcxRadioButtonState state_ = rbsNormal;
    RECT glyphRect_{};
    bool parentBackground_ = true;
    bool wordWrap_ = false;
    // Built with the address of this very button, so a button must stay where it was created: a
    // copied or moved one would carry an adapter that still points to the old object.
    TrackingCaller trackingCaller_{this};
};

// ---- radio group -------------------------------------------------------------------

// The message a host sends to focus the button of an item (wParam).
inline constexpr UINT CM_FOCUSRADIOBUTTON = 0x806A;

// One choice of the group. An item whose value is Null is matched by its caption, otherwise its
// value decides, so the Null state has a meaning and is not just an unset field.
class TcxRadioGroupItem : public TcxButtonGroupItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TCollection* collection) override;
    void Assign(hostlib::TPersistent* source) override;
    const hostlib::Variant& Value() const { return value_; }
    void SetValue(const hostlib::Variant& value);
    // Only Null counts as having no value. An item given 0, False or an empty string has a value
    // of its own, which is stored and used for matching.
    bool IsValueStored() const { return !value_.IsNull(); }

private:
    hostlib::Variant value_ = hostlib::Variant::Null();
};

class TcxRadioGroupItems : public TcxButtonGroupItems {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    // Hides the base accessor to return the narrower type. The cast is unchecked, so the
    // collection must hold nothing but radio group items. The qualified call is needed, since an
    // unqualified one would call this method again without end.
    TcxRadioGroupItem* Items(int index) const
    {
        return static_cast<TcxRadioGroupItem*>(hostlib::TCollection::Items(index));
    }
};

// Holds the items and the rule that ties an edit value to one of them. The display value it
// prepares is an index and not a text, so code that wants words has to ask GetDisplayText.
class TcxCustomRadioGroupProperties : public TcxCustomButtonGroupProperties {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TPersistent* owner) override;
    void Assign(hostlib::TPersistent* source) override;
    bool CompareEditValue() override { return true; }
    hostlib::TClass GetViewDataClass() override;
    bool HasDisplayValue() override { return true; }
    hostlib::TClass GetContainerClass() override;
    hostlib::TClass GetViewInfoClass() override;
    bool CompareDisplayValues(const hostlib::Variant& value1, const hostlib::Variant& value2) override;
    std::string GetDisplayText(const hostlib::Variant& editValue, bool fullText = false) override;
    TcxEditSupportedOperations GetSupportedOperations() override;
    bool IsResetEditClass() override { return true; }
    // The matching item's index, -1 for none.
    void PrepareDisplayValue(const hostlib::Variant& editValue, hostlib::Variant& displayValue,
                             bool editFocused) override;
    TcxButtonGroupItems* CreateItems() override;
    // Columns, at most the item count, at least 1.
    int GetColumnCount() override;

    // The first item matching the value: by caption (case-sensitive) when
    // its Value is Null, else by loose equality.
    int GetRadioGroupItemIndex(const hostlib::Variant& value);
    // Whether the item at index matches the value, by the same rule.
    bool ItemHoldsValue(int index, const hostlib::Variant& value);

    const std::string& DefaultCaption() const { return defaultCaption_; }
    void SetDefaultCaption(const std::string& value);
    bool IsDefaultCaptionStored() const;
    const hostlib::Variant& DefaultValue() const { return defaultValue_; }
    void SetDefaultValue(const hostlib::Variant& value);
    // A Null default is the initial state and is therefore not written out. A default of 0 or
    // False does get stored.
    bool IsDefaultValueStored() const { return !defaultValue_.IsNull(); }
    // The cast is right only as long as CreateItems makes a TcxRadioGroupItems. A descendant that
    // overrides CreateItems has to return that class or one derived from it.
    TcxRadioGroupItems* Items() const { return static_cast<TcxRadioGroupItems*>(TcxCustomButtonGroupProperties::Items()); }
    void SetItems(TcxRadioGroupItems* value) { TcxCustomButtonGroupProperties::SetItems(value); }

private:
    std::string defaultCaption_;
    hostlib::Variant defaultValue_ = hostlib::Variant::Null();
};

// The published kind, "RadioGroup" in the registered list.
class TcxRadioGroupProperties : public TcxCustomRadioGroupProperties {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

class TcxCustomRadioGroupViewInfo : public TcxButtonGroupViewInfo {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
    // Paints a cell's or a paint copy's radio glyph and caption.
    void DrawButton(TcxCanvas* canvas, int buttonVisibleIndex) override;

    // Index of the item to show as chosen. It starts at -1, the same number PrepareDisplayValue
    // gives when no item matches, so a fresh view info shows none as checked.
    int ItemIndex = -1;

private:
    RECT GlyphRect(TcxEditButtonViewInfo* button, const SIZE& glyph) const;
    void DrawButtonCaption(TcxCanvas* canvas, TcxGroupBoxButtonViewInfo* button, const RECT& glyph);
};

class TcxCustomRadioGroupViewData : public TcxButtonGroupViewData {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Calculate(TcxCanvas* canvas, const RECT& bounds, const POINT& p, TcxMouseButton button,
                   hostlib::TShiftState shift, TcxCustomEditViewInfo* viewInfo, bool isMouseEvent) override;
    void EditValueToDrawValue(TcxCanvas* canvas, const hostlib::Variant& editValue,
                              TcxCustomEditViewInfo* viewInfo) override;
    void GetEditMetrics(bool autoHeight, TcxCanvas* canvas, TcxEditMetrics& metrics) override;
    void CalculateButtonNativeState(TcxCustomEditViewInfo* viewInfo, TcxGroupBoxButtonViewInfo* button) override;
    // Unchecked narrowing of the shared properties pointer. It holds because this view data is
    // meant to be made by radio group properties, through their GetViewDataClass.
    TcxCustomRadioGroupProperties* GetRadioProperties() const
    {
        return static_cast<TcxCustomRadioGroupProperties*>(Properties());
    }
};

// The theme state of a radio glyph by button state and check.
int RadioGroupButtonThemeState(TcxEditButtonState state, bool checked);

// Declared ahead because the button's RadioGroup() returns a pointer to the group, whose full
// class comes only further down.
class TcxCustomRadioGroup;

// The button as it lives inside a group. It takes its in-place state, native style, focus rule and
// popup menu from overrides instead of the stand-alone answers, and it handles its own command,
// key and focus messages so that choosing a button can reach the group's value.
class TcxCustomRadioGroupButton : public TcxRadioButton {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TComponent* owner) override;
    bool IsInplace() override;
    bool IsNativeStyle() override;
    bool CanFocus() override;
    hostlib::TPopupMenu* GetPopupMenu() override;
    TcxCustomRadioGroup* RadioGroup() const;
    int ButtonIndex() const;
    // Checks or unchecks without the button's click.
    void SetCheckedSilently(bool value);

protected:
    void WndProc(hostlib::TMessage& message) override;
    void Dispatch(hostlib::TMessage& message) override;
    void DefaultHandler(hostlib::TMessage& message) override;
    void Click() override;
    void DoEnter() override;
    void DoExit() override;
    void KeyPress(char& key) override;

private:
    void CNCommand(hostlib::TMessage& m);
    void SelectOnEnter();

    bool inCommand_ = false;
};

// The live editor. Its choice is kept as an index, with -1 for none, and has to stay in step with
// both the edit value and the checked button, so changes should go through SetItemIndex or the
// edit value and not through a button's own check.
class TcxCustomRadioGroup : public TcxCustomButtonGroup {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // This overload would hide the other Construct overloads of the base class, and the using
    // declaration after it makes them callable again.
    void Construct(hostlib::TComponent* owner) override;
    using TcxCustomButtonGroup::Construct;
    hostlib::TClass GetPropertiesClass() const override;
    void SetDragMode(hostlib::TDragMode value) override;
    void SetDragKind(hostlib::TDragKind value) override;
    bool IsInternalControl(hostlib::TControl* control) override;
    // Tab is asked for only when the group is edited inside a container. Standing alone, it leaves
    // Tab to the form's ordinary focus order.
    bool TabsNeeded() override { return IsInplace(); }
    void InternalSetEditValue(const hostlib::Variant& value, bool validateEditValue) override;
    void Activate(TcxCustomEditData*& editData) override;
    // Clearing goes through SetItemIndex, the same path as any other choice made by code, and
    // leaves no item chosen.
    void Clear() override { SetItemIndex(-1); }
    void PrepareEditValue(const hostlib::Variant& displayValue, hostlib::Variant& editValue,
                          bool editFocused) override;
    hostlib::TWinControl* GetButtonInstance() override;
    void SynchronizeButtonsStyle() override;
    void UpdateButtons() override;
    bool IsButtonDC(HDC dc) override;
    void GetTabOrderList(std::vector<hostlib::TWinControl*>& list) override;

    int ItemIndex() const { return itemIndex_; }
    // Clamped to the buttons; by code the same index clears Modified.
    void SetItemIndex(int value);
    bool IsUpdatingButtons() const { return updating_; }
    // Used by the buttons as they select on focus.
    void SetUserChangeFlag(bool value) { SetUserChange(value); }
    void PostFromButton();
    TcxCustomRadioGroupProperties* ActiveProperties()
    {
        // The base class must be named here, because this method hides the base one and would
        // otherwise call itself. Properties() below does the same.
        return static_cast<TcxCustomRadioGroupProperties*>(TcxCustomEdit::ActiveProperties());
    }
    TcxCustomRadioGroupProperties* Properties() const
    {
        return static_cast<TcxCustomRadioGroupProperties*>(TcxCustomEdit::Properties());
    }
    void SetProperties(TcxCustomRadioGroupProperties* value) { TcxCustomEdit::SetProperties(value); }
    // Takes a button position and casts without a check, so GetButtonInstance must keep making
    // TcxCustomRadioGroupButton objects.
    TcxCustomRadioGroupButton* RadioButton(int index) const
    {
        return static_cast<TcxCustomRadioGroupButton*>(Buttons(index));
    }

protected:
    void Loaded() override;
    void CursorChanged() override;
    void ParentBackgroundChanged() override;
    void Dispatch(hostlib::TMessage& message) override;

private:
    void CMDialogChar(hostlib::TMessage& m);
    void CMFocusRadioButton(hostlib::TMessage& m);
    void CheckButton(int index, bool checked);

    // -1 means that no item is chosen, the state in which a new group begins.
    int itemIndex_ = -1;
    int loadedItemIndex_ = -1;
    bool updating_ = false;
};

class TcxRadioGroup : public TcxCustomRadioGroup {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }
};

// Measures the radio glyph and registers the published kind (counted).
void cxRadioGroupInitialize();
// Since starts are counted, each call of cxRadioGroupInitialize needs one matching call of this.
void cxRadioGroupFinalize();
