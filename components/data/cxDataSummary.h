/*
 * Declares the objects that turn a controller's records into footer and group totals.
 * TcxDataSummary sits at the centre: it holds the default group items, the footer items and the
 * summary groups, and points back at the controller. A calculation passes the caller's
 * accumulators through BeginCalculateSummary, CalculateSummary over a range and
 * EndCalculateSummary, which delivers one Variant for the whole item collection. Objects are set
 * up in two steps: Construct supplies the back pointers, which are null until then. The redrawOnly
 * flag of Changed and Update tells a mere repaint from new figures.
 */
#pragma once
// Summaries of a data controller: footer values over the filtered records
// and group values for every group of every grouping level, their texts,
// values an application sets itself, and the summary groups that give a
// grouping item summary items of its own.

#include <span>
#include <string>
#include <vector>

#include "platform/hostlib/core/collection.h"
#include "platform/hostlib/core/event.h"
#include "platform/hostlib/core/object.h"
#include "platform/hostlib/core/properties.h"
#include "platform/hostlib/core/variant.h"

// Pointers and references are enough for these types here, so the header does not depend on the
// controller's own header; code that calls into them must include their definitions itself.
class TcxCustomDataController;
class TcxCustomDataField;
class TcxDataSummary;
class TcxDataSummaryGroup;

enum TcxSummaryKind { skNone, skSum, skMin, skMax, skCount, skAverage };
enum TcxSummaryPosition { spGroup, spFooter };
enum TcxSummaryOption { soNullIgnore, soSelectedRecords };
using TcxSummaryOptions = hostlib::TSet<TcxSummaryOption>;
// Used as a set by IsPropertiesEmpty, so that one call can ask about the format, the kind or both.
enum TcxSummaryProperty { spFormat, spKind };
using TcxSummaryProperties = hostlib::TSet<TcxSummaryProperty>;
// The unnamed pointer parameter carries no data: its type alone picks the overload for an
// enumeration, so a null pointer of the right type is enough to select one.
const hostlib::TEnumInfo& EnumTypeInfo(TcxSummaryKind*);
const hostlib::TEnumInfo& EnumTypeInfo(TcxSummaryPosition*);
const hostlib::TEnumInfo& EnumTypeInfo(TcxSummaryOption*);

class TcxDataSummaryItem;
class TcxValueDef;
class TcxDataSummaryItems;

// Input half of the OnSummary event, which handlers receive as const. RecordIndex is -1 until a
// record is filled in, so it must not be used as an index unchecked.
struct TcxSummaryEventArguments {
    int RecordIndex = -1;
    TcxDataSummaryItem* SummaryItem = nullptr;
};

// Output half of the same event, passed by mutable reference so that what a handler writes here
// reaches the code that raised the event. Done starts false for each fresh instance.
struct TcxSummaryEventOutArguments {
    hostlib::Variant Value;
    hostlib::Variant SummaryValue;
    int CountValue = 0;
    bool Done = false;
};

using TcxDataSummaryItemGetTextEvent = hostlib::Event<TcxDataSummaryItem*, const hostlib::Variant&, bool, std::string&>;
using TcxSummaryEvent =
    hostlib::Event<TcxDataSummaryItems*, const TcxSummaryEventArguments&, TcxSummaryEventOutArguments&>;
using TcxAfterSummaryEvent = hostlib::Event<TcxDataSummary*>;

// The accumulators of one calculation: one element per summary item.
using TcxDataSummaryValues = std::vector<hostlib::Variant>;
using TcxDataSummaryCountValues = std::vector<int>;

// A collection item bound to one data field of the controller (the field of
// its item link).
class TcxCustomDataSummaryItem : public hostlib::TCollectionItem {
public:
    // StaticClass and ClassType go together: the override makes an object report its own class
    // even through a base pointer. A descendant that leaves out the pair would report its parent's
    // class instead.
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Pure because this base stores no route to the controller; the summary item and the group
    // item link each supply their own.
    virtual TcxCustomDataController* GetDataController() const = 0;
    // The link is exposed as a plain TObject, while the state kept here is the field. Compare
    // bindings through Field() when the field is what matters.
    hostlib::TObject* GetItemLink() const;
    void SetItemLink(hostlib::TObject* item);
    TcxCustomDataField* Field() const { return field_; }
    // Unbinds without notification (the field is going away).
    void ClearField() { field_ = nullptr; }
    void Assign(hostlib::TPersistent* source) override;

protected:
    // Does nothing at this level, so a descendant that has no interest in link changes need not
    // override it. TcxDataSummaryGroupItemLink does.
    virtual void ItemLinkChanging(TcxCustomDataField*) {}

private:
    // Borrowed, not owned. Null means unbound, so callers of Field() must allow for null, and
    // ClearField must run before the field is freed or this pointer dangles.
    TcxCustomDataField* field_ = nullptr;
};

class TcxDataSummaryItem : public TcxCustomDataSummaryItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    TcxCustomDataController* GetDataController() const override;
    void Assign(hostlib::TPersistent* source) override;
    virtual bool IsDataBinded() const;
    virtual bool IsPositionStored() const;
    // The override point for formatting: the text goes into the caller's string. A descendant that
    // overrides just this form hides the string-returning overload below unless it adds a using
    // declaration.
    virtual void FormatValue(const hostlib::Variant& value, bool isFooter, std::string& text) const;
    std::string FormatValue(const hostlib::Variant& value, bool isFooter) const;
    // The field summarised; a descendant may name another than its item's.
    virtual TcxCustomDataField* DataField() const { return Field(); }
    TcxDataSummaryItems* SummaryItems() const;

    const std::string& Format() const { return format_; }
    void SetFormat(const std::string& value);
    TcxSummaryKind Kind() const { return kind_; }
    void SetKind(TcxSummaryKind value);
    // Can differ from OwnPosition: a new item stores spGroup in position_, yet a collection's
    // GetItemPosition may place it in the footer. Layout code should ask this one, and code
    // copying the raw setting should ask OwnPosition.
    TcxSummaryPosition Position() const;
    void SetPosition(TcxSummaryPosition value);
    // The position set on the item, which a collection may override.
    TcxSummaryPosition OwnPosition() const { return position_; }

    // The string is passed by reference, so a handler can replace the text that will be shown; the
    // value itself is const and cannot be altered here.
    TcxDataSummaryItemGetTextEvent OnGetText;

protected:
    void Destroy() override;

private:
    std::string format_;
    // A new item starts with skNone, so it names no calculation until SetKind gives it one.
    TcxSummaryKind kind_ = skNone;
    TcxSummaryPosition position_ = spGroup;
};

class TcxDataSummaryItems : public hostlib::TCollection {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Takes the item class at run time, so a summary can fill the collection with a descendant.
    // That class must derive from TcxDataSummaryItem, because Add and Items hand items out under
    // that type.
    virtual void Construct(TcxDataSummary* summary, hostlib::TClass itemClass);
    void Assign(hostlib::TPersistent* source) override;
    hostlib::TPersistent* GetOwner() const override;
    // The position is decided by the collection rather than the item, which lets a collection with
    // one fixed position overrule what its items have stored.
    virtual TcxSummaryPosition GetItemPosition(const TcxDataSummaryItem* item) const;
    virtual bool IsPositionStored(const TcxDataSummaryItem* item) const;
    // An item is addressed by data item index and position together, since one data item may have
    // a group summary and a footer summary in the same collection. The format and kind accessors
    // below use the same pair.
    virtual TcxDataSummaryItem* GetDataItem(int itemIndex, TcxSummaryPosition position) const;
    virtual bool IsPropertiesEmpty(TcxSummaryProperties properties, const std::string& format, TcxSummaryKind kind) const;
    virtual void AssignEvents(TcxDataSummaryItems* source);
    virtual std::string DefaultFormat(hostlib::TVarType varType, TcxSummaryKind kind, bool isFooter) const;
    virtual void GetGroupText(const hostlib::Variant& values, std::string& text) const;

    TcxDataSummaryItem* Add() { return AddAs<TcxDataSummaryItem>(); }
    TcxDataSummaryItem* Items(int index) const;
    int IndexOf(const TcxDataSummaryItem* item) const;
    // Two search keys exist side by side: the linked object here, and the bound field in
    // IndexOfField. The ItemOf forms return the item instead of its index.
    int IndexOfItemLink(const hostlib::TObject* item) const;
    TcxDataSummaryItem* ItemOfItemLink(const hostlib::TObject* item) const;
    int IndexOfField(const TcxCustomDataField* field) const;
    TcxDataSummaryItem* ItemOfField(const TcxCustomDataField* field) const;
    TcxDataSummaryItem* AddDataItem(int itemIndex, TcxSummaryPosition position);
    void ChangedView();
    std::string GetDataItemFormat(int itemIndex, TcxSummaryPosition position) const;
    TcxSummaryKind GetDataItemKind(int itemIndex, TcxSummaryPosition position) const;
    void SetDataItemFormat(int itemIndex, TcxSummaryPosition position, const std::string& value);
    void SetDataItemKind(int itemIndex, TcxSummaryPosition position, TcxSummaryKind value);

    TcxDataSummary* Summary() const { return summary_; }
    TcxCustomDataController* DataController() const;

    // Raised with the collection, not the item, as sender; the item concerned is in the arguments'
    // SummaryItem.
    TcxSummaryEvent OnSummary;

protected:
    void Update(hostlib::TCollectionItem* item) override;

private:
    // Built only with their summary.
    using hostlib::TCollection::Construct;

    // Borrowed back pointer to the summary, null until Construct has run.
    TcxDataSummary* summary_ = nullptr;
};

// Footer items: every item sits in the footer.
class TcxDataFooterSummaryItems : public TcxDataSummaryItems {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // Ignores the position stored in the item, so SetPosition on a footer item cannot move it to a
    // group row.
    TcxSummaryPosition GetItemPosition(const TcxDataSummaryItem* item) const override;
    bool IsPositionStored(const TcxDataSummaryItem* item) const override;
};

// Items shown on group rows, with the texts placed around and between them. The same class serves
// both as the summary's default items and as the private items of a summary group.
class TcxDataGroupSummaryItems : public TcxDataSummaryItems {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Assign(hostlib::TPersistent* source) override;
    void GetGroupText(const hostlib::Variant& values, std::string& text) const override;
    // Overridden because the collection may have a different parent from its base: a summary group
    // when one is set, which the base class knows nothing about.
    hostlib::TPersistent* GetOwner() const override;

    const std::string& BeginText() const { return beginText_; }
    void SetBeginText(const std::string& value);
    const std::string& EndText() const { return endText_; }
    void SetEndText(const std::string& value);
    const std::string& Separator() const { return separator_; }
    void SetSeparator(const std::string& value);
    TcxDataSummaryGroup* SummaryGroup() const { return summaryGroup_; }
    // Stores the pointer and nothing more: no ownership is taken and no change is announced. It
    // stays null for a collection not attached to a group.
    void SetSummaryGroup(TcxDataSummaryGroup* group) { summaryGroup_ = group; }

private:
    // Receives the member to change by reference, so one routine can serve the begin, end and
    // separator setters.
    void SetText(std::string& target, const std::string& value);

    std::string beginText_ = "(";
    std::string endText_ = ")";
    std::string separator_ = ",";
    TcxDataSummaryGroup* summaryGroup_ = nullptr;
};

// An item whose grouping selects the summary group owning the link.
class TcxDataSummaryGroupItemLink : public TcxCustomDataSummaryItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    TcxCustomDataController* GetDataController() const override;
    TcxDataSummaryGroup* SummaryGroup() const;

protected:
    // Hooks into the base's link change, with the incoming field as argument, because a new link
    // affects which summary group a grouping item selects.
    void ItemLinkChanging(TcxCustomDataField* field) override;
};

class TcxDataSummaryGroupItemLinks : public hostlib::TCollection {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    // As with the summary items, the class of the links is chosen at run time and must derive from
    // TcxDataSummaryGroupItemLink.
    virtual void Construct(TcxDataSummaryGroup* group, hostlib::TClass itemClass);
    hostlib::TPersistent* GetOwner() const override;
    TcxDataSummaryGroupItemLink* Add() { return AddAs<TcxDataSummaryGroupItemLink>(); }
    TcxDataSummaryGroupItemLink* Items(int index) const;
    int IndexOfItemLink(const hostlib::TObject* item) const;
    TcxDataSummaryGroup* SummaryGroup() const { return group_; }

protected:
    void Update(hostlib::TCollectionItem* item) override;

private:
    using hostlib::TCollection::Construct;

    // Borrowed back pointer to the group that holds these links.
    TcxDataSummaryGroup* group_ = nullptr;
};

class TcxDataSummaryGroups;

// Pairs a set of links with a set of summary items: the links say for which grouping items the
// group applies, and the summary items say what is then summarised.
class TcxDataSummaryGroup : public hostlib::TCollectionItem {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    void Construct(hostlib::TCollection* collection) override;
    void Assign(hostlib::TPersistent* source) override;
    // Dereferences without a test, as does SummaryItems, so neither may be called before Construct
    // has created the two collections. The result is mutable although the method is const.
    TcxDataSummaryGroupItemLinks& Links() const { return *links_; }
    TcxDataGroupSummaryItems& SummaryItems() const { return *summaryItems_; }
    TcxDataSummaryGroups* SummaryGroups() const;
    TcxDataSummary* Summary() const;

protected:
    void Destroy() override;

private:
    hostlib::ObjectPtr<TcxDataSummaryGroupItemLinks> links_;
    hostlib::ObjectPtr<TcxDataGroupSummaryItems> summaryItems_;
};

class TcxDataSummaryGroups : public hostlib::TCollection {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Construct(TcxDataSummary* summary);
    hostlib::TPersistent* GetOwner() const override;
    TcxDataSummaryGroup* Add() { return AddAs<TcxDataSummaryGroup>(); }
    TcxDataSummaryGroup* Items(int index) const;
    // Goes from a grouping item to the group whose links name it. This is how a grouping level can
    // get items other than the default ones.
    TcxDataSummaryGroup* FindByItemLink(const hostlib::TObject* item) const;
    TcxDataSummary* Summary() const { return summary_; }

protected:
    void Update(hostlib::TCollectionItem* item) override;

private:
    using hostlib::TCollection::Construct;

    TcxDataSummary* summary_ = nullptr;
};

class TcxDataSummary : public hostlib::TPersistent {
public:
    static hostlib::TClass StaticClass();
    hostlib::TClass ClassType() const override { return StaticClass(); }

    virtual void Construct(TcxCustomDataController* controller);
    void BeforeDestruction() override;
    void Assign(hostlib::TPersistent* source) override;
    hostlib::TPersistent* GetOwner() const override;

    // First of three steps. Both vectors belong to the caller and run parallel to the items: for
    // three items, element 2 of each belongs to the third item. The collection must not gain or
    // lose items before EndCalculateSummary, or the indexes no longer match.
    virtual void BeginCalculateSummary(TcxDataSummaryItems& items, TcxDataSummaryValues& values,
                                       TcxDataSummaryCountValues& counts);
    // The range is given in positions; GetRecordIndex translates a position into a record index.
    // The two numberings must not be mixed, since filtering and sorting can make them differ.
    virtual void CalculateSummary(TcxDataSummaryItems& items, int first, int last, TcxDataSummaryValues& values,
                                  TcxDataSummaryCountValues& counts);
    virtual void Changed(bool redrawOnly);
    virtual void DoAfterSummary();
    // Works on an accumulator after the records are done, hence no record index. The count is kept
    // beside the value because an average needs both: 2, 4 and 9 give a total of 15 and a count of
    // 3, so 5.
    virtual void DoFinishSummaryValue(TcxDataSummaryItem& item, hostlib::Variant& value, int& count);
    // Folds one record into one item's accumulator; value and count are read and written in place,
    // so their contents must carry over from record to record.
    virtual void DoSummaryValue(TcxDataSummaryItem& item, int recordIndex, hostlib::Variant& value, int& count);
    // Last step: packs the results into one Variant. Note that counts come before values here, the
    // reverse of the two earlier steps.
    virtual void EndCalculateSummary(TcxDataSummaryItems& items, TcxDataSummaryCountValues& counts,
                                     TcxDataSummaryValues& values, hostlib::Variant& result);
    virtual int GetRecordIndex(int position) const;
    virtual hostlib::TClass GetSummaryGroupItemLinkClass() const;
    virtual hostlib::TClass GetSummaryItemClass() const;
    // Guards element access into a packed result, which may still be Null, as footerValues_ is
    // before anything has been calculated.
    virtual bool IsValidSummaryValuesIndex(const hostlib::Variant& values, int index) const;
    virtual void Update(bool redrawOnly);
    virtual void AssignEvents(TcxDataSummary* source);
    virtual void Calculate();
    virtual void CalculateFooterSummary();
    virtual void CalculateGroupSummary();

    // BeginUpdate must be balanced by one EndUpdate or CancelUpdate. The lock is a counter, so
    // pairs may nest.
    void BeginUpdate();
    void EndUpdate();
    void CancelUpdate();
    void Recalculate() { Changed(false); }
    void RemoveItemByField(TcxCustomDataField* field);

    hostlib::Variant GetFooterSummaryValue(int index) const;
    void SetFooterSummaryValue(int index, const hostlib::Variant& value);
    std::string GetFooterSummaryText(int index) const;
    // The items can vary by level, so an item index is meaningful just together with the level it
    // was obtained for.
    TcxDataGroupSummaryItems* GetGroupSummaryItems(int level) const;
    // Addressed by group index, whereas the display variants below take a row index and a level;
    // GroupIndexOf converts between the two.
    hostlib::Variant GetGroupSummaryValues(int groupIndex) const;
    hostlib::Variant GetGroupSummaryValue(int groupIndex, int index) const;
    void SetGroupSummaryValue(int groupIndex, int index, const hostlib::Variant& value);
    hostlib::Variant GetGroupSummaryDisplayValue(int rowIndex, int level, int index) const;
    void SetGroupSummaryDisplayValue(int rowIndex, int level, int index, const hostlib::Variant& value);
    std::string GetGroupSummaryText(int rowIndex) const;
    int GetGroupFooterIndexOfItemLink(int level, const hostlib::TObject* item) const;
    std::string GetGroupFooterSummaryText(int rowIndex, int level, int index) const;

    TcxCustomDataController* DataController() const { return controller_; }
    TcxDataGroupSummaryItems& DefaultGroupSummaryItems() const { return *defaultGroupSummaryItems_; }
    TcxDataFooterSummaryItems& FooterSummaryItems() const { return *footerSummaryItems_; }
    TcxDataSummaryGroups& SummaryGroups() const { return *summaryGroups_; }
    TcxSummaryOptions Options() const { return options_; }
    void SetOptions(TcxSummaryOptions value);
    bool InAfterSummary() const { return inAfterSummary_; }
    bool Destroying() const { return destroying_; }

    TcxAfterSummaryEvent OnAfterSummary;

protected:
    void Destroy() override;

private:
    // Translates a visible row and a level into the group index under which values are kept.
    int GroupIndexOf(int rowIndex, int level) const;
    // Replaces one element inside a packed Variant in place, so the same routine can serve footer
    // values and the values of a group.
    void SetCustomValue(hostlib::Variant& values, int index, const hostlib::Variant& value);
    void SummarizeGroups(int level, TcxDataSummaryItems& items);
    // Returns borrowed pointers to value definitions, meant to be handed to SumStoredFloats for
    // the same items; they must not be kept once the definitions may have changed.
    std::vector<const TcxValueDef*> StoredFloatSums(TcxDataSummaryItems& items) const;
    // The span does not own its records: the underlying array must stay alive and unresized during
    // the call. Results go into the same accumulators that CalculateSummary uses.
    void SumStoredFloats(TcxDataSummaryItems& items, const std::vector<const TcxValueDef*>& stored,
                         std::span<const int> records, TcxDataSummaryValues& values, TcxDataSummaryCountValues& counts);

    TcxCustomDataController* controller_ = nullptr;
    hostlib::ObjectPtr<TcxDataGroupSummaryItems> defaultGroupSummaryItems_;
    hostlib::ObjectPtr<TcxDataFooterSummaryItems> footerSummaryItems_;
    hostlib::ObjectPtr<TcxDataSummaryGroups> summaryGroups_;
    TcxSummaryOptions options_;
    // Packed footer results. Starts as Null rather than as an empty array, so readers must check
    // before indexing.
    hostlib::Variant footerValues_ = hostlib::Variant::Null();
    int lockCount_ = 0;
    bool inAfterSummary_ = false;
    bool customValue_ = false;
    bool destroying_ = false;
    // The collection CalculateSummary walks, so that its items' values need
    // not look their collection up record after record.
    TcxDataSummaryItems* calculating_ = nullptr;
};
