// A data set's filter text: read against the fields of a small table, then
// evaluated on its records, by value and in place, which must agree. The
// first byte sets the options.

#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/hostlib/core/datetime.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/data/filter_expr.h"
#include "platform/hostlib/core/format.h"
#include "tests/fuzz/harness.h"

using namespace hostlib;

namespace {

// Parses everything after the first input byte as a filter over five typed columns and runs the
// result on three fixed records. A column's index in kFields links the steps: the resolver turns a
// name into it, the type lookup takes it, and it picks the cell in a record. Each record is
// evaluated through a callback, on the whole row and on an array of cell pointers, and a
// difference between the outcomes aborts the process.
struct Field {
    const char* name;
    TFieldType type;
};
constexpr std::array<Field, 5> kFields = {
    {{"Name", ftString}, {"ID", ftInteger}, {"Price", ftFloat}, {"Born", ftDateTime}, {"Active", ftBoolean}}};

// Cells must keep the order of kFields, since the field index is used directly on a record. The
// rows hold ordinary values, then empty, zero and negative ones, then nulls.
std::array<std::array<Variant, kFields.size()>, 3> Records()
{
    return {{{Variant("Oslo"), Variant(1), Variant(10.5), Variant::FromDate(EncodeDate(2004, 3, 17)), Variant(true)},
             {Variant(""), Variant(-7), Variant(0.0), Variant::FromDate(-1.25), Variant(false)},
             {Null(), Null(), Null(), Null(), Null()}}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    static const auto records = Records();
    FilterExpression::Options options;
    options.CaseInsensitive = data[0] & 1;
    options.PartialCompare = data[0] & 2;
    const auto resolve = [](const std::string& name) {
        for (std::size_t i = 0; i < kFields.size(); ++i)
            if (SameText(name, kFields[i].name)) return static_cast<int>(i);
        return -1;
    };
    const auto typeOf = [](int field) { return kFields[static_cast<std::size_t>(field)].type; };
    quelvo::fuzz::Guarded<Exception>([&] {
        const auto filter =
            FilterExpression::Parse(std::string(quelvo::fuzz::Text(data + 1, size - 1)), options, resolve, typeOf);
        // A record's cells stand in the order of the fields.
        std::vector<int> columns(filter->Fields().begin(), filter->Fields().end());
        for (const auto& record : records) {
            // An evaluation that throws leaves its optional empty, and empty differs from false,
            // so an error must also occur in all three ways or in none.
            std::optional<bool> byValue, inPlace, byPointer;
            quelvo::fuzz::Guarded<Exception>(
                [&] { byValue = filter->Evaluate([&](int field) { return record[static_cast<std::size_t>(field)]; }); });
            quelvo::fuzz::Guarded<Exception>([&] { inPlace = filter->EvaluateRow(record.data(), columns); });
            std::vector<const Variant*> values;
            // Pointers follow the filter's own field order, not the record's: fields 2 and 0 give
            // the Price cell, then the Name cell.
            for (const int column : columns) values.push_back(&record[static_cast<std::size_t>(column)]);
            quelvo::fuzz::Guarded<Exception>([&] { byPointer = filter->EvaluateValues(values.data()); });
            if (byValue != inPlace || byValue != byPointer) std::abort();
        }
    });
    return 0;
}
