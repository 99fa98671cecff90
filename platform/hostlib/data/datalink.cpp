/*
 * Passes a data set's events on to data-aware objects and keeps each link's view of the data set
 * current. A source hands an event to its links first and then raises its own handler; while
 * disabled it lets through nothing but state events. A link turns each event into one of its
 * virtual calls, after bringing active_, editing_ or the window start first_ up to date.
 * SetDataSet and SetDataSource move the registration from the old partner to the new one and then
 * have the state worked out again, so attaching, detaching and destroying share one path.
 */
#include "platform/hostlib/data/datalink.h"

#include <algorithm>
#include <climits>

#include "platform/system/scope_guard.h"

namespace hostlib {

// ---- TDataSource ------------------------------------------------------------------------

TClass TDataSource::StaticClass()
{
    return DefineClass<TDataSource, TComponent>("TDataSource", [](ClassBuilder<TDataSource>& b) {
        b.Property("AutoEdit", &TDataSource::AutoEdit, &TDataSource::SetAutoEdit).Default(true);
        b.Property("DataSet", &TDataSource::DataSet, &TDataSource::SetDataSet);
        b.Property("Enabled", &TDataSource::Enabled, &TDataSource::SetEnabled).Default(true);
        b.EventProperty("OnStateChange", &TDataSource::OnStateChange);
        b.EventProperty("OnDataChange", &TDataSource::OnDataChange);
        b.EventProperty("OnUpdateData", &TDataSource::OnUpdateData);
    });
}

namespace {

// The data sets a data set follows, through their master data sources; a
// bounded walk so that a cycle cannot hang it.
template <class F>
bool AnyMaster(const TDataSet* start, F&& test)
{
    int guard = 0;
    for (const TDataSet* d = start; d && guard < 1000; ++guard) {
        if (test(d)) return true;
        const TDataSource* source = d->DataSource();
        d = source ? source->DataSet() : nullptr;
    }
    return false;
}

}  // namespace

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == dataSet_) return;
    // Tested before any registration changes, so a refused data set leaves the old one linked. If
    // detail set D takes its master from this source, giving D to this source finds
    // D->DataSource() == this at the first step and raises. A null data set has nothing to walk
    // and passes.
    if (AnyMaster(dataSet, [this](const TDataSet* d) { return d->DataSource() == this; }))
        DatabaseError(db_messages::SCircularDataLink, this);
    if (dataSet_) {
        dataSet_->RemoveDataSource(this);
        dataSet_->RemoveFreeNotification(this);
    }
    dataSet_ = dataSet;
    if (dataSet_) {
        dataSet_->AddDataSource(this);
        dataSet_->FreeNotification(this);
    }
    DataEvent(deUpdateState, 0);
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const
{
    // The walk starts at dataSet_ itself, so a direct link counts as well as a master further up.
    return dataSet && AnyMaster(dataSet_, [dataSet](const TDataSet* d) { return d == dataSet; });
}

void TDataSource::SetEnabled(bool value)
{
    if (value == enabled_) return;
    enabled_ = value;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const { return dataSet_ && enabled_ ? dataSet_->State() : dsInactive; }

void TDataSource::Edit()
{
    // An inactive state covers a null or disabled data set, so dataSet_ is set whenever the state
    // is dsBrowse.
    if (autoEdit_ && State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::AddLink(TDataLink* link) { links_.Add(link); }

void TDataSource::RemoveLink(TDataLink* link) { links_.Remove(link); }

void TDataSource::NotifyLinks(TDataEvent event, std::intptr_t info)
{
    links_.Notify([event, info](TDataLink* link) { link->DataEvent(event, info); });
}

void TDataSource::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (event == deUpdateState) {
        // Links are told even when the state is the same, since the data set behind it may be
        // another one. OnStateChange is raised for a real change alone, and lastState_ is stored
        // first so that an event sent from the handler compares with the new state.
        const TDataSetState state = State();
        NotifyLinks(event, info);
        if (state != lastState_) {
            lastState_ = state;
            OnStateChange(this);
        }
        return;
    }
    // State events were dealt with above, which is how links learn that the source was disabled.
    if (!enabled_) return;
    NotifyLinks(event, info);
    switch (event) {
    case deFieldChange:
        OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == dataSet_) SetDataSet(nullptr);
}

void TDataSource::Destroy()
{
    // Each link hears of the end even when another link's handler raises.
    for (TDataLink* link : links_.Snapshot()) DestroyStep(this, [&] { link->SetDataSource(nullptr); });
    // The links are detached by now, so the state event sent from here no longer reaches them.
    DestroyStep(this, [&] { SetDataSet(nullptr); });
    TComponent::Destroy();
}

// ---- TDataLink ----------------------------------------------------------------------------

TClass TDataLink::StaticClass() { return DefineClass<TDataLink, TPersistent>("TDataLink"); }

// Copies of alive_ held by methods still running on this link turn false here. RemoveLink is
// called directly, because SetDataSource would call virtual methods whose overrides are already
// gone.
TDataLink::~TDataLink()
{
    *alive_ = false;
    // Freed without its destruction chain: leave quietly.
    if (dataSource_) dataSource_->RemoveLink(this);
}

void TDataLink::Destroy()
{
    SetDataSource(nullptr);
    TPersistent::Destroy();
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (source == dataSource_) return;
    if (dataSource_) {
        TDataSet* old = DataSet();
        // A row chosen through SetActiveRecord must not outlive the link's connection, or later
        // field reads would still see that row. It is reset while DataSet() still reaches the old
        // set.
        if (old && old->ReadIndex() >= 0) old->SetReadIndex(-1);
        dataSource_->RemoveLink(this);
    }
    dataSource_ = source;
    if (dataSource_) dataSource_->AddLink(this);
    UpdateState();
}

void TDataLink::UpdateState()
{
    const bool active = dataSource_ && dataSource_->State() != dsInactive;
    if (active != active_) {
        active_ = active;
        // The window is placed before ActiveChanged, so a handler can already rely on RecordCount
        // and ActiveRecord.
        if (active_) ResetWindow();
        // The owner's handlers may free the owner, and this link with it.
        const auto alive = alive_;
        ActiveChanged();
        if (!*alive) return;
    }
    // Read afresh, since ActiveChanged may have changed the source or its state.
    const TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
    const bool editing = active_ && !readOnly_ && (state == dsEdit || state == dsInsert || state == dsSetKey);
    if (editing != editing_) {
        editing_ = editing;
        EditingChanged();
    }
}

void TDataLink::SetReadOnly(bool value)
{
    if (value == readOnly_) return;
    readOnly_ = value;
    UpdateState();
}

void TDataLink::SetBufferCount(int value)
{
    bufferCount_ = std::max(1, value);
    if (active_) PlaceWindow();
}

int TDataLink::RecordCount() const
{
    if (!active_) return 0;
    // With 12 rows, first_ at 10 and a buffer of 5, the window holds 2 records.
    return std::clamp(DataSet()->CursorCount() - first_, 0, bufferCount_);
}

int TDataLink::ActiveRecord() const
{
    if (!active_) return 0;
    const TDataSet* ds = DataSet();
    return (ds->ReadIndex() >= 0 ? ds->ReadIndex() : ds->CursorIndex()) - first_;
}

void TDataLink::SetActiveRecord(int value)
{
    if (!active_) return;
    TDataSet* ds = DataSet();
    if (value < 0 || value >= RecordCount()) {
        // Outside the window: reads see no record.
        ds->SetReadIndex(INT_MAX);
        return;
    }
    const int index = first_ + value;
    // The cursor's own row is stored as -1, so reads follow the cursor again. With first_ 10 and
    // the cursor at 11, value 2 sets read index 12 and value 1 sets -1.
    ds->SetReadIndex(index == ds->CursorIndex() ? -1 : index);
}

bool TDataLink::Bof() const { return active_ && DataSet()->Bof(); }
bool TDataLink::Eof() const { return active_ && DataSet()->Eof(); }
int TDataLink::MoveBy(int distance) { return active_ ? DataSet()->MoveBy(distance) : 0; }

bool TDataLink::Edit()
{
    const auto alive = alive_;
    if (!readOnly_ && dataSource_) dataSource_->Edit();
    return *alive && editing_;
}

void TDataLink::UpdateRecord()
{
    // The flag stops a nested request, and DataEvent uses it to ignore field changes caused by the
    // link's own write.
    if (updating_) return;
    updating_ = true;
    // The owner's handlers may free the owner, and this link with it.
    quelvo::sys::ScopeGuard done([this, alive = alive_] {
        if (*alive) updating_ = false;
    });
    UpdateData();
}

void TDataLink::ResetWindow()
{
    first_ = 0;
    PlaceWindow();
}

int TDataLink::PlaceWindow()
{
    const TDataSet* ds = DataSet();
    if (!ds) return 0;
    const int old = first_;
    const int cursor = ds->CursorIndex();
    // Keeps the window filled when rows vanish: if 20 rows shrink to 10 with a buffer of 5, a
    // start of 15 falls back to 5. The cursor then pulls the window just far enough to be inside
    // it; from start 0, a cursor at 12 among 20 rows gives start 8 and the result 8.
    const int maxFirst = std::max(0, ds->CursorCount() - bufferCount_);
    first_ = std::min(first_, maxFirst);
    if (cursor < first_) first_ = cursor;
    else if (cursor >= first_ + bufferCount_) first_ = cursor - bufferCount_ + 1;
    first_ = std::max(0, first_);
    return first_ - old;
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!active_) return;
    switch (event) {
    case deFieldChange:
        if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
        RecordChanged(nullptr);
        break;
    case deDataSetChange:
        PlaceWindow();
        DataSetChanged();
        break;
    case deDataSetScroll:
        // The override gets the distance the window moved, not the cursor; 0 means the cursor
        // stayed inside the window.
        DataSetScrolled(PlaceWindow());
        break;
    case deLayoutChange:
        PlaceWindow();
        LayoutChanged();
        break;
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        // The info is the address of a field pointer, so an override can change the sender's
        // pointer.
        if (info) FocusControl(*reinterpret_cast<TField**>(info));
        break;
    default:
        break;
    }
}

}  // namespace hostlib
