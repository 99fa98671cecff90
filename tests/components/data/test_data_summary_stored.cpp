// Footer and group sums of Float values that the summary reads in place
// against the general way, which a controller of a class not named as a
// plain value reader takes for the same records: the same values of the
// same types, through Nulls, signed zeros, infinities and NaN, with and
// without Nulls ignored, and with a summary event.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "components/data/cxDataSummary.h"
#include "data_controller_fixture.h"

using hostlib::Variant;

namespace {

// Not named as a plain value reader: every value goes through
// GetInternalValue.
class GeneralSummaryController : public TestDataController {
};

struct SummedRecord {
    const char* Group;
    Variant Amount;
};

struct StoredSummaryCase {
    const char* Name;
    std::vector<SummedRecord> Records;
    TcxSummaryOptions Options;
    bool WithEvent = false;
};

// A controller of the class holding the records, grouped, with footer and
// group summaries of the amounts of the given kinds.
template <class Controller>
hostlib::ObjectPtr<Controller> SummedController(const StoredSummaryCase& c, const std::vector<TcxSummaryKind>& kinds)
{
    auto dc = hostlib::MakeObject<Controller>(static_cast<hostlib::TComponent*>(nullptr));
    const int group = dc->AddColumn(TcxStringValueType::Class());
    const int amount = dc->AddColumn(TcxFloatValueType::Class());
    dc->BeginUpdate();
    for (const SummedRecord& record : c.Records) {
        const int r = dc->AppendRecord();
        dc->SetValue(r, group, Variant(record.Group));
        if (!record.Amount.IsNull()) dc->SetValue(r, amount, record.Amount);
    }
    dc->Groups().ChangeGrouping(group, 0);
    TcxDataSummary& summary = dc->Summary();
    summary.SetOptions(c.Options);
    for (TcxDataSummaryItems* items : {static_cast<TcxDataSummaryItems*>(&summary.FooterSummaryItems()),
                                       static_cast<TcxDataSummaryItems*>(&summary.DefaultGroupSummaryItems())}) {
        for (const TcxSummaryKind kind : kinds) {
            TcxDataSummaryItem* item = items->Add();
            item->SetItemLink(dc->GetItem(amount));
            item->SetKind(kind);
        }
        if (c.WithEvent)
            items->OnSummary = TcxSummaryEvent::FromFunction(
                [](TcxDataSummaryItems*, const TcxSummaryEventArguments&, TcxSummaryEventOutArguments& out) {
                    if (out.Value.VarType() == hostlib::varDouble) out.Value = Variant(out.Value.AsDouble() * 2);
                });
    }
    dc->EndUpdate();
    return dc;
}

// Equal values of one type; doubles equal to the bit, NaN included.
bool SameSummaryValue(const Variant& a, const Variant& b)
{
    if (a.VarType() != b.VarType()) return false;
    if (a.VarType() != hostlib::varDouble) return a.IsNull() || a == b;
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    return std::memcmp(&x, &y, sizeof x) == 0 || (std::isnan(x) && std::isnan(y));
}

std::string SummaryText(const Variant& v)
{
    return v.IsNull() ? "Null" : hostlib::VarTypeAsText(v.VarType()) + " " + hostlib::VarToStr(v);
}

} // namespace

TEST(StoredSummary, SumsAndAveragesAreThoseOfTheGeneralWay)
{
    const Variant null = Variant::Null();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<StoredSummaryCase> cases = {
        {"plain sums", {{"a", Variant(1.5)}, {"b", Variant(0.1)}, {"a", Variant(2.25)}, {"b", Variant(0.2)}, {"a", Variant(-3.0)}}, {}},
        {"Null first", {{"a", null}, {"a", Variant(1.0)}, {"a", Variant(-0.0)}, {"b", Variant(2.0)}}, {}},
        {"Null first, ignored", {{"a", null}, {"a", Variant(1.0)}, {"b", Variant(2.0)}, {"b", null}}, {soNullIgnore}},
        {"Null between", {{"a", Variant(1.0)}, {"a", null}, {"a", Variant(0.5)}, {"b", null}}, {}},
        {"only Nulls", {{"a", null}, {"b", null}}, {}},
        {"negative zeros", {{"a", Variant(-0.0)}, {"a", Variant(-0.0)}, {"b", Variant(-0.0)}, {"b", Variant(0.0)}}, {}},
        {"overflow, infinities and NaN",
         {{"a", Variant(1e308)}, {"a", Variant(1e308)}, {"b", Variant(inf)}, {"b", Variant(-inf)}, {"c", Variant(nan)}, {"c", Variant(1.0)}},
         {}},
        {"rounding in record order", {{"a", Variant(1e16)}, {"a", Variant(1.0)}, {"a", Variant(1.0)}, {"a", Variant(-1e16)}}, {}},
        {"with a summary event", {{"a", Variant(1.5)}, {"a", null}, {"b", Variant(2.0)}}, {}, true},
    };
    // With a count beside them, and with only the items that add.
    const std::vector<TcxSummaryKind> kindSets[] = {{skSum, skAverage, skCount}, {skSum, skAverage}};
    for (const StoredSummaryCase& c : cases)
        for (const std::vector<TcxSummaryKind>& kinds : kindSets) {
            const int itemCount = static_cast<int>(kinds.size());
            const auto stored = SummedController<TestDataController>(c, kinds);
            const auto general = SummedController<GeneralSummaryController>(c, kinds);
            for (int i = 0; i < itemCount; ++i) {
                const Variant a = stored->Summary().GetFooterSummaryValue(i);
                const Variant b = general->Summary().GetFooterSummaryValue(i);
                EXPECT_TRUE(SameSummaryValue(a, b)) << c.Name << ", footer item " << i << ": " << SummaryText(a) << " against " << SummaryText(b);
            }
            ASSERT_EQ(stored->GetRowCount(), general->GetRowCount()) << c.Name;
            for (int row = 0; row < stored->GetRowCount(); ++row)
                for (int i = 0; i < itemCount; ++i) {
                    const Variant a = stored->Summary().GetGroupSummaryValue(row, i);
                    const Variant b = general->Summary().GetGroupSummaryValue(row, i);
                    EXPECT_TRUE(SameSummaryValue(a, b)) << c.Name << ", row " << row << " item " << i << ": " << SummaryText(a) << " against " << SummaryText(b);
                }
        }
}
