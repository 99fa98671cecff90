/*
 * Holds the registry as one tree whose top level has a node per root, with the keys nested below
 * it. The basic operations take the mutex, walk down from the top by root and path, and hand back
 * copies or error codes, so no node pointer outlives the lock. Edits to keys and values raise the
 * generation while the lock is still held. The DWORD helpers are built on those locking operations
 * and take no lock themselves.
 */
#include "platform/system/registry_store.h"

#include <cstring>

#include "platform/system/registry.h"
#include "platform/system/text_conversion.h"
#include "platform/system/winerror.h"

namespace quelvo::sys {

// Children are held by pointer, so a node stays at its address when its parent's list grows. The
// order of both vectors is the index order that SubKeyName and ValueAt expose.
struct RegistryStore::Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;
    std::vector<std::pair<std::string, RegistryValue>> values;
};

namespace {

using Node = RegistryStore::Node;

bool SameName(std::string_view a, std::string_view b)
{
    return SameTextIgnoringAsciiCase(a, b);
}

// The result is writable even though the node is const, because constness does not pass through
// unique_ptr; this lets the const Find serve the writers too.
Node* Child(const Node& node, std::string_view name)
{
    for (const auto& child : node.children) {
        if (SameName(child->name, name)) return child.get();
    }
    return nullptr;
}

// Empty elements are skipped, so "\A\\B\" yields A, then B, and an empty path yields nothing. The
// callback returns false to stop early.
template <class F>
void ForEachElement(std::string_view path, F&& f)
{
    while (!path.empty()) {
        const std::size_t cut = path.find('\\');
        const std::string_view element = path.substr(0, cut);
        if (!element.empty() && !f(element)) return;
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
}

// Roots are stored as ordinary nodes named in decimal: 0x80000002 becomes "2147483650".
std::string RootName(DWORD root) { return std::to_string(root); }

}  // namespace

std::string JoinRegistryPath(std::string_view parent, std::string_view subKey)
{
    std::string result;
    auto append = [&result](std::string_view element) {
        if (!result.empty()) result += '\\';
        result.append(element);
        return true;
    };
    ForEachElement(parent, append);
    ForEachElement(subKey, append);
    return result;
}

RegistryStore::RegistryStore() : roots_(std::make_unique<Node>()) {}
RegistryStore::~RegistryStore() = default;

void RegistryStore::AddDefaultKeys()
{
    CreateKey(kRootLocalMachine, kPerfOsKey);
    CreateKey(kRootLocalMachine, kPerfProcKey);
}

// The caller must hold mutex_. An empty path gives the root's own node; null means that the root
// or some element of the path does not exist.
Node* RegistryStore::Find(DWORD root, std::string_view path) const
{
    Node* node = Child(*roots_, RootName(root));
    ForEachElement(path, [&node](std::string_view element) {
        node = node != nullptr ? Child(*node, element) : nullptr;
        return node != nullptr;
    });
    return node;
}

bool RegistryStore::KeyExists(DWORD root, std::string_view path) const
{
    std::lock_guard lock(mutex_);
    return Find(root, path) != nullptr;
}

bool RegistryStore::CreateKey(DWORD root, std::string_view path)
{
    std::lock_guard lock(mutex_);
    bool created = false;
    auto descend = [&created](Node& parent, std::string_view name) -> Node* {
        if (Node* existing = Child(parent, name)) return existing;
        parent.children.push_back(std::make_unique<Node>());
        parent.children.back()->name = std::string(name);
        created = true;
        return parent.children.back().get();
    };
    Node* node = descend(*roots_, RootName(root));
    created = false;  // the root itself does not count
    ForEachElement(path, [&](std::string_view element) {
        node = descend(*node, element);
        return true;
    });
    // Once one level is missing, all those below it are new as well, so the flag also tells
    // whether the last key was new. However many levels were made, the generation grows by one.
    if (created) Changed();
    return created;
}

DWORD RegistryStore::DeleteKey(DWORD root, std::string_view path)
{
    std::lock_guard lock(mutex_);
    // Normalising first makes the last backslash a real separator: "A\B\" becomes "A\B", with
    // parent A and leaf B. The leaf is a view into this string, which must therefore outlive the
    // loop.
    const std::string joined = JoinRegistryPath("", path);
    const std::size_t cut = joined.rfind('\\');
    Node* parent = cut == std::string::npos ? Child(*roots_, RootName(root)) : Find(root, joined.substr(0, cut));
    const std::string_view leaf = cut == std::string::npos ? std::string_view(joined) : std::string_view(joined).substr(cut + 1);
    // An empty path leaves an empty leaf, so a root itself cannot be deleted.
    if (parent == nullptr || leaf.empty()) return ERROR_FILE_NOT_FOUND;
    for (auto it = parent->children.begin(); it != parent->children.end(); ++it) {
        if (SameName((*it)->name, leaf)) {
            // Only sub-keys block deletion; the key's values go with it.
            if (!(*it)->children.empty()) return ERROR_ACCESS_DENIED;
            parent->children.erase(it);
            Changed();
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

std::optional<RegistryValue> RegistryStore::GetValue(DWORD root, std::string_view path, std::string_view name) const
{
    std::lock_guard lock(mutex_);
    const Node* node = Find(root, path);
    if (node == nullptr) return std::nullopt;
    for (const auto& [valueName, value] : node->values) {
        if (SameName(valueName, name)) return value;
    }
    return std::nullopt;
}

DWORD RegistryStore::SetValue(DWORD root, std::string_view path, std::string_view name, RegistryValue value)
{
    std::lock_guard lock(mutex_);
    Node* node = Find(root, path);
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
    for (auto& [valueName, existing] : node->values) {
        if (SameName(valueName, name)) {
            // Replacing in place keeps the value's index and the spelling of its name from when it
            // was first set.
            existing = std::move(value);
            Changed();
            return ERROR_SUCCESS;
        }
    }
    node->values.emplace_back(std::string(name), std::move(value));
    Changed();
    return ERROR_SUCCESS;
}

DWORD RegistryStore::DeleteValue(DWORD root, std::string_view path, std::string_view name)
{
    std::lock_guard lock(mutex_);
    Node* node = Find(root, path);
    if (node == nullptr) return ERROR_FILE_NOT_FOUND;
    // SetValue keeps names unique, so at most one entry goes; the values after it move down one
    // index.
    const auto removed =
        std::erase_if(node->values, [name](const auto& entry) { return SameName(entry.first, name); });
    if (removed == 0) return ERROR_FILE_NOT_FOUND;
    Changed();
    return ERROR_SUCCESS;
}

std::optional<std::string> RegistryStore::SubKeyName(DWORD root, std::string_view path, std::size_t index) const
{
    std::lock_guard lock(mutex_);
    const Node* node = Find(root, path);
    // An index past the end gives nothing, which is how an enumeration counting up from 0 finds
    // its end.
    if (node == nullptr || index >= node->children.size()) return std::nullopt;
    return node->children[index]->name;
}

std::optional<std::pair<std::string, RegistryValue>> RegistryStore::ValueAt(DWORD root, std::string_view path,
                                                                            std::size_t index) const
{
    std::lock_guard lock(mutex_);
    const Node* node = Find(root, path);
    if (node == nullptr || index >= node->values.size()) return std::nullopt;
    return node->values[index];
}

void RegistryStore::SetDword(DWORD root, std::string_view path, std::string_view name, DWORD value)
{
    // Must be called without mutex_ held: CreateKey and SetValue each lock it, and a std::mutex
    // cannot be locked twice by one thread.
    CreateKey(root, path);
    RegistryValue entry{REG_DWORD, std::vector<BYTE>(sizeof(DWORD))};
    std::memcpy(entry.data.data(), &value, sizeof(DWORD));
    SetValue(root, path, name, std::move(entry));
}

std::optional<DWORD> RegistryStore::GetDword(DWORD root, std::string_view path, std::string_view name) const
{
    auto value = GetValue(root, path, name);
    // A missing value, another type and data shorter than four bytes all look the same to the
    // caller.
    if (!value || value->type != REG_DWORD || value->data.size() < sizeof(DWORD)) return std::nullopt;
    DWORD result = 0;
    std::memcpy(&result, value->data.data(), sizeof(DWORD));
    return result;
}

}  // namespace quelvo::sys
