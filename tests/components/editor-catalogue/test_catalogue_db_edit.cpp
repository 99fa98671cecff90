// Data-aware editors over in-memory data sets: fields read on scrolling,
// typing that enters edit state and reaches the field on posting, empty
// texts written as Null or "" by the target field's type, lookup fields
// with one and two keys, defaults taken from fields, the data-link query,
// binding assignment, and the lookup combo box defined by a lookup field.
// The date, time and BLOB kinds: the field's display format shown while
// unfocused, the date kept while the time is edited, and the BLOB kind,
// icon and drop-down that the field's type chooses.
#include "tests/components/editor-catalogue/lookup_fixture.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "components/editor-catalogue/cxDBEdit.h"
#include "components/editor-catalogue/cxDBLookupComboBox.h"
#include "components/editors/cxFormats.h"
#include "platform/hostlib/data/dbcommon.h"
#include "platform/hostlib/core/streams.h"
#include "platform/hostlib/data/memdataset.h"
#include "platform/windows/winuser.h"
#include "tests/components/editors/fixed_locale.h"

using namespace hostlib;
using namespace lookuptest;

namespace {

// Two data sets serve the tests: "list" holds the priorities 1 Normal, 2 High and 3 Low, and
// "main" is the one edited, with two records and a lookup field into "list". Tests bind editors to
// "main" with Bound, and each starts on its first record in browse state.
struct DBEditTest : LookupTest {
    void SetUp() override
    {
        LookupTest::SetUp();
        list->FieldDefs().Add("id", ftInteger);
        list->FieldDefs().Add("name", ftString, 20);
        list->Open();
        // Filled before "main" opens, so that its lookup field finds the names: key 1 gives
        // "Normal" and key 3 gives "Low".
        for (const auto& [id, name] : {std::pair{1, "Normal"}, {2, "High"}, {3, "Low"}})
            list->AppendRecord({Variant(id), Variant(std::string(name))});
        listSource->SetDataSet(list.get());

        // The order of the definitions is the order in which AppendRecord below takes its values.
        main->FieldDefs().Add("name_id", ftInteger);
        main->FieldDefs().Add("title", ftString, 12);
        main->FieldDefs().Add("amount", ftFloat);
        main->FieldDefs().Add("flag", ftBoolean);
        main->FieldDefs().Add("notes", ftMemo);
        main->FieldDefs().Add("raw", ftBlob);
        main->FieldDefs().Add("picture", ftGraphic);
        // Persistent fields, made before the data set opens, let a test hold or configure a field
        // object and let the lookup field stand beside the data fields.
        AddField<TIntegerField>(*main, "name_id");
        AddField<TStringField>(*main, "title")->SetSize(12);
        AddField<TFloatField>(*main, "amount");
        AddField<TBooleanField>(*main, "flag");
        AddField<TMemoField>(*main, "notes");
        AddField<TBlobField>(*main, "raw");
        AddField<TGraphicField>(*main, "picture");
        AddLookupField(*main, "priority", list.get(), "name_id", "id", "name");
        // Called while "main" is still closed, so that a derived fixture can add definitions and
        // fields. As SetUp is not the constructor, the virtual call reaches the override.
        AddMoreFields();
        main->Open();
        // Four values for seven data fields: notes, raw and picture stay Null, which the image
        // test relies on.
        main->AppendRecord({Variant(1), Variant("first"), Variant(1.5), Variant(true)});
        main->AppendRecord({Variant(3), Variant("second"), Variant::Null(), Variant(false)});
        // Appending leaves the cursor on the second record; the tests expect "first".
        main->First();
        // Attached last, when the records are in place, so no editor or link sees the filling.
        source->SetDataSet(main.get());
    }
    void TearDown() override
    {
        // The form may already be gone, as some tests free it from a handler and leave the pointer
        // null. Otherwise it is freed here, so that the bound editors end before the data sets
        // they read.
        if (form)
            form->Free();
        form = nullptr;
        LookupTest::TearDown();
    }
    // Empty here; a derived fixture overrides it to extend "main" before it opens.
    virtual void AddMoreFields() {}
    template <class E>
    E* Bound(const std::string& field, TDataSource* from = nullptr)
    {
        // The form owns the editor, so a test need not free it. It gets its parent before it is
        // bound, and Pump lets pending messages run, so the caller sees the field's value at once.
        // Without a source given, it binds to "main"; an empty field name leaves it unbound until
        // the test picks a field.
        auto* edit = CreateObject<E>(form);
        edit->SetBounds(20, 20, 200, 24);
        edit->SetParent(form);
        edit->DataBinding()->SetDataSource(from ? from : source.get());
        edit->DataBinding()->SetDataField(field);
        Pump();
        return edit;
    }
    // A handler that frees the editor, or its form, the first time it runs.
    template <class E>
    E FreeingOnce(TcxCustomEdit* edit, bool byForm, int& runs)
    {
        // The generic parameters let one body serve events of different signatures. The counter is
        // held by reference, so the caller has to clear the handler before the counter goes out of
        // scope. It counts later calls too, though only the first frees anything; a test that
        // expects 1 thus also notices a second call.
        return E::FromFunction([this, edit, byForm, &runs](auto&&...) {
            if (runs++ > 0)
                return;
            // The form pointer is cleared before the form is freed, so code running during its
            // destruction does not find it. The null also tells ForEditorAndForm to make a new
            // form.
            if (byForm)
                std::exchange(form, nullptr)->Free();
            else
                edit->Free();
        });
    }
    // Runs a case with the editor freed, then with its form freed; the form
    // is made anew when a case freed it.
    void ForEditorAndForm(const std::string& which, const std::function<void(bool byForm)>& run)
    {
        // The editor's turn comes first and leaves the form standing, so both runs share one form.
        // A new one is needed only when an earlier case ended by freeing it; with two handlers
        // that happens once, before the third run.
        for (const bool byForm : {false, true}) {
            SCOPED_TRACE(which + (byForm ? ", its form freed" : ", the editor freed"));
            if (!form) {
                form = NewForm(400, 300);
                form->Show();
            }
            run(byForm);
        }
    }
    void Type(TcxCustomEdit* edit, const std::string& text)
    {
        // The focus has to come first, as the keys go to the focused window. Focusing also selects
        // the whole text, so what is typed replaces it; an empty text only focuses and selects.
        edit->SetFocus();
        Pump();
        Screen().TypeText(text);
        Pump();
    }

    // Members are destroyed in reverse order: each source goes before its data set, and "main",
    // whose lookup field reads "list", goes before "list".
    ObjectPtr<TMemDataSet> list = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> listSource = MakeObject<TDataSource>(nullptr);
    ObjectPtr<TMemDataSet> main = MakeObject<TMemDataSet>(nullptr);
    ObjectPtr<TDataSource> source = MakeObject<TDataSource>(nullptr);
};

// Follows one value both ways: from the field to the editor when the cursor moves, and from the
// editor to the field when the data set posts.
TEST_F(DBEditTest, TextTwinReadsOnScrollingAndPostsWhatWasTyped)
{
    auto* edit = Bound<TcxDBTextEdit>("title");
    EXPECT_EQ(edit->Text(), "first");
    main->Next();
    Pump();
    EXPECT_EQ(edit->Text(), "second") << "read on scrolling";
    Type(edit, "X");
    EXPECT_EQ(main->State(), dsEdit) << "typing enters edit state";
    // The focus selected the whole text, so the key replaced it.
    EXPECT_EQ(edit->Text(), "X") << "entering edit state keeps the typed value";
    // Edit state alone writes nothing: the typed text waits in the editor until the data set
    // posts.
    EXPECT_EQ(main->FieldByName("title")->AsString(), "second");
    // Sent straight to the screen and not through Type, which would set the focus again. The caret
    // stays behind "X", so the posted text is "XY".
    Screen().TypeText("Y");
    Pump();
    main->Post();
    EXPECT_EQ(main->FieldByName("title")->AsString(), "XY");
}

// Posting writes the field, whose change or validate handler frees the
// editor or its form: nothing of the editor's post or its binding's write
// runs on, and the data set keeps the value written.
TEST_F(DBEditTest, APostStopsWhereTheFieldsHandlerFreedTheEditorOrItsForm)
{
    // Pointers to members let one body assign either event of the field.
    const std::pair<const char*, TFieldNotifyEvent TField::*> handlers[] = {
        {"the field's change", &TField::OnChange},
        {"the field's validate", &TField::OnValidate},
    };
    TField* title = main->FieldByName("title");
    for (const auto& [which, handler] : handlers) {
        // The init-capture copies the structured binding, which a lambda cannot portably capture
        // by a plain [&] before C++20.
        ForEditorAndForm(which, [&, handler = handler](bool byForm) {
            auto* edit = Bound<TcxDBTextEdit>("title");
            Type(edit, "X");
            ASSERT_EQ(main->State(), dsEdit);
            // Taken while the editor lives and held apart from it. Once the handler has run, the
            // editor pointer dangles, and the token is the way left to ask whether the editor is
            // gone.
            const auto alive = edit->AliveToken();
            int runs = 0;
            title->*handler = FreeingOnce<TFieldNotifyEvent>(edit, byForm, runs);
            // Writes the editor's value into the field, which fires the handler in the middle of
            // the call. After this line only the token, the counter and the field may be touched.
            edit->PostEditValue();
            Pump();
            // Must go before the counter it refers to leaves scope, and before Cancel, which could
            // otherwise run it again.
            title->*handler = {};
            EXPECT_EQ(runs, 1) << "the handler ran once";
            EXPECT_FALSE(*alive);
            EXPECT_EQ(title->AsString(), "X") << "the value written stays";
            // The value was written to the field but the record was never posted, so Cancel brings
            // back "first" and browse state for the next of the four runs.
            main->Cancel();
            Pump();
        });
    }
}

// The first key typed puts the data set in edit state, whose handlers may
// free the editor or its form: nothing of the key or the binding runs on.
TEST_F(DBEditTest, TypingStopsWhereTheDataSetsEditHandlerFreedTheEditorOrItsForm)
{
    // The two events lie on either side of the change of state, so the editor dies once before the
    // data set is in edit state and once just after.
    const std::pair<const char*, TDataSetNotifyEvent TDataSet::*> handlers[] = {
        {"before edit", &TDataSet::BeforeEdit},
        {"after edit", &TDataSet::AfterEdit},
    };
    for (const auto& [which, handler] : handlers) {
        ForEditorAndForm(which, [&, handler = handler](bool byForm) {
            auto* edit = Bound<TcxDBTextEdit>("title");
            edit->SetFocus();
            Pump();
            const auto alive = edit->AliveToken();
            int runs = 0;
            // Set only after the editor has the focus, so that the key typed next is what triggers
            // it. Each run then starts from browse state, without which no edit event would fire.
            main.get()->*handler = FreeingOnce<TDataSetNotifyEvent>(edit, byForm, runs);
            Screen().TypeText("X");
            Pump();
            main.get()->*handler = {};
            EXPECT_EQ(runs, 1) << "the handler ran once";
            EXPECT_FALSE(*alive);
            // With "before edit" and "after edit" alike the data set may be left editing, with
            // nobody to post; Cancel returns it to browse state for the next run.
            main->Cancel();
            Pump();
        });
    }
}

// The data set's change or closing shows the editor a new value, whose
// change handler may free the editor or its form: the link and the binding
// stop there.
TEST_F(DBEditTest, ADataSetChangeStopsWhereTheEditorsChangeHandlerFreedTheEditorOrItsForm)
{
    // Both changes alter the text shown, from "first" to "second" or to an empty text, as an
    // unchanged value would not call the change handler.
    const std::pair<const char*, std::function<void(TMemDataSet&)>> changes[] = {
        {"the cursor moved to the last record", [](TMemDataSet& ds) { ds.Last(); }},
        {"the data set closed", [](TMemDataSet& ds) { ds.Close(); }},
    };
    for (const auto& [which, change] : changes) {
        ForEditorAndForm(which, [&, change = change](bool byForm) {
            // The closing case leaves the data set closed for the run after it, so it is opened
            // again and put on the first record before an editor is bound.
            if (!main->Active())
                main->Open();
            main->First();
            auto* edit = Bound<TcxDBTextEdit>("title");
            ASSERT_EQ(edit->Text(), "first");
            const auto alive = edit->AliveToken();
            int runs = 0;
            // Assigned after binding, so the first reading of the field does not count as a run.
            edit->Properties()->OnChange = FreeingOnce<TNotifyEvent>(edit, byForm, runs);
            change(*main);
            Pump();
            EXPECT_EQ(runs, 1) << "the handler ran once";
            EXPECT_FALSE(*alive);
            // Reached only after a failed check: an editor that is still alive would keep a
            // handler referring to the local counter.
            if (*alive)
                edit->Properties()->OnChange = {};
        });
    }
}

// A key typed into a read-only field must change neither the text nor the state of the data set.
TEST_F(DBEditTest, AReadOnlyFieldRefusesTyping)
{
    // Set on the field and not on the editor, so the refusal has to come through the binding.
    main->FieldByName("title")->SetReadOnly(true);
    auto* edit = Bound<TcxDBTextEdit>("title");
    Type(edit, "X");
    EXPECT_EQ(edit->Text(), "first");
    EXPECT_EQ(main->State(), dsBrowse);
}

// An empty text means Null for a field that cannot hold one, here a float and an integer, while a
// string field stores the empty string itself.
TEST_F(DBEditTest, AClearedTextPostsNullToANumberAndEmptyToAText)
{
    struct Case {
        const char* field;
        bool null;
    };
    for (const Case c : {Case{"amount", true}, Case{"name_id", true}, Case{"title", false}}) {
        auto* edit = Bound<TcxDBTextEdit>(c.field);
        Type(edit, "");  // the focus selects the whole text
        // Deletes the selected text as a user would, so the change passes through the editor's own
        // key handling and puts the data set in edit state.
        Screen().PressKey(VK_DELETE);
        Pump();
        ASSERT_EQ(edit->Text(), "") << c.field;
        ASSERT_EQ(main->State(), dsEdit) << c.field;
        // No post of the editor is asked for: posting the data set is what makes the binding write
        // the waiting text.
        main->Post();
        EXPECT_EQ(main->FieldByName(c.field)->IsNull(), c.null) << c.field;
        if (!c.null) {
            EXPECT_EQ(main->FieldByName(c.field)->AsString(), "");
        }
        // Leaves no editor of this case on the form to react when the next one edits and posts the
        // same record.
        edit->Free();
    }
}

// The second record's amount is Null; with the focus, the binding hands it out as an empty string
// instead.
TEST_F(DBEditTest, ANullFieldReadAsTextIsAnEmptyText)
{
    main->Next();
    ASSERT_TRUE(main->FieldByName("amount")->IsNull());
    // A focused text editor reads the field as text.
    auto* edit = Bound<TcxDBTextEdit>("amount");
    edit->SetFocus();
    Pump();
    // States the precondition: only an editor whose value source is text reads the field that way,
    // and here the focus brings that about.
    ASSERT_EQ(edit->ActiveProperties()->GetEditValueSource(edit->InternalFocused()), evsText);
    const Variant value = edit->DataBinding()->GetStoredValue();
    // Checks the type as well as the content, since a Null turned into text could also read as
    // empty.
    EXPECT_TRUE(VarIsStr(value));
    EXPECT_EQ(VarToStr(value), "");
}

// Covers two twins whose values are not typed text: a Boolean changed by a key, and a picture
// changed through the data set.
TEST_F(DBEditTest, CheckBoxAndImageTwinsReadAndWriteTheirFields)
{
    auto* box = Bound<TcxDBCheckBox>("flag");
    EXPECT_TRUE(box->Checked());
    main->Next();
    Pump();
    EXPECT_FALSE(box->Checked());
    box->SetFocus();
    Pump();
    Screen().PressKey(VK_SPACE);
    Pump();
    EXPECT_TRUE(box->Checked());
    // Passes the changed state from the editor to the field before the record is posted.
    box->PostEditValue();
    main->Post();
    EXPECT_TRUE(main->FieldByName("flag")->AsBoolean());

    auto* image = Bound<TcxDBImage>("picture");
    // The records were appended without a picture, so the twin starts with Null.
    EXPECT_TRUE(image->EditValue().IsNull());
    auto bitmap = MakeObject<TBitmap>();
    bitmap->SetSize(4, 3);
    TMemoryStream stream;
    // Saves a 4 by 3 bitmap to memory; its bytes are stored in the field and must come back
    // unchanged as the editor's value.
    bitmap->SaveToStream(stream);
    const std::string bytes(stream.Bytes().begin(), stream.Bytes().end());
    // Written without the editor's help, so the new value can reach the image only through its
    // data link.
    main->Edit();
    main->FieldByName("picture")->SetAsString(bytes);
    main->Post();
    Pump();
    EXPECT_EQ(VarToStr(image->EditValue()), bytes);
}

// One editor moves from field to field, and its provider has to answer for the field bound at that
// moment: BLOB kind, maximum length, then range limits.
TEST_F(DBEditTest, DefaultsComeFromTheField)
{
    struct Case {
        const char* field;
        TcxBlobKind kind;
    };
    auto* edit = Bound<TcxDBTextEdit>("notes");
    for (const Case c : {Case{"notes", bkMemo}, Case{"raw", bkNone}, Case{"picture", bkGraphic}}) {
        edit->DataBinding()->SetDataField(c.field);
        // "raw" is the plain BLOB among the three: neither a memo nor a graphic, it answers
        // bkNone.
        EXPECT_EQ(edit->DataBinding()->GetDefaultValuesProvider()->DefaultBlobKind(), c.kind) << c.field;
    }
    edit->DataBinding()->SetDataField("title");
    EXPECT_EQ(edit->DataBinding()->GetDefaultValuesProvider()->DefaultMaxLength(), 12);
    // The cast holds because SetUp made this field as a TIntegerField; the limits are not part of
    // the base class.
    auto* number = static_cast<TIntegerField*>(main->FieldByName("name_id"));
    number->SetMinValue(-5);
    number->SetMaxValue(40);
    edit->DataBinding()->SetDataField("name_id");
    TcxCustomDBEditDefaultValuesProvider* provider = edit->DataBinding()->GetDefaultValuesProvider();
    EXPECT_EQ(provider->DefaultMinValue(), -5.0);
    EXPECT_EQ(provider->DefaultMaxValue(), 40.0);
    // The provider fetched before is kept across the closing: it stays valid, but reports no live
    // connection and nothing that may be modified.
    main->Close();
    EXPECT_FALSE(provider->IsDBConnectionLive());
    EXPECT_FALSE(provider->DefaultCanModify());
    EXPECT_EQ(edit->Text(), "") << "a closed data set shows nothing";
}

// Starts from a valid binding, so the error comes from the new name and not from a missing source.
TEST_F(DBEditTest, AnUnknownFieldNameIsReported)
{
    auto* edit = Bound<TcxDBTextEdit>("title");
    try {
        edit->DataBinding()->SetDataField("x");
        // Reached only when no exception came; without it the test would pass silently in that
        // case.
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // Searches for the essential part, so text around it does not matter.
        EXPECT_NE(std::string(e.Message()).find("Field 'x' not found"), std::string::npos) << e.Message();
    }
    // The failed change leaves the binding without a field; it does not fall back to "title".
    EXPECT_EQ(edit->DataBinding()->Field(), nullptr);
}

// The editor has a name but neither a source nor a field: the name must not turn up as its text,
// and no data is reported as available.
TEST_F(DBEditTest, WithoutConnectionATextTwinShowsNothing)
{
    auto* edit = CreateObject<TcxDBTextEdit>(form);
    edit->SetName("titleEdit");
    edit->SetParent(form);
    Pump();
    EXPECT_EQ(edit->Text(), "");
    EXPECT_FALSE(edit->DataBinding()->GetIsDataAvailable());
}

TEST_F(DBEditTest, TheDataLinkQueryAnswersTheBindingsLink)
{
    auto* edit = Bound<TcxDBTextEdit>("title");
    // The message's result is the link's address as an integer, so equality proves that it is the
    // very same object.
    EXPECT_EQ(edit->Perform(CM_GETDATALINK, 0, 0), reinterpret_cast<LRESULT>(edit->DataBinding()->DataLink()));
    auto* group = Bound<TcxDBRadioGroup>("name_id");
    // The group makes one button for each item, so the items have to exist before a button can be
    // asked.
    for (int i = 0; i < 2; ++i)
        static_cast<TcxRadioGroupItem*>(group->Properties()->Items()->Add())->SetCaption("item");
    Pump();
    ASSERT_EQ(group->ButtonCount(), 2);
    // A button has no binding of its own: it answers with the link of the group around it.
    EXPECT_EQ(group->Buttons(1)->Perform(CM_GETDATALINK, 0, 0),
              reinterpret_cast<LRESULT>(group->DataBinding()->DataLink()));
    EXPECT_TRUE(group->Buttons(1)->ControlStyle().Contains(csReplicatable));
}

// A right-to-left twin mirrors a field's text: a text field's window takes
// the right-alignment style, a number's (right-justified, so mirrored to the
// left) does not. Moving between such fields makes the window again, and the
// value shown survives it; a left-to-right twin never takes the style.
TEST_F(DBEditTest, TheRightAlignmentStyleFollowsTheFieldWhenReadRightToLeft)
{
    // Each row hides the concrete editor class behind functions, so one loop can drive all three.
    // Making and binding are separate steps because the reading direction has to be set between
    // them.
    struct Twin {
        const char* kind;
        const char* leftJustified;  // a field whose text is not right-justified
        std::function<TWinControl*()> make;  // placed, not yet bound
        std::function<void(TWinControl*, const std::string&)> bind;
        std::function<TWinControl*(TWinControl*)> window;  // the window its link makes again
    };
    const Twin twins[] = {
        {"text edit, through its inner edit", "title", [&] { return Bound<TcxDBTextEdit>(""); },
         [](TWinControl* c, const std::string& f) { static_cast<TcxDBTextEdit*>(c)->DataBinding()->SetDataField(f); },
         [](TWinControl* c) {
             // A text edit's link works on an inner control, not on the editor itself, so the
             // style has to be looked for on that control's window.
             return As<TWinControl>(static_cast<TcxDBTextEdit*>(c)->DataBinding()->DataLink()->DataComponent());
         }},
        {"check box, itself", "flag", [&] { return Bound<TcxDBCheckBox>(""); },
         [](TWinControl* c, const std::string& f) { static_cast<TcxDBCheckBox*>(c)->DataBinding()->SetDataField(f); },
         [](TWinControl* c) { return c; }},
        {"list box", "title", [&] { return Bound<TcxDBListBox>(""); },
         [](TWinControl* c, const std::string& f) { static_cast<TcxDBListBox*>(c)->DataBinding()->SetDataField(f); },
         [](TWinControl* c) { return c; }},
    };
    // Asks for the handle afresh each time: a change of field makes the window again, and a handle
    // kept from before would be stale.
    auto rightAligned = [](TWinControl* window) {
        return (GetWindowLongA(window->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT) != 0;
    };
    for (const Twin& twin : twins) {
        // Left to right is the control case: the same three bindings must never show the style.
        for (const TBiDiMode mode : {bdRightToLeft, bdLeftToRight}) {
            SCOPED_TRACE(std::string(twin.kind) + (mode == bdRightToLeft ? ", right to left" : ", left to right"));
            const bool mirrored = mode == bdRightToLeft;
            TWinControl* control = twin.make();
            // Set while no field is bound, so the first binding already sees the direction.
            control->SetBiDiMode(mode);
            twin.bind(control, twin.leftJustified);
            Pump();
            TWinControl* window = twin.window(control);
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(rightAligned(window), mirrored) << "a text field";
            // A number is right-justified, so mirroring sends it to the left and the style has to
            // go, even right to left.
            twin.bind(control, "amount");
            Pump();
            EXPECT_FALSE(rightAligned(window)) << "a number";
            // The cast gives null for the check box and the list box, which skip the text check.
            // For the text edit it shows that the value outlived the new window: 1.5 here, "first"
            // after the way back.
            if (auto* text = dynamic_cast<TcxDBTextEdit*>(control)) {
                EXPECT_EQ(text->Text(), "1.5");
            }
            twin.bind(control, twin.leftJustified);
            Pump();
            EXPECT_EQ(rightAligned(window), mirrored) << "back to the text field";
            if (auto* text = dynamic_cast<TcxDBTextEdit*>(control)) {
                EXPECT_EQ(text->Text(), "first");
            }
        }
    }
}

// A memo takes over the binding of a text edit, a different editor class: only the source and the
// field name are carried, and the memo then reads the value itself.
TEST_F(DBEditTest, BindingsAssignFieldAndSourceOnly)
{
    auto* from = Bound<TcxDBTextEdit>("title");
    auto* to = Bound<TcxDBMemo>("");
    to->SetDataBinding(from->DataBinding());
    EXPECT_EQ(to->DataBinding()->DataField(), "title");
    EXPECT_EQ(to->DataBinding()->DataSource(), source.get());
    EXPECT_EQ(to->Text(), "first");
    // An object that is no binding at all; Assign has to refuse it with a conversion error.
    ObjectPtr<TcxLookupGridOptions> other = MakeObject<TcxLookupGridOptions>(nullptr);
    EXPECT_THROW(to->DataBinding()->Assign(other.get()), EConvertError);
}

TEST_F(DBEditTest, ALookupComboBoxOnALookupFieldIsDefinedByIt)
{
    auto* edit = Bound<TcxDBLookupComboBox>("priority");
    TcxLookupComboBoxProperties* p = edit->Properties();
    // The list comes from the lookup field, so no list source is set on the properties, yet the
    // key and result names are those given to AddLookupField: "id" and "name".
    EXPECT_EQ(p->ListSource(), nullptr);
    EXPECT_EQ(p->KeyFieldNames(), "id");
    EXPECT_EQ(p->ListFieldNames(), "name");
    EXPECT_EQ(edit->Text(), "Normal");
    // While the field defines the list, its key and source cannot be replaced from outside; the
    // visible columns can, as the lines below show.
    EXPECT_THROW(p->SetKeyFieldNames("name"), EDatabaseError);
    EXPECT_THROW(p->SetListSource(listSource.get()), EDatabaseError);
    p->SetListFieldNames("id");
    EXPECT_EQ(p->ListFieldNames(), "name;id") << "the missing result column is put first";
}

TEST_F(DBEditTest, PointingTheListAtTheEditedDataSetIsCircular)
{
    auto* edit = Bound<TcxDBLookupComboBox>("name_id");
    try {
        // The source given is the one the editor itself is bound to, so the list would move with
        // the record being edited.
        edit->Properties()->SetListSource(source.get());
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.Message()), "Circular datalinks are not allowed");
    }
    // The refusal leaves the properties usable: a source over another data set is still accepted.
    edit->Properties()->SetListSource(listSource.get());
    EXPECT_EQ(edit->Properties()->ListSource(), listSource.get());
}

// A lookup field holds no data itself; what is written through it lands in its key field,
// "name_id", and the shown name follows from there.
TEST_F(DBEditTest, AnEmptyTextThroughATextLookupFieldClearsAnIntegerKey)
{
    auto* edit = Bound<TcxDBLookupComboBox>("priority");
    edit->SetFocus();
    Pump();
    // Posting writes the editor's value through the binding.
    ASSERT_TRUE(edit->DataBinding()->SetEditMode());
    // An empty string cannot be an integer key, so it clears the key to Null instead of raising a
    // conversion error.
    edit->SetEditValue(Variant(std::string()));
    main->Post();
    EXPECT_TRUE(main->FieldByName("name_id")->IsNull());
    ASSERT_TRUE(edit->DataBinding()->SetEditMode());
    // Here the value is a key, not a name: 2 is stored in "name_id", and "priority" then reads
    // "High" from the list.
    edit->SetEditValue(Variant(2));
    main->Post();
    EXPECT_EQ(main->FieldByName("name_id")->AsInteger(), 2);
    EXPECT_EQ(main->FieldByName("priority")->AsString(), "High");
}

// With the key fields "a;b" a value is an array of two parts, in that order, and each part goes to
// its own field.
TEST_F(DBEditTest, ATwoKeyLookupWritesEachKey)
{
    ObjectPtr<TMemDataSet> regions = MakeObject<TMemDataSet>(nullptr);
    regions->FieldDefs().Add("a", ftInteger);
    regions->FieldDefs().Add("b", ftInteger);
    regions->FieldDefs().Add("label", ftString, 10);
    regions->Open();
    regions->AppendRecord({Variant(1), Variant(2), Variant("one-two")});
    regions->AppendRecord({Variant(3), Variant(4), Variant("three-four")});
    ObjectPtr<TMemDataSet> places = MakeObject<TMemDataSet>(nullptr);
    places->FieldDefs().Add("a", ftInteger);
    places->FieldDefs().Add("b", ftInteger);
    AddField<TIntegerField>(*places, "a");
    AddField<TIntegerField>(*places, "b");
    // The key (1, 2) of the only record finds "one-two" in regions.
    AddLookupField(*places, "region", regions.get(), "a;b", "a;b", "label");
    places->Open();
    places->AppendRecord({Variant(1), Variant(2)});
    ObjectPtr<TDataSource> placesSource = MakeObject<TDataSource>(nullptr);
    placesSource->SetDataSet(places.get());

    // Bound to the local source in place of the one over "main", as "region" exists only in
    // places.
    auto* edit = Bound<TcxDBLookupComboBox>("region", placesSource.get());
    EXPECT_EQ(edit->Text(), "one-two");
    edit->SetFocus();
    Pump();
    const Variant key = edit->DataBinding()->GetStoredValue();
    ASSERT_TRUE(key.IsArray()) << "the key of a focused editor is both fields";
    ASSERT_TRUE(edit->DataBinding()->SetEditMode());
    // Both parts change together, from (1, 2) to (3, 4); the label read afterwards proves that the
    // pair was found in regions.
    edit->SetEditValue(VarArrayOf({Variant(3), Variant(4)}));
    places->Post();
    EXPECT_EQ(places->FieldByName("a")->AsInteger(), 3);
    EXPECT_EQ(places->FieldByName("b")->AsInteger(), 4);
    EXPECT_EQ(places->FieldByName("region")->AsString(), "three-four");
    // The data sets and the source are locals of this test, while the form lives until TearDown.
    // Freeing the editor here ends its links before they go.
    edit->Free();
}

// ---- date, time and BLOB kinds ------------------------------------------------------------------

const TDateTime kFirstDay = EncodeDate(2004, 5, 17) + EncodeTime(14, 30, 0, 0);
// The two records differ in date and in time of day, so a test can tell which part of the value
// was kept.
const TDateTime kSecondDay = EncodeDate(2004, 6, 1) + EncodeTime(9, 0, 0, 0);

// "main" with a date-and-time field "day", a time field "clock" and values
// in its BLOB fields, under a fixed English locale.
struct DBKindsTest : DBEditTest {
    // The formats have to be fixed before the base class builds the data, as the editors made
    // later show dates and times by them.
    void SetUp() override
    {
        // An empty Reload keeps the format change announced next from loading other settings over
        // the fixed locale.
        cxFormatSettingsUpdate().Reload = [] {};
        cxFormatController()->FormatChanged();
        DBEditTest::SetUp();
        // The base SetUp leaves the cursor on the first record. That one gets a value in all five
        // fields, the second only a date and a time, so scrolling also shows the change from a
        // BLOB value to Null.
        SetValues({Variant::FromDate(kFirstDay), Variant::FromDate(EncodeTime(10, 30, 0, 0)), Variant("memo text"),
                   Variant(std::string("\x01\x02", 2)), Variant(SmallBitmap())});
        main->Next();
        SetValues({Variant::FromDate(kSecondDay), Variant::FromDate(EncodeTime(23, 15, 0, 0)), Variant::Null(),
                   Variant::Null(), Variant::Null()});
        main->First();
    }
    void AddMoreFields() override
    {
        // Runs from the base SetUp while "main" is closed. The fields come after the base ones, so
        // the values appended there still meet the right columns.
        main->FieldDefs().Add("day", ftDateTime);
        main->FieldDefs().Add("clock", ftTime);
        AddField<TDateTimeField>(*main, "day");
        AddField<TTimeField>(*main, "clock");
    }
    void TearDown() override
    {
        // Frees the editors before the formats change, so none of them reacts to the change; the
        // null pointer makes the base class skip its own freeing.
        if (form)
            form->Free();
        form = nullptr;
        DBEditTest::TearDown();
        // The order matters: the saved update functions return first, then the fixed locale ends,
        // and only then is the controller told, so it takes up the restored settings.
        cxFormatSettingsUpdate() = savedUpdate;
        locale.reset();
        cxFormatController()->FormatChanged();
    }
    // day, clock, notes, raw, picture of the current record.
    void SetValues(const std::vector<Variant>& values)
    {
        // Values are matched to these names by position, so a caller passes at most five; fields
        // beyond the values given keep what they hold.
        const char* names[] = {"day", "clock", "notes", "raw", "picture"};
        main->Edit();
        for (std::size_t i = 0; i < values.size(); ++i)
            main->FieldByName(names[i])->SetValue(values[i]);
        main->Post();
    }
    static std::string SmallBitmap()
    {
        // A bitmap written out as bytes, the form in which a graphic field stores its picture.
        ObjectPtr<TBitmap> bitmap = MakeObject<TBitmap>();
        bitmap->SetSize(4, 3);
        TMemoryStream stream;
        bitmap->SaveToStream(stream);
        return std::string(stream.Bytes().begin(), stream.Bytes().end());
    }
    template <class E>
    E* BoundFixed(const std::string& field, int top = 20)
    {
        // A fixed face and the standard look make the painting repeatable, so that tests can
        // compare pixels of two editors.
        auto* edit = Bound<E>(field);
        edit->SetTop(top);
        edit->Style()->LookAndFeel()->SetKind(lfStandard);
        UseFixedFace(edit->Style()->Font());
        Pump();
        return edit;
    }
    double Day() const { return main->FieldByName("day")->AsDateTime(); }

    // Optional, so that TearDown can end the fixed locale at a chosen moment instead of at
    // destruction. The update functions below it are copied while the fixture is constructed,
    // before SetUp replaces Reload.
    std::optional<ScopedFormatSettings> locale{std::in_place, FixedEnglishLocale()};
    TcxFormatSettingsUpdate savedUpdate = cxFormatSettingsUpdate();
};

// The typed text holds a date without a time; posting must join it with the time the field already
// had, 9:00 in the second record.
TEST_F(DBKindsTest, DateTwinReadsOnScrollingAndPostsATypedDateWithTheFieldsTime)
{
    auto* edit = Bound<TcxDBDateEdit>("day");
    edit->Properties()->SetInputKind(ikStandard);
    // Dates are doubles counting days, so they are compared with a tolerance: 1e-9 of a day is
    // under a tenth of a millisecond.
    EXPECT_NEAR(edit->Date(), kFirstDay, 1e-9);
    main->Next();
    Pump();
    EXPECT_NEAR(edit->Date(), kSecondDay, 1e-9) << "read on scrolling";
    Type(edit, "6/15/2004");
    EXPECT_EQ(main->State(), dsEdit) << "typing enters edit state";
    EXPECT_EQ(edit->Text(), "6/15/2004") << "entering edit state keeps the typed value";
    EXPECT_NEAR(Day(), kSecondDay, 1e-9) << "nothing written before posting";
    main->Post();
    // The saved time is the one the field held.
    EXPECT_NEAR(Day(), EncodeDate(2004, 6, 15) + EncodeTime(9, 0, 0, 0), 1e-9);
}

// Two twins share the record, one on a pure time field and one on the time part of "day"; only the
// second has a date to keep.
TEST_F(DBKindsTest, TimeTwinEditsTheTimeAndKeepsTheFieldsDate)
{
    auto* clock = BoundFixed<TcxDBTimeEdit>("clock");
    EXPECT_NEAR(clock->Time(), EncodeTime(10, 30, 0, 0), 1e-9);
    auto* edit = BoundFixed<TcxDBTimeEdit>("day", 60);
    EXPECT_NEAR(edit->Time(), EncodeTime(14, 30, 0, 0), 1e-9);
    main->Next();
    Pump();
    EXPECT_NEAR(clock->Time(), EncodeTime(23, 15, 0, 0), 1e-9) << "read on scrolling";
    edit->SetFocus();
    Pump();
    // Puts the caret at the start of the text, in the hour, so that the Up key changes the hour
    // and not another part.
    edit->SetSelection(0, 0);
    Key(VK_UP);
    EXPECT_EQ(main->State(), dsEdit) << "spinning the hour enters edit state";
    main->Post();
    // 9:00 plus one hour is 10:00, still on 1 June: the expected value is the whole old value plus
    // the hour, so a lost date would fail.
    EXPECT_NEAR(Day(), kSecondDay + EncodeTime(1, 0, 0, 0), 1e-9) << "the date part stays";
}

TEST_F(DBKindsTest, ReadOnlyDateAndTimeFieldsRefuseTyping)
{
    struct Case {
        const char* field;
        bool time;
    };
    for (const Case c : {Case{"day", false}, Case{"clock", true}}) {
        SCOPED_TRACE(c.field);
        main->FieldByName(c.field)->SetReadOnly(true);
        // The two classes meet only in their base, so one branch is cast for the conditional to
        // have a single type.
        TcxCustomEdit* edit = c.time ? static_cast<TcxCustomEdit*>(Bound<TcxDBTimeEdit>(c.field))
                                     : Bound<TcxDBDateEdit>(c.field);
        edit->SetFocus();
        Pump();
        const std::string before = edit->Text();
        // Tries both ways in, a typed character and the Up key that spins a time, as each could
        // change the value by itself.
        Screen().TypeText("1");
        Key(VK_UP);
        EXPECT_EQ(edit->Text(), before);
        EXPECT_EQ(main->State(), dsBrowse);
        edit->Free();
    }
}

// The display format only governs the text shown without the focus; the edit value and the text
// shown for editing do not follow it.
TEST_F(DBKindsTest, UnfocusedDateAndTimeTwinsShowTheFieldsDisplayFormat)
{
    // Both fields are set before any editor is bound, so the twins show these formats from the
    // start.
    static_cast<TDateTimeField*>(main->FieldByName("day"))->SetDisplayFormat("yyyy-mm-dd");
    static_cast<TDateTimeField*>(main->FieldByName("clock"))->SetDisplayFormat("hh:nn");
    auto* date = BoundFixed<TcxDBDateEdit>("day");
    auto* time = BoundFixed<TcxDBTimeEdit>("clock", 60);
    struct Case {
        TcxCustomEdit* edit;
        const char* unfocused;
        const char* focused;
        TDateTime value;
    };
    for (const Case c : {Case{date, "2004-05-17", "5/17/2004", kFirstDay},
                         Case{time, "10:30", "10:30:00", EncodeTime(10, 30, 0, 0)}}) {
        SCOPED_TRACE(c.unfocused);
        EXPECT_EQ(c.edit->Text(), c.unfocused);
        EXPECT_NEAR(c.edit->EditValue().AsDouble(), c.value, 1e-9) << "the edit value stays the field's value";
        // Focusing the second twin takes the focus from the first, so after the loop the date
        // shows the field's format again and its painting can be compared below.
        c.edit->SetFocus();
        Pump();
        EXPECT_EQ(c.edit->Text(), c.focused) << "focused it shows its own text";
    }
    // What the user sees: the date twin, left again, paints the field's
    // text as a plain text editor paints that same text.
    auto* plain = CreateObject<TcxTextEdit>(form);
    // Same left edge and size as the date twin, so that equal coordinates in both editors lie over
    // equal parts of the text.
    plain->SetBounds(date->Left(), 100, date->Width(), date->Height());
    plain->Style()->LookAndFeel()->SetKind(lfStandard);
    UseFixedFace(plain->Style()->Font());
    plain->SetParent(form);
    plain->SetText("2004-05-17");
    Pump();
    // Counts text-coloured pixels as well as differences: two blank editors would match too, and
    // the first count rules that out. The area starts three pixels in, which keeps the frames out
    // of the comparison.
    int inked = 0, differ = 0;
    for (int y = 3; y < date->Height() - 3; ++y)
        for (int x = 3; x < 10 * 8; ++x) {
            const std::uint32_t shown = Pixel(date, x, y);
            inked += shown == Rgb(clWindowText);
            differ += shown != Pixel(plain, x, y);
        }
    EXPECT_GT(inked, 40) << "the text is painted";
    EXPECT_EQ(differ, 0);
}

// Nothing but the field tells the twin what it holds; kind, button and icon all have to follow
// from the field's type.
TEST_F(DBKindsTest, TheFieldTypeChoosesTheBlobKindItsIconAndButton)
{
    struct Case {
        const char* field;
        TcxBlobEditKind kind;
        TcxEditButtonKind button;
    };
    // Each pass takes 70 pixels: the twin at top, the plain editor 30 below it. The rows start at
    // 10, 80 and 150, so no editor covers another while pixels are read.
    int top = 10;
    for (const Case c : {Case{"notes", bekMemo, bkDown}, Case{"raw", bekBlob, bkEllipsis},
                         Case{"picture", bekPict, bkDown}}) {
        SCOPED_TRACE(c.field);
        auto* twin = BoundFixed<TcxDBBlobEdit>(c.field, top);
        EXPECT_EQ(twin->ActiveProperties()->ActiveBlobEditKind(), c.kind);
        EXPECT_EQ(twin->ActiveProperties()->Buttons()->Items(0)->Kind(), c.button);
        // The first record has a value in each of the three BLOB fields, so the icon painted is
        // the one for a filled field.
        EXPECT_FALSE(twin->EditValue().IsNull());
        // A plain editor of that kind holding the same value paints the same icon.
        auto* plain = CreateObject<TcxBlobEdit>(form);
        plain->SetBounds(twin->Left(), top + 30, twin->Width(), twin->Height());
        plain->Style()->LookAndFeel()->SetKind(lfStandard);
        UseFixedFace(plain->Style()->Font());
        plain->Properties()->SetBlobEditKind(c.kind);
        plain->SetParent(form);
        plain->SetEditValue(twin->EditValue());
        Pump();
        const RECT icon = static_cast<TcxBlobEditViewInfo*>(twin->ViewInfo())->IconRect;
        // Makes sure there is an icon: with an empty rectangle the loop below would compare
        // nothing and pass.
        ASSERT_EQ(icon.right - icon.left, 18);
        int differ = 0;
        for (int y = icon.top; y < icon.bottom; ++y)
            for (int x = icon.left; x < icon.right; ++x)
                differ += Pixel(twin, x, y) != Pixel(plain, x, y);
        EXPECT_EQ(differ, 0);
        top += 70;
    }
}

TEST_F(DBKindsTest, BlobTwinEditsAMemoFieldInItsDropDown)
{
    auto* edit = BoundFixed<TcxDBBlobEdit>("notes");
    EXPECT_EQ(VarToStr(edit->EditValue()), "memo text");
    // The second record's notes are Null; moving there and back shows that the twin reads the
    // field each time and opens with the first record's text.
    main->Next();
    Pump();
    EXPECT_TRUE(edit->EditValue().IsNull()) << "read on scrolling";
    main->Prior();
    Pump();
    edit->SetFocus();
    Pump();
    edit->DropDown();
    Pump();
    auto* memo = As<TcxPopupMemo>(edit->PopupEditor());
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Text(), "memo text");
    // The caret goes behind the last character, so the typed mark is added to the text instead of
    // replacing or preceding it.
    memo->SetSelStart(static_cast<int>(memo->Text().size()));
    Screen().TypeText("!");
    Pump();
    ASSERT_NE(edit->OKButton(), nullptr);
    // Accepting closes the drop-down and hands the text to the editor; the field still holds the
    // old text until the data set posts.
    ClickAt(edit->OKButton());
    Pump();
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(main->State(), dsEdit) << "accepting the memo enters edit state";
    EXPECT_EQ(main->FieldByName("notes")->AsString(), "memo text");
    main->Post();
    EXPECT_EQ(main->FieldByName("notes")->AsString(), "memo text!");
}

// A read-only field may still be looked at: the drop-down opens, but there is no OK button to
// accept with, and the remaining one is captioned as closing.
TEST_F(DBKindsTest, AReadOnlyBlobFieldOpensWithCloseOnly)
{
    main->FieldByName("notes")->SetReadOnly(true);
    auto* edit = BoundFixed<TcxDBBlobEdit>("notes");
    edit->SetFocus();
    Pump();
    edit->DropDown();
    Pump();
    ASSERT_NE(edit->CancelButton(), nullptr);
    EXPECT_EQ(edit->CancelButton()->Caption(), "&Close");
    EXPECT_EQ(edit->OKButton(), nullptr);
    auto* memo = As<TcxPopupMemo>(edit->PopupEditor());
    ASSERT_NE(memo, nullptr);
    // The typing goes to the memo in the open drop-down, which has to refuse it itself, as the
    // read-only text must not even appear changed.
    Screen().TypeText("x");
    Pump();
    EXPECT_EQ(memo->Text(), "memo text");
    // False closes without accepting, so the data set must still be in browse state.
    edit->CloseUp(false);
    Pump();
    EXPECT_EQ(main->State(), dsBrowse);
}

}  // namespace
