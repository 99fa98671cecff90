// The tree list's outside data: its data stream and its stored layout. The
// first byte picks the reader (0: data stream, 1: layout in an INI file,
// 2: layout in a stream), the rest is its input. A tree list of a text and
// a number column with a few nodes reads it; what it then holds must save
// and load again. Only the readers run for each input: one list serves the
// whole run and is set back to those columns and nodes before each input,
// since making a list (its windows, timers, painters and colours) costs
// many times what reading does.

#include <cstdlib>

#include "components/cxLibrary.h"
#include "components/treelist/cxTL.h"
#include "platform/controls/winctl.h"
#include "platform/hostlib/core/exceptions.h"
#include "platform/hostlib/visual/forms.h"
#include "tests/fuzz/harness.h"

using namespace hostlib;

namespace {

void Setup()
{
    quelvo::ctl::InitControls();
    InitVisualLibrary();
    cxLibraryInitialize();
}

// The list of the whole run, and, under one owner, its columns. Freed
// when the run ends, before the window system's own state (made with the
// list, so it goes after): the list first, then its columns, then the
// library it stands on.
TcxTreeList* List()
{
    static TComponent* owner = nullptr;
    static TcxTreeList* list = nullptr;
    if (!list) {
        owner = CreateObject<TComponent>(nullptr);
        list = CreateObject<TcxTreeList>(owner);
        list->SetName("List");
        std::atexit([] {
            list->Free();
            owner->Free();
            cxLibraryFinalize();
        });
    }
    return list;
}

// The columns and nodes every input starts from: whatever a layout made
// (columns, bands, sorting) goes, and a data stream's nodes with it.
TcxTreeList* FreshList()
{
    TcxTreeList* list = List();
    list->Clear();
    list->DeleteAllColumns();
    list->Bands()->Clear();
    for (int i = 0; i < 2; ++i) list->CreateColumn()->SetName(i == 0 ? "Text" : "Number");
    static_cast<TcxItemDataBinding*>(list->GetColumn(1)->DataBinding())->SetValueType("Integer");
    TcxTreeListNode* node = list->AddChild(nullptr);
    node->AssignValues({Variant("a"), Variant(1)});
    node->AddChild()->AssignValues({Variant("b"), Variant(2)});
    return list;
}

// What a list holds after any input must go through its own stream.
void CheckRoundTrip(TcxTreeList* list)
{
    TMemoryStream stream;
    list->SaveToStream(stream);
    stream.SetPosition(0);
    list->LoadFromStream(stream);
}

void ReadDataStream(std::string_view input)
{
    TcxTreeList* list = FreshList();
    TMemoryStream stream(std::vector<std::uint8_t>(input.begin(), input.end()));
    quelvo::fuzz::Guarded<Exception>([&] { list->LoadFromStream(stream); });
    CheckRoundTrip(list);
}

void ReadLayout(std::string_view input, bool ini)
{
    static const quelvo::fuzz::ScratchFile file("treelist_layout.ini");
    TcxTreeList* list = FreshList();
    if (ini) {
        if (!file.Write(input)) return;
        quelvo::fuzz::Guarded<Exception>([&] { list->RestoreFromIniFile(file.Path(), true, true); });
    } else {
        TMemoryStream stream(std::vector<std::uint8_t>(input.begin(), input.end()));
        quelvo::fuzz::Guarded<Exception>([&] { list->RestoreFromStream(&stream, true, true); });
    }
    TMemoryStream stored;
    list->StoreToStream(&stored);
    stored.SetPosition(0);
    list->RestoreFromStream(&stored, true, true);
    CheckRoundTrip(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size == 0) return 0;
    const std::string_view input = quelvo::fuzz::Text(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: ReadDataStream(input); break;
    case 1: ReadLayout(input, true); break;
    default: ReadLayout(input, false); break;
    }
    return 0;
}
