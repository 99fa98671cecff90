// Lookup data of text editors: stepping through the items, incremental
// search and its not-found rule by editing style, the search after a text
// change, and when choosing an item is reported.
#include "components/cxLibrary.h"
#include "tests/platform/hostlib/visual/visual_fixture.h"

#include <string>
#include <vector>

#include "components/editors/cxEditControl.h"
#include "components/editors/cxTextEdit.h"
#include "components/editors/cxTextEditLookup.h"

using namespace hostlib;

namespace {

// The editing style is a plain public field, so a test can switch it between cases without
// building a new editor.
class LookupProperties : public TcxCustomTextEditProperties {
public:
    static TClass StaticClass()
    {
        return DefineClass<LookupProperties, TcxCustomTextEditProperties>("TLookupTestProperties");
    }
    TClass ClassType() const override { return StaticClass(); }
    TcxEditEditingStyle GetEditingStyle() override { return style; }
    TcxEditEditingStyle style = esEditList;
};

// An editor that only keeps its text and counts the lookup's text lock.
class LookupEdit : public TcxCustomEdit, public IcxTextEditLookupDataOwner {
public:
    static TClass StaticClass() { return DefineClass<LookupEdit, TcxCustomEdit>("TLookupTestEdit"); }
    TClass ClassType() const override { return StaticClass(); }
    TClass GetPropertiesClass() const override { return LookupProperties::StaticClass(); }
    void LockLookupDataTextChanged() override { ++locks; }
    void UnlockLookupDataTextChanged() override { --locks; }
    LookupProperties* Props() { return static_cast<LookupProperties*>(Properties()); }
    int locks = 0;
};

// The lookup data is created on the editor and reads its items through the editor's properties.
// Every report of a chosen item passes through the handler set in SetUp, which leaves its trace in
// selected and lockedWhenSelected.
struct LookupTest : visualtest::VisualTest {
    void SetUp() override
    {
        VisualTest::SetUp();
        cxLibraryInitialize();
        edit = MakeObject<LookupEdit>(static_cast<TComponent*>(nullptr));
        lookup = MakeObject<TcxCustomTextEditLookupData>(static_cast<TPersistent*>(edit.get()));
        // The handler does what an editor would: it puts the chosen item's text into the edit.
        // Later checks depend on this, because setting the same key again is reported or not
        // according to whether the edit's text equals the item. For key -1 the text is left alone.
        lookup->OnSelectItem = TNotifyEvent::FromFunction([this](TObject*) {
            selected.push_back(lookup->CurrentKey());
            lockedWhenSelected = edit->locks > 0;
            if (lookup->CurrentKey() >= 0)
                edit->SetText(lookup->GetItem(lookup->CurrentKey()));
        });
    }
    void TearDown() override
    {
        // The lookup data goes before the editor it was created on, and both go before the library
        // is finalized.
        lookup.reset();
        edit.reset();
        cxLibraryFinalize();
        VisualTest::TearDown();
    }
    void Items(const std::vector<std::string>& items)
    {
        edit->Props()->LookupItems()->Clear();
        for (const std::string& item : items)
            edit->Props()->LookupItems()->Add(item);
    }
    ObjectPtr<LookupEdit> edit;
    ObjectPtr<TcxCustomTextEditLookupData> lookup;
    std::vector<int> selected;
    bool lockedWhenSelected = false;
};

TEST_F(LookupTest, GoStepsByDirectionFromEachStart)
{
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back("item" + std::to_string(i));
    Items(ten);
    struct Case {
        int from;
        TcxEditLookupDataGoDirection direction;
        // The key expected after the step without and with wrapping. A page moves by 7 items: 0
        // goes down to 7 and 9 goes up to 2, while 5 stops at 0 or 9. Wrapping happens only from
        // an end or from no item: a circular page up turns 0 into 9, but takes 5 to 0.
        int plain, circular;
    } cases[] = {
        {-1, egdBegin, 0, 0},    {5, egdEnd, 9, 9},
        {-1, egdNext, 0, 0},     {5, egdNext, 6, 6},      {9, egdNext, 9, 0},
        {-1, egdPrev, -1, 9},    {0, egdPrev, 0, 9},      {5, egdPrev, 4, 4},
        {-1, egdPageUp, -1, 9},  {0, egdPageUp, 0, 9},    {5, egdPageUp, 0, 0}, {9, egdPageUp, 2, 2},
        {-1, egdPageDown, 7, 7}, {0, egdPageDown, 7, 7},  {5, egdPageDown, 9, 9}, {9, egdPageDown, 9, 0},
    };
    for (const Case& c : cases) {
        for (bool circular : {false, true}) {
            // Go moves the key, so the start is set again for both the plain and the circular run.
            lookup->SetCurrentKey(Variant(c.from));
            lookup->Go(c.direction, circular);
            EXPECT_EQ(lookup->CurrentKey(), circular ? c.circular : c.plain)
                << "from " << c.from << " direction " << c.direction << (circular ? " circular" : "");
        }
    }
    Items({"a", "b", "c"});
    lookup->SetCurrentKey(Variant(-1));
    // A page would reach 7, as in the table above, but with three items the key is held at index
    // 2.
    lookup->Go(egdPageDown, false);
    EXPECT_EQ(lookup->CurrentKey(), 2) << "a page down from nowhere stops at the last of three";
}

TEST_F(LookupTest, IncrementalSearchTakesTheItemsCaseAndDoesNotWrap)
{
    Items({"Apple", "apricot", "banana"});
    // Locate changes both strings. The typed part is rewritten in the item's own spelling, "ap" to
    // "Ap", and tail receives the rest, so text + tail is the whole item.
    std::string text = "ap", tail;
    ASSERT_TRUE(lookup->Locate(text, tail, false));
    EXPECT_EQ(text, "Ap");
    EXPECT_EQ(tail, "ple");
    EXPECT_EQ(lookup->CurrentKey(), 0);
    // The typed text is restored because the call before rewrote it. With the last argument true
    // the search goes on after the current key 0 and reaches "apricot" at 1.
    text = "ap";
    ASSERT_TRUE(lookup->Locate(text, tail, true));
    EXPECT_EQ(text + tail, "apricot");
    EXPECT_EQ(lookup->CurrentKey(), 1);
    text = "ap";
    EXPECT_FALSE(lookup->Locate(text, tail, true)) << "no earlier item after the last match";
    text = "";
    EXPECT_FALSE(lookup->Locate(text, tail, false)) << "an empty text finds nothing";
    // A small letter of two UTF-8 bytes must match its capital at the start of the item. The tail
    // then begins after both bytes, not in the middle of the letter.
    text = "\xC3\xA4";
    Items({"\xC3\x84rger", "x"});
    ASSERT_TRUE(lookup->Locate(text, tail, false)) << "case ignored beyond ASCII too";
    EXPECT_EQ(tail, "rger");
}

TEST_F(LookupTest, WhatAFailedSearchDoesToTheKeyByEditingStyle)
{
    Items({"one", "two"});
    struct Case {
        TcxEditEditingStyle style;
        const char* text;
        bool textChange;
        // The key starts at 1, so 1 means kept and -1 cleared. A failed Locate keeps it in both
        // list styles but clears it in esEdit, and an empty text clears it in esEditList. A failed
        // search after a text change clears it in both list styles.
        int key;
    } cases[] = {
        {esFixedList, "x", false, 1}, {esFixedList, "x", true, -1},
        {esEditList, "x", false, 1},  {esEditList, "", false, -1}, {esEditList, "x", true, -1},
        {esEdit, "x", false, -1},
    };
    for (const Case& c : cases) {
        edit->Props()->style = c.style;
        // The key is set before the text, because choosing an item lets the handler overwrite the
        // edit's text with "two".
        lookup->SetCurrentKey(Variant(1));
        edit->SetText(c.text);
        if (c.textChange) {
            lookup->TextChanged();
        } else {
            std::string text = c.text, tail;
            lookup->Locate(text, tail, false);
        }
        EXPECT_EQ(lookup->CurrentKey(), c.key) << c.style << " '" << c.text << "'" << (c.textChange ? " changed" : "");
    }
}

TEST_F(LookupTest, TextChangesFindWholeItemsInMostRecentlyUsedMode)
{
    Items({"red", "green"});
    edit->Props()->SetMRUMode(true);
    // The whole item is compared without regard to case, so "GREEN" finds "green" at index 1.
    // "gre" would be a hit for the incremental search, but here it clears the key.
    edit->SetText("GREEN");
    lookup->TextChanged();
    EXPECT_EQ(lookup->CurrentKey(), 1);
    edit->SetText("gre");
    lookup->TextChanged();
    EXPECT_EQ(lookup->CurrentKey(), -1) << "a prefix is no item here";
}

TEST_F(LookupTest, ChoosingAnItemIsReportedEvenWhenItIsTheCurrentOne)
{
    Items({"Apple", "pear"});
    lookup->SetCurrentKey(Variant(1));
    EXPECT_EQ(selected, std::vector<int>{1});
    EXPECT_TRUE(lockedWhenSelected) << "the editor does not search while its text is set";
    // The lock taken around the report is released again by the time SetCurrentKey returns.
    EXPECT_EQ(edit->locks, 0);
    lookup->SetCurrentKey(Variant(1));
    EXPECT_EQ(selected.size(), 1u) << "the same key with its text shown exactly";
    // The comparison with the item is case-sensitive, so "PEAR" differs from "pear" and key 1 is
    // reported again. The handler then restores "pear", which means the third report below comes
    // from SelectItem itself and not from a differing text.
    edit->SetText("PEAR");
    lookup->SetCurrentKey(Variant(1));
    EXPECT_EQ(selected.size(), 2u) << "the text no longer matches exactly";
    lookup->SelectItem();
    EXPECT_EQ(selected.size(), 3u) << "choosing the current item again";
    // An index past the end is ignored and the key stays at 1, while GetDisplayText answers an
    // empty string for such an index.
    lookup->SetCurrentKey(Variant(7));
    EXPECT_EQ(lookup->CurrentKey(), 1) << "no such item";
    EXPECT_EQ(lookup->GetDisplayText(Variant(0)), "Apple");
    EXPECT_EQ(lookup->GetDisplayText(Variant(2)), "");
    // Find ignores case as Locate does, but needs the whole item: "APPLE" is found and the prefix
    // "App" is not.
    EXPECT_TRUE(lookup->Find("APPLE"));
    EXPECT_FALSE(lookup->Find("App"));
}

}  // namespace
