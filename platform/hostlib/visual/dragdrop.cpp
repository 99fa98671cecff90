/*
 * Runs the one mouse drag that may exist at a time, held in gDrag from StartDrag until DragDone or
 * EndDragFor takes it. Mouse messages of the source come in through DragMouseMessage, move the
 * drag with DragTo and end it with DragDone; Escape comes in through DragKeyMessage. Targets are
 * told by CM_DRAG messages, which DragMessage turns into DragOver and DragDrop calls, and their
 * answer decides the cursor and whether a release is a drop. Handlers run in the middle of these
 * steps and may end the drag or free a control, so gDrag and the liveness tokens are read again
 * after calling out.
 */
#include "platform/hostlib/visual/dragdrop.h"

#include <cstdlib>

#include "platform/hostlib/visual/forms.h"
#include "platform/hostlib/visual/imagelist.h"
#include "platform/system/scope_guard.h"
#include "platform/windows/winuser.h"

namespace hostlib {

struct DragState {
    TControl* source = nullptr;
    TDragObject* object = nullptr;
    // True when StartDrag made the object itself; only then do DragDone and EndDragFor free it. An
    // object supplied by the start handler is not freed here.
    bool ownsObject = false;
    // False until the mouse has moved the threshold; a release before that counts as a cancel.
    bool started = false;
    POINT start{};
    int threshold = 5;
    TControl* target = nullptr;
    bool accepted = false;
    // Set while DragDone reports the end, which owns the state: a control
    // freed meanwhile leaves it to DragDone.
    bool finishing = false;
};

namespace {
DragState* gDrag = nullptr;
// Set while a control's DoStartDrag runs; a CancelDrag then refuses the drag.
bool gStarting = false;
bool gStartCancelled = false;

// Needs gDrag set, since the record's source is read from it. The result is the target's answer,
// nonzero for accepted; rec lives only as long as the call.
LRESULT SendDrag(TControl* target, TDragMessage kind, POINT screenPos)
{
    TDragRec rec;
    rec.Pos = screenPos;
    rec.Source = gDrag->object;
    rec.Target = target;
    return target->Perform(CM_DRAG, static_cast<WPARAM>(kind), reinterpret_cast<LPARAM>(&rec));
}

void ShowDragCursor(POINT pos)
{
    if (!gDrag || !Screen) return;
    POINT local = gDrag->target ? gDrag->target->ScreenToClient(pos) : pos;
    const TCursor c = gDrag->object->GetDragCursor(gDrag->accepted && gDrag->target, local.x, local.y);
    ::SetCursor(Screen->Cursors(c));
}
}  // namespace

TClass TDragObject::StaticClass() { return DefineClass<TDragObject, TObject>("TDragObject"); }

TCursor TDragObject::GetDragCursor(bool accepted, int, int)
{
    if (accepted && dragTarget_) return dragTarget_->DragCursor();
    return crNoDrop;
}

TClass TDragControlObject::StaticClass() { return DefineClass<TDragControlObject, TDragObject>("TDragControlObject"); }

namespace {

void ShowDragWindow(TDragObject* object, int show)
{
    TDragImageList* images = object->GetDragImages();
    if (images && images->Dragging()) ShowWindow(images->DragWindow(), show);
}

}  // namespace

void TDragObject::HideDragImage() { ShowDragWindow(this, SW_HIDE); }
void TDragObject::ShowDragImage() { ShowDragWindow(this, SW_SHOWNOACTIVATE); }

void TDragControlObject::Finished(TObject* target, int x, int y, bool)
{
    if (control_ && *controlAlive_) control_->DoEndDrag(target, x, y);
}

// Asks the control for a drag object first, then sets up the state and takes the mouse capture, so
// that later mouse messages reach the source. A second drag is refused while one runs or is being
// started.
void StartDrag(TControl* control, bool immediate, int threshold)
{
    if (!control || gDrag || gStarting) return;
    TDragObject* object = nullptr;
    gStarting = true;
    gStartCancelled = false;
    // The start handler may free the control: no drag then.
    const auto alive = control->AliveToken();
    {
        // The guard clears gStarting even when the start handler throws; left set, it would refuse
        // every later drag.
        quelvo::sys::ScopeGuard started([] { gStarting = false; });
        control->DoStartDrag(object);
    }
    if (gStartCancelled || !*alive) return;
    auto state = std::make_unique<DragState>();
    state->source = control;
    state->ownsObject = object == nullptr;
    state->object = object ? object : CreateObject<TDragControlObject>(control);
    GetCursorPos(&state->start);
    // A negative threshold means the mouse's own setting, or 5 without a Mouse object; 0 starts
    // the drag at the first move.
    state->threshold = threshold < 0 ? (Mouse ? Mouse->DragThreshold() : 5) : threshold;
    gDrag = state.release();
    SetCaptureControl(control);
    if (immediate) {
        gDrag->started = true;
        DragTo(gDrag->start);
    }
}

bool DraggingFrom(const TControl* control) { return gDrag && gDrag->source == control; }
bool DraggingAny() { return gDrag != nullptr; }
TDragObject* CurrentDragObject() { return gDrag ? gDrag->object : nullptr; }

void DragTo(POINT pos)
{
    if (!gDrag) return;
    if (!gDrag->started) {
        // Either axis is enough: with a threshold of 5, a move of 4 by 4 pixels starts nothing,
        // one of 5 by 0 starts the drag.
        if (std::abs(pos.x - gDrag->start.x) < gDrag->threshold && std::abs(pos.y - gDrag->start.y) < gDrag->threshold)
            return;
        gDrag->started = true;
    }
    // The drag image's window lies over the target: out of the way while
    // looking for what is under the mouse.
    TDragImageList* images = gDrag->object->GetDragImages();
    HWND imageWindow = images && images->Dragging() ? images->DragWindow() : nullptr;
    if (imageWindow) ShowWindow(imageWindow, SW_HIDE);
    TControl* target = FindDragTarget(pos, false);
    if (imageWindow) ShowWindow(imageWindow, SW_SHOWNOACTIVATE);
    if (!gDrag) return;
    if (target != gDrag->target) {
        if (gDrag->target) SendDrag(gDrag->target, dmDragLeave, pos);
        if (!gDrag) return;
        gDrag->target = target;
        gDrag->object->dragTarget_ = target;
        // Cleared before the enter is sent, so that a drag ended inside that handler is not judged
        // by the former target's answer.
        gDrag->accepted = false;
        const bool accepted = target && SendDrag(target, dmDragEnter, pos) != 0;
        if (!gDrag) return;
        gDrag->accepted = accepted;
    }
    gDrag->object->dragPos_ = pos;
    if (images) {
        if (images->Dragging()) images->DragMove(pos.x, pos.y);
        else images->BeginDrag(pos.x, pos.y);
    }
    if (gDrag->target) {
        const bool accepted = SendDrag(gDrag->target, dmDragMove, pos) != 0;
        // The target's handling may have freed the source, and the drag with it.
        if (!gDrag) return;
        gDrag->accepted = accepted;
    }
    ShowDragCursor(pos);
}

// Detaches the state from gDrag, tells the target, then the source if cancelled, then the object,
// and frees the object last if it is owned. A drop counts only when the drag had started and its
// target accepted; otherwise even a true drop ends as a cancel.
void DragDone(bool drop)
{
    // A drag already ending (its drop or leave being told) ends once.
    if (!gDrag || gDrag->finishing) return;
    std::unique_ptr<DragState> state(gDrag);
    gDrag = nullptr;
    TDragObject* object = state->object;
    if (TDragImageList* images = object->GetDragImages()) images->EndDrag();
    POINT pos{};
    GetCursorPos(&pos);
    const bool accepted = drop && state->started && state->accepted && state->target;
    object->cancelling_ = !accepted;
    object->dropped_ = accepted;
    if (GetCaptureControl() == state->source) SetCaptureControl(nullptr);
    TControl* target = state->target;
    // The target's handling may free the source, the target, or both.
    const auto sourceAlive = state->source ? state->source->AliveToken() : nullptr;
    const auto targetAlive = target ? target->AliveToken() : nullptr;
    if (target) {
        // SendDrag reads gDrag, so the state is put back for this one call. With finishing set, a
        // nested DragDone returns at once, and EndDragFor may clear the target but does not delete
        // the state, which the unique_ptr here still owns.
        auto saved = gDrag;
        gDrag = state.get();
        state->finishing = true;
        SendDrag(target, accepted ? dmDragDrop : dmDragLeave, pos);
        gDrag = saved;
    }
    // A target freed by its own handler is not passed on; Finished then gets nullptr and the plain
    // screen position.
    if (targetAlive && !*targetAlive) target = nullptr;
    POINT local = target ? target->ScreenToClient(pos) : pos;
    if (!accepted && sourceAlive && *sourceAlive) state->source->DragCanceled();
    object->Finished(accepted ? target : nullptr, local.x, local.y, accepted);
    if (state->ownsObject) object->Free();
    if (Screen) ::SetCursor(Screen->Cursors(crDefault));
}

void CancelDrag()
{
    // No state exists yet while the start handler runs, so the wish is noted for StartDrag to see,
    // and DragDone below finds nothing to end.
    if (gStarting && !gDrag) gStartCancelled = true;
    DragDone(false);
}

void DragMouseMessage(TControl* control, TMessage& m)
{
    POINT pos = control->ClientToScreen(POINT{MessageX(m.LParam), MessageY(m.LParam)});
    switch (m.Msg) {
    case WM_MOUSEMOVE: DragTo(pos); break;
    case WM_LBUTTONUP:
        // Brings the target and its answer up to the release point before the drop is decided.
        DragTo(pos);
        DragDone(true);
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: DragDone(false); break;
    default: break;
    }
}

bool DragKeyMessage(const MSG& msg)
{
    if (!gDrag) return false;
    if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == static_cast<WPARAM>(VK_ESCAPE)) {
        DragDone(false);
        return true;
    }
    return false;
}

void BeginAutoDrag(TControl* control) { control->BeginDrag(false, -1); }

void EndDragFor(TControl* control)
{
    if (!gDrag) return;
    if (gDrag->target == control) {
        gDrag->target = nullptr;
        gDrag->object->dragTarget_ = nullptr;
        gDrag->accepted = false;
    }
    // With finishing set, DragDone or an outer EndDragFor owns the state, and deleting it here
    // would free it twice.
    if (gDrag->source == control && !gDrag->finishing) {
        std::unique_ptr<DragState> state(gDrag);
        state->object->cancelling_ = true;
        // The target hears the drag leave, as at a cancel: it may be showing
        // where a drop would go.
        if (state->target) {
            state->finishing = true;
            POINT pos{};
            GetCursorPos(&pos);
            SendDrag(state->target, dmDragLeave, pos);
        }
        gDrag = nullptr;
        // The source is being destroyed: its object is not told Finished,
        // which would reach the source's end-of-drag handling.
        if (state->ownsObject) state->object->Free();
        else state->object->Abandoned();
        ReleaseCapture();
        if (Screen) ::SetCursor(Screen->Cursors(crDefault));
    }
}

void DragMessage(TControl* control, TMessage& m)
{
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    if (!rec || !rec->Source) return;
    POINT local = control->ScreenToClient(rec->Pos);
    TObject* source = rec->Source->SourceObject();
    switch (static_cast<TDragMessage>(m.WParam)) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        const TDragState state = m.WParam == dmDragEnter ? dsDragEnter : m.WParam == dmDragLeave ? dsDragLeave : dsDragMove;
        bool accept = true;
        control->DragOver(source, local.x, local.y, state, accept);
        m.Result = accept ? 1 : 0;
        break;
    }
    case dmDragDrop: control->DragDrop(source, local.x, local.y); break;
    default: break;
    }
}

// ---- TControl's drag members ---------------------------------------------------------------

void TControl::BeginDrag(bool immediate, int threshold) { StartDrag(this, immediate, threshold); }
void TControl::EndDrag(bool drop)
{
    if (DraggingFrom(this)) DragDone(drop);
}
bool TControl::Dragging() const { return DraggingFrom(this); }
void TControl::DragDrop(TObject* source, int x, int y) { OnDragDrop(this, source, x, y); }
void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    // Without a handler the drag is refused; with one, accept starts as true, so a handler that
    // leaves it alone accepts.
    accept = OnDragOver.Assigned();
    if (accept) OnDragOver(this, source, x, y, state, accept);
}
void TControl::DoEndDrag(TObject* target, int x, int y) { OnEndDrag(this, target, x, y); }
void TControl::DoStartDrag(TDragObject*& dragObject) { OnStartDrag(this, dragObject); }

}  // namespace hostlib
