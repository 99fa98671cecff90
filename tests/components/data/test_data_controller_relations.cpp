// Relations and master-detail: the internal detail field, detail objects
// and link objects, expanding, clones following their master record, the
// pattern flag and focusing details.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/components/data/detail_fixture.h"

namespace {

// Checks how a master controller makes, moves and frees the detail controllers of its records. A
// pattern controller joins a relation of the master; from then on GetDetailDataController makes a
// clone for a record when first asked and gives the same one afterwards. The tests follow this
// through the master's counts of links created and destroyed, and through the record index each
// clone reports. Several handlers act on the master from inside its own calls, even freeing it, so
// those tests hold plain references and look only at the owning pointer afterwards.
struct MasterDetail {
    TestDataControllerPtr pattern = MakeTestDataController();
    MasterControllerPtr master;
    hostlib::TObject item;
    TcxCustomDataRelation* relation = nullptr;

    // The pattern joins with record index -1, which stands for no record; a detail of a certain
    // record gives that record's index instead.
    explicit MasterDetail(int records) : master(MakeMasterController(records))
    {
        pattern->AddColumn(TcxIntegerValueType::Class());
        relation = master->Relations().Add(&item);
        pattern->SetMasterRelation(relation, -1);
    }
    // Asks for the relation at index 0, the only one here. The call makes the clone if the record
    // has none, so a test that wants to know whether one exists must not use it.
    TcxCustomDataController* Clone(int record) { return master->GetDetailDataController(record, 0); }
};

TEST(DataRelations, TheDetailFieldComesWithTheFirstRelationAndGoesWithTheLast)
{
    auto master = MakeMasterController(2);
    hostlib::TObject item1;
    hostlib::TObject item2;
    EXPECT_EQ(master->Fields().InternalCount(), 0);
    master->Relations().Add(&item1);
    master->Relations().Add(&item2);
    // Two relations share one internal field, so the count stays at 1 until the second of them is
    // removed.
    EXPECT_EQ(master->Fields().InternalCount(), 1);
    EXPECT_EQ(master->Relations().FindByItem(&item2)->GetIndex(), 1);
    master->Relations().RemoveByItem(&item1);
    EXPECT_EQ(master->Fields().InternalCount(), 1);
    // Removing the first relation moves the other from index 1 to 0.
    EXPECT_EQ(master->Relations().GetItem(0)->Item(), &item2);
    master->Relations().RemoveByItem(&item2);
    EXPECT_EQ(master->Fields().InternalCount(), 0);
    EXPECT_EQ(master->GetValue(1, 0).AsInteger(), 10); // the records stay
}

TEST(DataRelations, RecordsHaveDetailsOnlyOnceARelationHasAPattern)
{
    auto master = MakeMasterController(3);
    hostlib::TObject item;
    TcxCustomDataRelation* relation = master->Relations().Add(&item);
    // Without a pattern there is nothing to make a detail from: the expansion is refused, no
    // controller is given and no relation is active.
    EXPECT_FALSE(master->ChangeDetailExpanding(1, true));
    EXPECT_EQ(master->GetDetailDataController(1, 0), nullptr);
    EXPECT_EQ(master->GetDetailActiveRelationIndex(1), -1);

    auto pattern = MakeTestDataController();
    pattern->SetMasterRelation(relation, -1);
    EXPECT_EQ(pattern->GetDetailMode(), dcdmPattern);
    EXPECT_EQ(relation->DetailDataController(), pattern.get());
    EXPECT_TRUE(master->ChangeDetailExpanding(1, true));
    EXPECT_TRUE(master->GetDetailExpanding(1));
    EXPECT_EQ(master->GetDetailActiveRelationIndex(1), 0);
    // The result tells whether the state changed, not whether the record is expanded.
    EXPECT_FALSE(master->ChangeDetailExpanding(1, true)); // unchanged

    // The pattern leaving takes the details with it.
    pattern->SetMasterRelation(nullptr, -1);
    EXPECT_EQ(relation->DetailDataController(), nullptr);
    EXPECT_FALSE(master->GetDetailExpanding(1));
}

TEST(DataRelations, ClonesFollowTheirMasterRecordAcrossInsertsAndDeletes)
{
    MasterDetail md(5);
    std::vector<TcxCustomDataController*> clones;
    // Each clone has to be asked for, since only the records asked about have one; that accounts
    // for the five links counted below.
    for (int r = 0; r < 5; ++r) clones.push_back(md.Clone(r));
    EXPECT_EQ(clones[3]->GetDetailMode(), dcdmClone);
    EXPECT_EQ(clones[3]->GetMasterRecordIndex(), 3);
    EXPECT_EQ(clones[3]->GetMasterDataController(), md.master.get());
    EXPECT_EQ(clones[3]->GetPatternDataController(), md.pattern.get());
    EXPECT_EQ(md.master->linksCreated, 5);

    // Records 3 and 4 become 2 and 3, and their clones move with them. clones[2] goes with its
    // record, so that pointer must not be used from here on.
    md.master->DeleteRecord(2);
    EXPECT_EQ(md.master->linksDestroyed, 1); // the deleted record's clone went with it
    EXPECT_EQ(clones[1]->GetMasterRecordIndex(), 1);
    EXPECT_EQ(clones[3]->GetMasterRecordIndex(), 2);
    EXPECT_EQ(clones[4]->GetMasterRecordIndex(), 3);
    EXPECT_EQ(md.Clone(2), clones[3]);

    // Record 0 lies before the place of the insertion and stays; the clone of record 1 moves to 2
    // and that of record 2, clones[3], to 3.
    md.master->InsertRecord(1);
    EXPECT_EQ(clones[0]->GetMasterRecordIndex(), 0);
    EXPECT_EQ(clones[1]->GetMasterRecordIndex(), 2);
    EXPECT_EQ(clones[3]->GetMasterRecordIndex(), 3);
    EXPECT_EQ(md.Clone(2), clones[1]);
}

TEST(DataRelations, ExpandingAsksTheHandlersAndARefusalChangesNothing)
{
    MasterDetail md(3);
    std::vector<std::string> events;
    // Captured by reference, so the same handler refuses the first expansion and allows the
    // second.
    bool allow = false;
    md.master->OnDetailExpanding = TcxDataDetailExpandingEvent::FromFunction([&](TcxCustomDataController*, int record, bool& a) {
        events.push_back("expanding " + std::to_string(record));
        a = allow;
    });
    md.master->OnDetailExpanded = TcxDataDetailExpandedEvent::FromFunction(
        [&](TcxCustomDataController*, int record) { events.push_back("expanded " + std::to_string(record)); });
    md.master->OnDetailCollapsed = TcxDataDetailExpandedEvent::FromFunction(
        [&](TcxCustomDataController*, int record) { events.push_back("collapsed " + std::to_string(record)); });
    md.master->notices.clear();

    EXPECT_FALSE(md.master->ChangeDetailExpanding(2, true));
    EXPECT_FALSE(md.master->GetDetailExpanding(2));
    EXPECT_TRUE(md.master->notices.empty());

    allow = true;
    EXPECT_TRUE(md.master->ChangeDetailExpanding(2, true));
    EXPECT_EQ(md.master->notices, (std::vector<std::string>{"layout"}));
    EXPECT_TRUE(md.master->ChangeDetailExpanding(2, false));
    // The first "expanding 2" belongs to the refused call and has no "expanded 2" after it; the
    // second belongs to the allowed one. The collapse does not go through OnDetailExpanding.
    EXPECT_EQ(events, (std::vector<std::string>{"expanding 2", "expanding 2", "expanded 2", "collapsed 2"}));
    EXPECT_FALSE(md.master->ChangeDetailExpanding(7, true)); // no such record
}

// The control's layout notice of an expansion or collapse frees the
// master: the expanded or collapsed event is not raised on it, and the
// change reports nothing to go on with.
TEST(DataRelations, AnExpansionStopsWhereTheLayoutNoticeFreedTheMaster)
{
    for (const bool expand : {true, false}) {
        SCOPED_TRACE(expand ? "expanded" : "collapsed");
        MasterDetail md(3);
        // A collapse needs an expanded detail. It is opened before the counting handlers are set,
        // so raised still starts from 0.
        if (!expand) {
            ASSERT_TRUE(md.master->ChangeDetailExpanding(1, true));
        }
        int raised = 0;
        md.master->OnDetailExpanded = TcxDataDetailExpandedEvent::FromFunction([&](auto&&...) { ++raised; });
        md.master->OnDetailCollapsed = TcxDataDetailExpandedEvent::FromFunction([&](auto&&...) { ++raised; });
        int runs = 0;
        // Only the first layout notice frees the master, and nothing follows the reset, which
        // destroys the controller whose event is running.
        md.master->OnUpdateControl = TcxUpdateControlEvent::FromFunction([&](TcxUpdateControlInfo* info) {
            if (hostlib::Is<TcxLayoutChangedInfo>(info) && runs++ == 0) md.master.reset();
        });
        // The call goes through a reference because md.master becomes null while it runs. The
        // reference is dead once the call returns; the checks below read only the pointer and the
        // counters.
        MasterController& master = *md.master;
        EXPECT_FALSE(master.ChangeDetailExpanding(1, expand));
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(md.master, nullptr);
        EXPECT_EQ(raised, 0);
    }
}

TEST(DataRelations, CollapseDetailsFreesEveryLinkAndCollapses)
{
    MasterDetail md(3);
    md.master->ChangeDetailExpanding(0, true);
    md.master->ChangeDetailExpanding(2, true);
    // The clones are asked for so that there are two links to free, whether or not expanding made
    // them.
    md.Clone(0);
    md.Clone(2);
    md.master->CollapseDetails();
    EXPECT_EQ(md.master->linksDestroyed, 2);
    EXPECT_FALSE(md.master->GetDetailExpanding(0));
    EXPECT_FALSE(md.master->GetDetailExpanding(2));
    // Asks without making one; md.Clone(0) would make a new clone here and hide that the old one
    // was gone.
    EXPECT_FALSE(md.master->IsDetailDataControllerExist(0, 0));
}

TEST(DataRelations, ALinkMadeForDetailsThatWereReplacedMeanwhileIsDroppedAndMadeAgain)
{
    MasterDetail md(2);
    md.master->onCreateLink = [&](int record) {
        // The count is already 1 when the hook runs for the first link and 2 for the second, so
        // the details are reset just once. Without this test the second link would be replaced as
        // well.
        if (md.master->linksCreated != 1) return;
        // A handler resets the record's details while its link is made.
        md.master->SetStoredValue(record, md.master->Relations().DataField(), hostlib::Variant(0LL));
    };
    TcxCustomDataController* clone = md.Clone(1);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(md.master->linksCreated, 2);
    // The first link, made for the details since reset, is the one destroyed; the clone returned
    // belongs to the second and is found again by the next call.
    EXPECT_EQ(md.master->linksDestroyed, 1);
    EXPECT_EQ(md.Clone(1), clone);
}

TEST(DataRelations, AskingForTheLinkWhileItIsMadeGivesNone)
{
    MasterDetail md(2);
    // Starts as a pointer that is not null, so the null found at the end proves that the hook ran
    // and was given nothing.
    TcxCustomDataController* inner = md.pattern.get();
    md.master->onCreateLink = [&](int record) { inner = md.master->GetDetailDataController(record, 0); };
    EXPECT_NE(md.Clone(0), nullptr);
    EXPECT_EQ(inner, nullptr);
    // The inner call does not start a second link either.
    EXPECT_EQ(md.master->linksCreated, 1);
}

TEST(DataRelations, ThePatternFlagRefusesToSetWhileDataChangesAreCounted)
{
    MasterDetail md(3);
    TcxCustomDataController* clone = md.Clone(1);
    clone->AddDataChangeRefCount();
    EXPECT_EQ(clone->DataChangeRefCount(), 1);
    try {
        clone->SetIsPattern(true);
        FAIL() << "no exception";
    } catch (const hostlib::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "!");
    }
    // Gives back the count taken above, which the refused call left in place.
    clone->RemoveDataChangeRefCount();

    // Without a master, the flag alone makes a pattern.
    auto plain = MakeTestDataController();
    EXPECT_EQ(plain->GetDetailMode(), dcdmNone);
    plain->SetIsPattern(true);
    EXPECT_EQ(plain->GetDetailMode(), dcdmPattern);
    // The count hides the flag without clearing it: the mode reads dcdmNone while the count is 1
    // and dcdmPattern again when it is back to 0.
    plain->AddDataChangeRefCount();
    EXPECT_EQ(plain->GetDetailMode(), dcdmNone);
    plain->RemoveDataChangeRefCount();
    EXPECT_EQ(plain->GetDetailMode(), dcdmPattern);
}

TEST(DataRelations, ForEachDetailVisitsTheExistingDetailsOfARelation)
{
    MasterDetail md(4);
    md.Clone(1);
    md.Clone(3);
    std::vector<int> masters;
    md.master->ForEachDetail(md.relation, [&](TcxCustomDataController* detail) { masters.push_back(detail->GetMasterRecordIndex()); });
    // Records 0 and 2 have no clone and are passed over, not given one; the visits come in record
    // order.
    EXPECT_EQ(masters, (std::vector<int>{1, 3}));
}

TEST(DataRelations, RemovingTheRelationDetachesItsClonesAndPattern)
{
    MasterDetail md(2);
    TcxCustomDataController* clone = md.Clone(0);
    ASSERT_EQ(clone->GetDetailMode(), dcdmClone);
    // The relation was the master's only one, so its internal field goes too. Only the pattern and
    // the master are looked at afterwards, not the clone.
    md.relation->Free();
    EXPECT_EQ(md.pattern->GetMasterRelation(), nullptr);
    EXPECT_EQ(md.pattern->GetDetailMode(), dcdmPattern); // it keeps being a pattern
    EXPECT_EQ(md.master->Fields().InternalCount(), 0);
}

TEST(DataRelations, WithSyncDetailsAFocusedMasterRecordFocusesItsDetail)
{
    // A static member, so it is set just for building this master and put back at once; left on,
    // it would carry over to the masters of later tests.
    MasterController::syncProvider = true;
    MasterDetail md(3);
    MasterController::syncProvider = false;
    md.master->syncDetails = true;
    TcxCustomDataController* clone = md.Clone(1);
    // The clone has rows but no focus before the master moves, so the focus on row 0 below can
    // only come from the master's move to record 1.
    clone->SetRecordCount(2);
    ASSERT_EQ(clone->GetFocusedRowIndex(), -1);
    md.master->ChangeFocusedRecordIndex(1);
    EXPECT_EQ(clone->GetFocusedRowIndex(), 0);

    // A master that cannot leave its edit keeps its focus.
    md.master->refuseBrowse = true;
    EXPECT_FALSE(md.master->ChangeFocusedRowIndex(2));
    EXPECT_EQ(md.master->GetFocusedRowIndex(), 1);
}

// The master's keys come from its first column; a reload replaces every
// record.
class KeyedMaster : public MasterController {
public:
    bool IsKeyNavigation() const override { return true; }
    void GetKeyFields(std::vector<TcxCustomDataField*>& list) const override { list.push_back(GetField(0)); }
};

// A keyed master of three records with a detail relation; Load gives record
// r the key first + r * step, as a reload does.
struct KeyedMasterWithDetail {
    hostlib::ObjectPtr<KeyedMaster> master = hostlib::MakeObject<KeyedMaster>(static_cast<hostlib::TComponent*>(nullptr));
    hostlib::TObject item;
    TestDataControllerPtr pattern = MakeTestDataController();

    KeyedMasterWithDetail()
    {
        // The column comes first so that it is field 0, from which GetKeyFields takes the key; the
        // relation is added only after the records are loaded.
        master->AddColumn(TcxIntegerValueType::Class());
        Load(0, 10);
        pattern->SetMasterRelation(master->Relations().Add(&item), -1);
    }
    void Load(int first, int step)
    {
        // Going through 0 drops the old records with their details. Setting 3 over 3 would leave
        // them in place, and an expansion could survive without its key.
        master->SetRecordCount(0);
        master->SetRecordCount(3);
        for (int r = 0; r < 3; ++r) master->SetValue(r, 0, hostlib::Variant(static_cast<std::int32_t>(first + r * step)));
    }
};

TEST(DataRelations, ExpandedDetailsAreKeptByKeyAcrossAReload)
{
    KeyedMasterWithDetail md;
    auto& master = md.master;
    master->ChangeDetailExpanding(2, true);

    master->SaveKeys();
    // The keys become 20, 10, 0 where they were 0, 10, 20, so the expanded record 2 has its key at
    // record 0 now.
    md.Load(20, -10);
    // Looked at before the restore, to show that the expansion found afterwards is the work of
    // RestoreKeys.
    EXPECT_FALSE(master->GetDetailExpanding(0));
    master->RestoreKeys();
    EXPECT_TRUE(master->GetDetailExpanding(0)); // key 20 moved to record 0
    EXPECT_FALSE(master->GetDetailExpanding(2));
}

// Restoring the expanded details after a reload opens them again; a
// handler of the expansion frees the master: the restore stops there, and
// the reload's end does not run on the freed controller.
TEST(DataRelations, RestoringExpandedDetailsStopsWhereAnExpansionHandlerFreedTheMaster)
{
    for (const char* event : {"expanding", "expanded"}) {
        SCOPED_TRACE(event);
        KeyedMasterWithDetail md;
        auto& master = md.master;
        master->ChangeDetailExpanding(0, true);
        // Two details are expanded, and the load below brings back the same keys, so the restore
        // would have a second one to open after the first frees the master.
        master->ChangeDetailExpanding(2, true);
        master->SaveKeys();
        md.Load(0, 10);
        int runs = 0;
        const auto freeMaster = [&] {
            if (runs++ == 0) master.reset();
        };
        if (std::string(event) == "expanding")
            master->OnDetailExpanding = TcxDataDetailExpandingEvent::FromFunction([&](auto&&...) { freeMaster(); });
        else
            master->OnDetailExpanded = TcxDataDetailExpandedEvent::FromFunction([&](auto&&...) { freeMaster(); });
        // RestoreKeys is called through a reference since master becomes null during the call; m
        // must not be used after it.
        KeyedMaster& m = *master;
        m.RestoreKeys();
        // A restore that went on to record 2 would raise the event again and make this 2.
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(master, nullptr);
    }
}

} // namespace

TEST(DataRelations, ACopiedRecordTakesTheValuesButNotTheDetailsOfItsSource)
{
    MasterDetail md(3);
    TcxCustomDataController* clone = md.Clone(1);
    ASSERT_NE(clone, nullptr);
    ASSERT_TRUE(md.master->ChangeDetailExpanding(1, true));
    md.master->CopyRecord(1, 2);
    EXPECT_EQ(md.master->GetValue(2, 0), md.master->GetValue(1, 0));
    EXPECT_FALSE(md.master->GetDetailExpanding(2));
    // Dropping the copy leaves the source's details alone.
    md.master->DeleteRecord(2);
    EXPECT_TRUE(md.master->GetDetailExpanding(1));
    EXPECT_EQ(md.Clone(1), clone);
}
