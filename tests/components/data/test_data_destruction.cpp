// A data source or controller going away (as when a window closes) while the
// application's source raises: the failure is reported, the controller is
// unbound and everything is freed; on a normal path the same failure still
// reaches the caller.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "components/data/cxDataConsts.h"
#include "tests/components/data/detail_fixture.h"

namespace {

using hostlib::Variant;

// Records numbered 1..n; reading a value raises once `failing` is set,
// and so does the application's data-changed handler.
class FailingSource : public TcxCustomDataSource {
public:
    std::vector<int> rows;
    bool failing = false;
    int GetRecordCount() override { return static_cast<int>(rows.size()); }
    TcxDataRecordHandle GetRecordHandle(int index) override { return rows.at(static_cast<std::size_t>(index)); }
    Variant GetValue(TcxDataRecordHandle handle, TcxDataItemHandle item) override
    {
        if (failing) throw hostlib::Exception("source failed");
        return Variant(static_cast<int>(handle) % (item == 0 ? 3 : 7));
    }
    // The application deletes a record and reports it.
    void Drop(std::size_t index)
    {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index));
        DataChanged();
    }
};

class Reports {
public:
    Reports()
    {
        hostlib::SetApplicationHandleException([this](hostlib::TObject*) {
            try {
                throw;
            } catch (const std::exception& e) {
                messages.push_back(e.what());
            }
            return true;
        });
    }
    ~Reports() { hostlib::SetApplicationHandleException(nullptr); }
    std::vector<std::string> messages;
};

struct Bound {
    hostlib::ObjectPtr<FailingSource> source{hostlib::CreateObject<FailingSource>()};
    TestDataControllerPtr dc = MakeTestDataController();
    Bound()
    {
        for (int i = 1; i <= 12; ++i) source->rows.push_back(i);
        dc->AddColumn(TcxIntegerValueType::Class());
        dc->AddColumn(TcxIntegerValueType::Class());
        dc->SetCustomDataSource(source.get());
        // The application's handler fails with its source.
        dc->OnDataChanged = hostlib::TNotifyEvent::FromFunction([this](hostlib::TObject*) {
            if (failing) throw hostlib::Exception("source failed");
        });
    }
    // Deletions reported by the source, a filter, grouping and a sort
    // changed inside nested brackets; the outer EndUpdate reads the values
    // and the source fails there.
    void RaisingBrackets()
    {
        dc->BeginUpdate();
        source->Drop(3);
        dc->BeginUpdate();
        source->Drop(0);
        source->Drop(5);
        dc->Filter().AddItem(nullptr, dc->GetItem(1), foNotEqual, Variant(3), "3");
        dc->Filter().SetActive(true);
        dc->Groups().ChangeGrouping(0, 0);
        dc->ChangeSorting(1, soDescending);
        dc->EndUpdate();
        source->failing = failing = true;
        EXPECT_ANY_THROW(dc->EndUpdate()) << "on a normal path the failure reaches the caller";
    }
    bool failing = false;
};

}  // namespace

// Each way a closing window unbinds, after the failing brackets.
TEST(DataDestruction, UnbindingAfterARaisingEndUpdateReportsAndFreesEverything)
{
    struct Case {
        const char* name;
        void (*close)(Bound&);
        std::size_t reports;
    };
    const std::vector<Case> cases = {
        {"the source freed first",
         [](Bound& b) {
             b.source.reset();
             EXPECT_FALSE(b.dc->IsProviderMode());
             EXPECT_EQ(b.dc->GetCustomDataSource(), nullptr);
         },
         1},
        {"the controller freed first", [](Bound& b) { b.dc.reset(); }, 0},
        {"the controller unbound in its window's handler, then both freed",
         [](Bound& b) {
             hostlib::DestroyStep(nullptr, [&] { b.dc->SetCustomDataSource(nullptr); });
             b.dc.reset();
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reports reports;
        {
            Bound b;
            b.RaisingBrackets();
            c.close(b);
        }
        EXPECT_EQ(reports.messages, std::vector<std::string>(c.reports, "source failed"));
    }
}

// The source's own unbinding, still raising, reaches the application once
// per controller, and every controller is unbound.
TEST(DataDestruction, AFreedSourceUnbindsEveryControllerWhenEachRaises)
{
    Reports reports;
    auto source = hostlib::MakeObject<FailingSource>();
    for (int i = 1; i <= 5; ++i) source->rows.push_back(i);
    std::vector<TestDataControllerPtr> controllers;
    for (int i = 0; i < 3; ++i) {
        controllers.push_back(MakeTestDataController());
        controllers.back()->AddColumn(TcxIntegerValueType::Class());
        controllers.back()->SetCustomDataSource(source.get());
        controllers.back()->ChangeSorting(0, soAscending);
        controllers.back()->BeginUpdate();
        controllers.back()->OnDataChanged = hostlib::TNotifyEvent::FromFunction([](hostlib::TObject*) {
            throw hostlib::Exception("source failed");
        });
    }
    source->failing = true;
    source.reset();
    for (auto& dc : controllers) {
        EXPECT_EQ(dc->GetCustomDataSource(), nullptr);
        hostlib::DestroyStep(nullptr, [&] { dc->EndUpdate(); });
    }
    EXPECT_EQ(reports.messages, std::vector<std::string>(3, "source failed"));
}
