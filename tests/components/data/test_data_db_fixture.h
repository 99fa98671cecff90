/*
 * Builds small, predictable tables whose values can be worked out from the record number, so a
 * test can state its expected results by arithmetic. The Fill functions define the columns, open
 * the data set and then append rows; the customer and order tables finish on their first record.
 * CustomersFixture fills the countries before the customers that look them up, then connects a
 * data source for a test to hand to a controller. OrdersQuery instead narrows its rows through a
 * filter that reads its parameter.
 */
#pragma once
// In-memory tables for the data-set controller tests: countries, customers
// with a country lookup, and the customers' orders.

#include <memory>
#include <string>
#include <vector>

#include "components/data/cxDBData.h"
#include "platform/hostlib/data/memdataset.h"

namespace db_test {

class TestDBController : public TcxDBDataController {
public:
    // An index outside the added columns throws std::out_of_range, because at() checks it.
    hostlib::TObject* GetItem(int index) const override { return items_.at(static_cast<std::size_t>(index)).get(); }
    int AddColumn(const std::string& fieldName)
    {
        // The vector owns the item and the controller gets a raw pointer. Growth of the vector
        // moves only the unique_ptrs, so pointers handed out earlier stay valid.
        items_.push_back(std::make_unique<hostlib::TObject>());
        AddItem(items_.back().get());
        const int index = GetItemCount() - 1;
        ChangeFieldName(index, fieldName);
        return index;
    }

private:
    std::vector<std::unique_ptr<hostlib::TObject>> items_;
};

template <class F>
F* AddField(hostlib::TDataSet& ds, const std::string& name)
{
    // The data set is passed as the owner, so callers may ignore the returned pointer.
    auto* field = hostlib::CreateObject<F>(&ds);
    field->SetFieldName(name);
    field->SetDataSet(&ds);
    return field;
}

// A lookup field showing "Country" of the countries whose ID is CountryID.
inline hostlib::TField* AddCountryLookup(hostlib::TDataSet& ds, hostlib::TDataSet* countries)
{
    auto* field = hostlib::CreateObject<hostlib::TStringField>(&ds);
    field->SetFieldName("Country");
    field->SetFieldKind(hostlib::fkLookup);
    field->SetLookupDataSet(countries);
    field->SetKeyFields("CountryID");
    field->SetLookupKeyFields("ID");
    field->SetLookupResultField("Country");
    field->SetDataSet(&ds);
    return field;
}

inline void FillCountries(hostlib::TMemDataSet& ds)
{
    ds.FieldDefs().Add("ID", hostlib::ftInteger);
    ds.FieldDefs().Add("Country", hostlib::ftString, 20);
    ds.Open();
    const char* names[] = {"Norway", "Peru", "Chad"};
    // IDs run from 1 to 3, the same range that i % 3 + 1 gives for a customer's CountryID, so each
    // customer finds a country.
    for (int i = 0; i < 3; ++i) ds.AppendRecord({hostlib::Variant(i + 1), hostlib::Variant(names[i])});
}

// Twenty customers C1..C20: ID i, Amount 1.5 * i, Born day 40000 + i,
// CountryID i % 3 + 1.
inline void FillCustomers(hostlib::TMemDataSet& ds, hostlib::TDataSet* countries)
{
    using namespace hostlib;
    const struct {
        const char* name;
        TFieldType type;
    } defs[] = {{"ID", ftAutoInc},   {"Name", ftString}, {"Amount", ftCurrency},
                {"Born", ftDate},    {"Notes", ftMemo},  {"CountryID", ftInteger}};
    // Only the string column gets a size; the others pass 0.
    for (const auto& def : defs) ds.FieldDefs().Add(def.name, def.type, def.type == ftString ? 20 : 0);
    AddField<TAutoIncField>(ds, "ID");
    AddField<TStringField>(ds, "Name")->SetSize(20);
    AddField<TCurrencyField>(ds, "Amount");
    AddField<TDateField>(ds, "Born");
    AddField<TMemoField>(ds, "Notes");
    AddField<TIntegerField>(ds, "CountryID");
    AddCountryLookup(ds, countries);
    ds.Open();
    // Values follow the order of the field definitions, and the lookup field has none here.
    // Customer 4 gets Amount 6.0, Born 40004 and CountryID 2, which looks up Peru.
    for (int i = 1; i <= 20; ++i)
        ds.AppendRecord({Variant(i), Variant("C" + std::to_string(i)), Variant(i * 1.5), Variant(40000.0 + i),
                         Variant::Null(), Variant(i % 3 + 1)});
    ds.First();
}

// Customer c has c % 3 orders: OrderID 100 * c + n, CustomerID c.
inline void FillOrders(hostlib::TMemDataSet& ds)
{
    ds.FieldDefs().Add("OrderID", hostlib::ftInteger);
    ds.FieldDefs().Add("CustomerID", hostlib::ftInteger);
    ds.FieldDefs().Add("Total", hostlib::ftFloat);
    ds.Open();
    // Customer 5 gets orders 501 and 502 with totals 10 and 20, while customer 3 gets none. The
    // table holds 21 orders.
    for (int c = 1; c <= 20; ++c)
        for (int n = 1; n <= c % 3; ++n)
            ds.AppendRecord({hostlib::Variant(100 * c + n), hostlib::Variant(c), hostlib::Variant(10.0 * n)});
    ds.First();
}

class CustomersFixture {
public:
    CustomersFixture()
    {
        FillCountries(*countries);
        FillCustomers(*customers, countries.get());
        source->SetDataSet(customers.get());
    }
    // The default item 1 is the second column added, so a test relying on it must add Name there.
    std::string Name(const TcxDBDataController& c, int record, int item = 1) const
    {
        return hostlib::VarToStr(c.GetValue(record, item));
    }
    // Reads the record at the data set's cursor, not the controller's focused one.
    std::string CurrentName() const { return customers->FieldByName("Name")->AsString(); }

    // Members are destroyed in reverse order, so the customers go before the countries their
    // lookup field refers to.
    hostlib::ObjectPtr<hostlib::TMemDataSet> countries = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TMemDataSet> customers = hostlib::MakeObject<hostlib::TMemDataSet>(nullptr);
    hostlib::ObjectPtr<hostlib::TDataSource> source = hostlib::MakeObject<hostlib::TDataSource>(nullptr);
};

// The orders as a query whose parameter names one customer: open, it holds
// that customer's orders only. Counts its openings.
class OrdersQuery : public hostlib::TMemQuery {
public:
    static hostlib::TClass StaticClass() { return hostlib::DefineClass<OrdersQuery, hostlib::TMemQuery>("TOrdersQuery"); }
    hostlib::TClass ClassType() const override { return StaticClass(); }
    void Construct(hostlib::TComponent* owner) override
    {
        TMemQuery::Construct(owner);
        Params()->CreateParam(hostlib::ftInteger, "CustomerID");
        // The parameter is read by position, so CustomerID must stay the first one. A null
        // parameter or a null CustomerID rejects the record; with 5 as the parameter, only orders
        // of customer 5 pass.
        SetOnFilterRecord(hostlib::TFilterRecordEvent::FromFunction([this](hostlib::TDataSet*, bool& accept) {
            const hostlib::Variant& wanted = Params()->Items(0)->Value();
            const hostlib::Variant id = FieldByName("CustomerID")->Value();
            accept = !wanted.IsNull() && !id.IsNull() && id.AsInteger() == wanted.AsInteger();
        }));
        SetFiltered(true);
        AfterOpen = hostlib::TDataSetNotifyEvent::FromFunction([this](hostlib::TDataSet*) { ++opens; });
    }
    int opens = 0;
};

} // namespace db_test
