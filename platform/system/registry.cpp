// Registry functions by their Windows names over the backend's store, and
// the performance data behind HKEY_PERFORMANCE_DATA.

#include "platform/system/registry.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <unordered_map>

#include "platform/system/backend.h"
#include "platform/system/perf_block.h"
#include "platform/system/registry_store.h"
#include "platform/system/text_conversion.h"

using namespace quelvo::sys;

namespace {

// What a key handle stands for. Resolve hands out copies, so a call goes on with its own root,
// path and store even if another thread closes the handle meanwhile.
struct OpenKey {
    DWORD root = 0;
    std::string path;
    REGSAM access = KEY_ALL_ACCESS;
    std::shared_ptr<RegistryStore> store;
    bool performance = false;
};

// The handles opened so far, shared by all threads; keys and next are touched only with mutex
// held.
struct KeyTable {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, OpenKey> keys;
    std::uintptr_t next = 1;
};

KeyTable& Keys()
{
    static KeyTable table;
    return table;
}

DWORD PredefinedValue(HKEY key) { return static_cast<DWORD>(reinterpret_cast<std::intptr_t>(key)); }

// Predefined handles are compared as sign-extended 32-bit values: 0x80000000 to 0x80000005 are the
// numbers -2147483648 to -2147483643. Handles from AddKey start as small positive numbers, outside
// that range.
bool IsPredefined(HKEY key)
{
    const auto value = reinterpret_cast<std::intptr_t>(key);
    return value >= static_cast<LONG>(0x80000000u) && value <= static_cast<LONG>(0x80000005u);
}

bool Resolve(HKEY key, OpenKey& out)
{
    if (IsPredefined(key)) {
        // A predefined key is its root with an empty path and, by OpenKey's default, full access;
        // it never enters the table.
        out = OpenKey{};
        out.root = PredefinedValue(key);
        out.performance = key == HKEY_PERFORMANCE_DATA;
        out.store = Backend().Registry();
        return true;
    }
    KeyTable& table = Keys();
    std::lock_guard lock(table.mutex);
    auto it = table.keys.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == table.keys.end()) return false;
    out = it->second;
    return true;
}

HKEY AddKey(OpenKey key)
{
    KeyTable& table = Keys();
    std::lock_guard lock(table.mutex);
    // The first handle is 0x2004, the next 0x2008. next only goes up, so a closed handle's value
    // isn't given out again and a stale one isn't found.
    const std::uintptr_t value = 0x2000 + 4 * table.next++;
    table.keys.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

// Hands size bytes to a caller's buffer: the size alone without a buffer,
// ERROR_MORE_DATA (and the size) when they do not fit; write(data) fills
// the buffer once they do.
template <class Write>
LONG Deliver(DWORD size, BYTE* data, LPDWORD dataSize, const Write& write)
{
    if (data == nullptr) {
        if (dataSize != nullptr) *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    // Read before *dataSize is overwritten with the size needed, which the caller gets whether or
    // not the data fits.
    const DWORD room = *dataSize;
    *dataSize = size;
    if (room < size) return ERROR_MORE_DATA;
    write(data);
    return ERROR_SUCCESS;
}

LONG CopyData(const BYTE* source, DWORD size, BYTE* data, LPDWORD dataSize)
{
    return Deliver(size, data, dataSize, [&](BYTE* out) {
        // An empty value may come with a null source, which memcpy must not be given.
        if (size != 0) std::memcpy(out, source, size);
    });
}

// Made once and kept until the program ends, so the view that PerfBlockInput takes of it stays
// valid; a later change of host name isn't seen.
const std::u16string& SystemName()
{
    static const std::u16string name = [] {
        char host[256] = {};
        // The last byte of the zeroed array is held back, so host is terminated even if the name
        // was cut.
        if (gethostname(host, sizeof(host) - 1) != 0 || host[0] == '\0') return std::u16string(u"LOCALHOST");
        return WidenText(host);
    }();
    return name;
}

// Copies a key or value name for the enumerations.
LONG CopyName(const std::string& name, LPSTR buffer, LPDWORD size)
{
    // On entry *size counts room for the terminating zero, on return it doesn't: "Run" needs 4 and
    // gives 3. When the name doesn't fit, *size stays as it was.
    if (*size <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Whether the Process object is switched off, as the store says; read
// again only once the store or its contents changed, not at every sample.
bool ProcessCountersDisabled()
{
    thread_local std::weak_ptr<RegistryStore> seenStore;
    thread_local std::uint64_t seenGeneration = 0;
    thread_local bool disabled = false;
    const std::shared_ptr<RegistryStore> store = Backend().Registry();
    // Taken before the value is read: a change between the two reads the
    // value again next time.
    const std::uint64_t generation = store->Generation();
    // Compares ownership rather than addresses, so a new store that happens to lie where a freed
    // one did isn't taken for it. The empty weak_ptr of a thread's first call matches no store.
    const bool sameStore = !seenStore.owner_before(store) && !store.owner_before(seenStore);
    if (!sameStore || generation != seenGeneration) {
        // A missing value counts as 0, which leaves the counters on.
        disabled = store->GetDword(kRootLocalMachine, kPerfProcKey, kDisablePerfCountersValue).value_or(0) != 0;
        seenStore = store;
        seenGeneration = generation;
    }
    return disabled;
}

LONG QueryPerformanceData(LPCSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    // Kept per thread so that its storage is reused from one sample to the next.
    thread_local std::vector<ProcessSample> samples;
    PerfBlockInput input;
    input.systemName = SystemName();
    input.includeProcessObject =
        PerfQueryWantsProcesses(valueName != nullptr ? valueName : "Global") && !ProcessCountersDisabled();
    samples.clear();
    // Sampled even when the object is left out, since the header needs the time this fills in.
    const DWORD error = Backend().SampleProcesses(samples, input.perfTime100ns, input.now100ns);
    if (error != ERROR_SUCCESS) return static_cast<LONG>(error);
    input.samples = &samples;
    input.systemTime = UtcSystemTime();
    if (type != nullptr) *type = REG_BINARY;
    // A call for the size alone takes its own sample, so processes started since then can make the
    // next call need more room and return ERROR_MORE_DATA.
    const std::size_t length = PerfBlockLength(input);
    // Written straight into the caller's buffer once it is known to fit.
    return Deliver(static_cast<DWORD>(length), data, dataSize,
                   [&](BYTE* out) { WritePerfBlock(input, length, out); });
}

}  // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!Resolve(key, parent)) return ERROR_INVALID_HANDLE;
    if (parent.performance) return ERROR_FILE_NOT_FOUND;
    // Takes over root and store from the parent; the access becomes the one asked for now, not the
    // parent's.
    OpenKey opened = parent;
    opened.path = JoinRegistryPath(parent.path, subKey != nullptr ? subKey : "");
    opened.access = access;
    if (!opened.store->KeyExists(opened.root, opened.path)) return ERROR_FILE_NOT_FOUND;
    *result = AddKey(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPSECURITY_ATTRIBUTES, PHKEY result,
                     LPDWORD disposition)
{
    if (result == nullptr || subKey == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!Resolve(key, parent)) return ERROR_INVALID_HANDLE;
    if (parent.performance) return ERROR_ACCESS_DENIED;
    OpenKey opened = parent;
    opened.path = JoinRegistryPath(parent.path, subKey);
    opened.access = access;
    // An existing key is opened, not refused; disposition tells which it was.
    const bool created = opened.store->CreateKey(opened.root, opened.path);
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = AddKey(std::move(opened));
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    if (IsPredefined(key)) return ERROR_SUCCESS;
    KeyTable& table = Keys();
    std::lock_guard lock(table.mutex);
    // Closing a handle twice finds nothing the second time and gives ERROR_INVALID_HANDLE.
    return table.keys.erase(reinterpret_cast<std::uintptr_t>(key)) != 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, BYTE* data, LPDWORD dataSize)
{
    // Asked for at every sample: no key to look up.
    if (key == HKEY_PERFORMANCE_DATA) {
        if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
        return QueryPerformanceData(valueName, type, data, dataSize);
    }
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    if ((opened.access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    const auto value = opened.store->GetValue(opened.root, opened.path, valueName != nullptr ? valueName : "");
    if (!value) return ERROR_FILE_NOT_FOUND;
    // Set before the data is delivered, so the type is known also after ERROR_MORE_DATA or a call
    // for the size alone.
    if (type != nullptr) *type = value->type;
    return CopyData(value->data.data(), static_cast<DWORD>(value->data.size()), data, dataSize);
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (opened.performance || (opened.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    // Null data with size 0 is allowed and makes an empty value, except for REG_DWORD, which needs
    // exactly 4 bytes.
    if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
    if (type == REG_DWORD && dataSize != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    RegistryValue value{type, std::vector<BYTE>(data, data + dataSize)};
    return static_cast<LONG>(
        opened.store->SetValue(opened.root, opened.path, valueName != nullptr ? valueName : "", std::move(value)));
}

LONG RegDeleteValueA(HKEY key, LPCSTR valueName)
{
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (opened.performance || (opened.access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    return static_cast<LONG>(opened.store->DeleteValue(opened.root, opened.path, valueName != nullptr ? valueName : ""));
}

LONG RegDeleteKeyA(HKEY key, LPCSTR subKey)
{
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    // A key can't be deleted through its own handle alone: the name of a subkey is required.
    if (subKey == nullptr || subKey[0] == '\0') return ERROR_INVALID_PARAMETER;
    if (opened.performance) return ERROR_ACCESS_DENIED;
    return static_cast<LONG>(opened.store->DeleteKey(opened.root, JoinRegistryPath(opened.path, subKey)));
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR keyClass, LPDWORD classSize,
                   FILETIME* lastWriteTime)
{
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
    if (opened.performance) return ERROR_NO_MORE_ITEMS;
    const auto subKey = opened.store->SubKeyName(opened.root, opened.path, index);
    if (!subKey) return ERROR_NO_MORE_ITEMS;
    // On failure nothing else has been written, so the caller can ask again for the same index
    // with more room.
    if (const LONG result = CopyName(*subKey, name, nameSize); result != ERROR_SUCCESS) return result;
    // Classes and write times aren't reported: the class comes back empty and the time zero.
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = '\0';
    if (classSize != nullptr) *classSize = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{};
    return ERROR_SUCCESS;
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type, BYTE* data,
                   LPDWORD dataSize)
{
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (name == nullptr || nameSize == nullptr) return ERROR_INVALID_PARAMETER;
    if (opened.performance) return ERROR_NO_MORE_ITEMS;
    const auto entry = opened.store->ValueAt(opened.root, opened.path, index);
    if (!entry) return ERROR_NO_MORE_ITEMS;
    if (const LONG result = CopyName(entry->first, name, nameSize); result != ERROR_SUCCESS) return result;
    if (type != nullptr) *type = entry->second.type;
    if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
    // By now the name and type are written and *nameSize holds the length without the zero; after
    // ERROR_MORE_DATA for the data, the caller has to set *nameSize to its buffer's size again
    // before retrying.
    return CopyData(entry->second.data.data(), static_cast<DWORD>(entry->second.data.size()), data, dataSize);
}
