/*
 * Serves one menu tree to a panel and carries clicks back to the owner. SetMenu copies the model
 * into items_ and flattens it into entries_, whose index is the id the panel uses. The static
 * handlers called by sd-bus get the exporter through userdata, check ids with Find and then read
 * entries_. Layout, group and single-property queries all build on Properties, so they agree with
 * each other. An AboutToShow call for the root can be held in pendingOpenings_ until SetMenu,
 * AnswerOpenings or the destructor answers it.
 */
#include "platform/desktop/DbusMenu.h"

#include "platform/desktop/BusText.h"

#include <algorithm>
#include <string_view>

namespace quelvo::desktop {

namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
// With this many AboutToShow calls held, the next one is answered "no update" at once.
constexpr std::size_t kMostPendingOpenings = 8;

// An empty list of names asks for all properties.
bool Wanted(const std::vector<std::string>& names, std::string_view name)
{
    return names.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

int ReadStrings(sd_bus_message* m, std::vector<std::string>& out)
{
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "s");
    if (r < 0)
        return r;
    const char* s = nullptr;
    // The read returns 0 at the end of the array and a negative value on failure, which is why r
    // is checked again after the loop. Each string is copied, since s points into the message.
    while ((r = sd_bus_message_read(m, "s", &s)) > 0)
        out.emplace_back(s);
    if (r < 0)
        return r;
    return sd_bus_message_exit_container(m);
}

int ReadInts(sd_bus_message* m, std::vector<int>& out)
{
    const void* data = nullptr;
    size_t size = 0;
    const int r = sd_bus_message_read_array(m, 'i', &data, &size);
    if (r < 0)
        return r;
    const auto* values = static_cast<const std::int32_t*>(data);
    // size counts bytes, not elements: 12 bytes are three ids. The data belongs to the message, so
    // it is copied out.
    out.assign(values, values + size / sizeof(std::int32_t));
    return 0;
}

int AppendValue(sd_bus_message* m, const MenuProperty& property)
{
    if (const auto* text = std::get_if<std::string>(&property.value))
        return sd_bus_message_append(m, "v", "s", text->c_str());
    // sd-bus takes a "b" argument as an int, hence the cast.
    if (const auto* flag = std::get_if<bool>(&property.value))
        return sd_bus_message_append(m, "v", "b", static_cast<int>(*flag));
    return sd_bus_message_append(m, "v", "i", std::get<std::int32_t>(property.value));
}

// Sends one array of ids, or two when second is given. An empty second still has to be passed
// where the signature is "aiai"; null would leave the reply one array short.
int ReplyInts(sd_bus_message* call, const std::vector<int>& first, const std::vector<int>* second)
{
    return ReplyWith(call, [&](sd_bus_message* reply) {
        int r = sd_bus_message_append_array(reply, 'i', first.data(), first.size() * sizeof(int));
        if (r >= 0 && second != nullptr)
            r = sd_bus_message_append_array(reply, 'i', second->data(), second->size() * sizeof(int));
        return r;
    });
}

int UnknownItem(sd_bus_error* error, int id)
{
    // sd_bus_error_setf returns a negative errno, so handlers can return this result directly and
    // sd-bus sends the error to the caller.
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "No menu item %d", id);
}

} // namespace

std::unique_ptr<DbusMenuExporter> DbusMenuExporter::Create(BusConnection& connection, std::string path)
{
    std::unique_ptr<DbusMenuExporter> menu(new DbusMenuExporter(connection, std::move(path)));
    if (!menu->Export())
        return nullptr;
    return menu;
}

bool DbusMenuExporter::Export()
{
    // The root entry exists before the object is registered, so id 0 can be answered even if the
    // panel asks before the first SetMenu.
    entries_.assign(1, Entry{});
    if (!connection_.IsOpen())
        return false;
    sd_bus_slot* slot = nullptr;
    // this becomes the userdata of every handler, so the exporter must stay at its address while
    // the slot lives. Releasing slot_ unregisters the object.
    if (sd_bus_add_object_vtable(connection_.Bus(), &slot, path_.c_str(), kInterface, Vtable(), this) < 0)
        return false;
    slot_.reset(slot);
    return true;
}

// Numbers the items depth first, parent before children: for A, B with child C, and D, the ids are
// 1, 2, 3 and 4, and the root's children are 1, 2 and 4. The entries keep pointers into items, so
// it must be the exporter's own items_ and not the caller's vector, and items_ must not change
// without a new Flatten.
void DbusMenuExporter::Flatten(const std::vector<MenuItem>& items, int parent)
{
    for (const MenuItem& item : items) {
        const int id = static_cast<int>(entries_.size());
        entries_.push_back(Entry{&item, {}});
        // The parent is looked up by index after the push, because push_back may move the entries
        // and would leave a held reference dangling.
        entries_[parent].children.push_back(id);
        if (!item.separator)
            Flatten(item.children, id);
    }
}

DbusMenuExporter::~DbusMenuExporter()
{
    // Without this a panel would wait for its own timeout. It uses connection_, so the connection
    // must outlive the exporter.
    AnswerOpenings(false);
}

void DbusMenuExporter::AnswerOpenings()
{
    AnswerOpenings(false);
}

void DbusMenuExporter::AnswerOpenings(bool needUpdate)
{
    if (pendingOpenings_.empty())
        return;
    // The list is taken over and emptied first, so each call is answered once and OpeningPending()
    // is already false while the replies go out. On a broken connection the calls are simply
    // released.
    const std::vector<MessagePtr> pending = std::move(pendingOpenings_);
    pendingOpenings_.clear();
    if (!connection_.IsOpen())
        return;
    for (const MessagePtr& call : pending)
        sd_bus_reply_method_return(call.get(), "b", static_cast<int>(needUpdate));
    connection_.Flush();
}

void DbusMenuExporter::SetMenu(const std::vector<MenuItem>& items)
{
    // The same menu again (the owner rebuilds it at every opening) is no
    // change: a panel told otherwise rebuilds the menu under the pointer
    // while it opens, and a click meant for it lands on the new one.
    if (revision_ > 1 && items == items_) {
        AnswerOpenings(false);
        return;
    }
    // From here until Flatten has run, the old entries_ may point at destroyed items, so nothing
    // may look up an id in between. The revision check above lets the first menu through even if
    // it is empty and so equal to the initial items_.
    items_ = items;
    entries_.assign(1, Entry{});
    Flatten(items_, 0);
    ++revision_;
    if (connection_.IsOpen()) {
        // Parent 0 says that the layout below the root, and so the whole menu, has changed. The
        // signal goes out before the held openings are answered, so the panel has the new revision
        // when it learns that it needs an update.
        sd_bus_emit_signal(connection_.Bus(), path_.c_str(), kInterface, "LayoutUpdated", "ui", revision_, 0);
        connection_.Flush();
    }
    AnswerOpenings(true);
}

// Ids come from the panel and may belong to an earlier, longer menu. Properties and AppendLayout
// index entries_ unchecked, so every id from a request has to pass here first.
const DbusMenuExporter::Entry* DbusMenuExporter::Find(int id) const
{
    if (id < 0 || static_cast<std::size_t>(id) >= entries_.size())
        return nullptr;
    return &entries_[id];
}

std::vector<MenuProperty> DbusMenuExporter::Properties(int id) const
{
    const Entry& entry = entries_[id];
    const MenuItem* item = entry.item;
    if (item == nullptr)
        return {{"children-display", std::string("submenu")}};
    if (item->separator)
        return {{"type", std::string("separator")}};
    // A separator has already returned, so only real items get a label. The label is converted to
    // the bus's access-key form first and then made valid UTF-8.
    std::vector<MenuProperty> properties{
        {"label", ToBusText(MenuLabelToBus(item->label))},
        {"enabled", item->enabled},
    };
    // An unchecked item carries no toggle properties at all, so GetProperty reports them as
    // missing rather than as 0.
    if (item->checked) {
        properties.push_back({"toggle-type", std::string("checkmark")});
        properties.push_back({"toggle-state", std::int32_t{1}});
    }
    if (item->IsSubmenu())
        properties.push_back({"children-display", std::string("submenu")});
    return properties;
}

int DbusMenuExporter::AppendProperties(sd_bus_message* m, int id, const std::vector<std::string>& names) const
{
    int r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    for (const MenuProperty& property : Properties(id)) {
        // Catches a failure to open the array as well as one from the previous entry; r carries
        // the first error through to the return below.
        if (r < 0)
            break;
        if (!Wanted(names, property.name))
            continue;
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv");
        if (r >= 0)
            r = sd_bus_message_append(m, "s", property.name);
        if (r >= 0)
            r = AppendValue(m, property);
        if (r >= 0)
            r = sd_bus_message_close_container(m);
    }
    if (r < 0)
        return r;
    return sd_bus_message_close_container(m);
}

// Writes the item and, recursively, its children. depth counts the levels still to be written: 0
// stops at this item, and a negative value is passed on unchanged and so never stops. With depth 1
// at the root, the root lists its children and each child has an empty child array.
int DbusMenuExporter::AppendLayout(sd_bus_message* m, int id, int depth, const std::vector<std::string>& names) const
{
    int r = sd_bus_message_open_container(m, SD_BUS_TYPE_STRUCT, "ia{sv}av");
    if (r >= 0)
        r = sd_bus_message_append(m, "i", id);
    if (r >= 0)
        r = AppendProperties(m, id, names);
    if (r >= 0)
        r = sd_bus_message_open_container(m, SD_BUS_TYPE_ARRAY, "v");
    // Only the contents depend on depth. The child array itself is always opened and closed,
    // because the struct's signature requires it.
    if (r >= 0 && depth != 0) {
        for (const int child : entries_[id].children) {
            // D-Bus signatures cannot be recursive, so each child struct travels inside a variant.
            r = sd_bus_message_open_container(m, SD_BUS_TYPE_VARIANT, "(ia{sv}av)");
            if (r >= 0)
                r = AppendLayout(m, child, depth > 0 ? depth - 1 : depth, names);
            if (r >= 0)
                r = sd_bus_message_close_container(m);
            if (r < 0)
                break;
        }
    }
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    if (r >= 0)
        r = sd_bus_message_close_container(m);
    return r;
}

// Returns false only for an unknown id. Other events, and clicks on the root, separators, submenus
// or disabled items, count as handled but run no command.
bool DbusMenuExporter::Click(int id, const std::string& event)
{
    const Entry* entry = Find(id);
    if (entry == nullptr)
        return false;
    // The enabled state is checked here again, since a click may arrive after the item was
    // disabled. OnCommand may call SetMenu, which replaces entries_, so entry must not be used
    // after the call.
    if (event == "clicked" && entry->item != nullptr && !entry->item->separator && entry->item->enabled &&
        !entry->item->IsSubmenu() && OnCommand)
        OnCommand(entry->item->command);
    return true;
}

int DbusMenuExporter::GetLayout(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    const auto* self = static_cast<DbusMenuExporter*>(userdata);
    std::int32_t parent = 0;
    std::int32_t depth = -1;
    std::vector<std::string> names;
    int r = sd_bus_message_read(m, "ii", &parent, &depth);
    if (r >= 0)
        r = ReadStrings(m, names);
    if (r < 0)
        return r;
    // Checked before the reply is begun, because AppendLayout indexes entries_ with this id
    // directly.
    if (self->Find(parent) == nullptr)
        return UnknownItem(error, parent);
    return ReplyWith(m, [&](sd_bus_message* reply) {
        int status = sd_bus_message_append(reply, "u", self->revision_);
        if (status >= 0)
            status = self->AppendLayout(reply, parent, depth, names);
        return status;
    });
}

int DbusMenuExporter::GetGroupProperties(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const auto* self = static_cast<DbusMenuExporter*>(userdata);
    std::vector<int> ids;
    std::vector<std::string> names;
    int r = ReadInts(m, ids);
    if (r >= 0)
        r = ReadStrings(m, names);
    if (r < 0)
        return r;
    // No ids means all items, the root included.
    if (ids.empty()) {
        for (std::size_t id = 0; id < self->entries_.size(); ++id)
            ids.push_back(static_cast<int>(id));
    }
    return ReplyWith(m, [&](sd_bus_message* reply) {
        int status = sd_bus_message_open_container(reply, SD_BUS_TYPE_ARRAY, "(ia{sv})");
        for (const int id : ids) {
            if (status < 0)
                break;
            // An unknown id is left out, so one stale id does not cost the panel the answer for
            // the others.
            if (self->Find(id) == nullptr)
                continue;
            status = sd_bus_message_open_container(reply, SD_BUS_TYPE_STRUCT, "ia{sv}");
            if (status >= 0)
                status = sd_bus_message_append(reply, "i", id);
            if (status >= 0)
                status = self->AppendProperties(reply, id, names);
            if (status >= 0)
                status = sd_bus_message_close_container(reply);
        }
        if (status >= 0)
            status = sd_bus_message_close_container(reply);
        return status;
    });
}

int DbusMenuExporter::GetProperty(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    const auto* self = static_cast<DbusMenuExporter*>(userdata);
    std::int32_t id = 0;
    const char* name = nullptr;
    int r = sd_bus_message_read(m, "is", &id, &name);
    if (r < 0)
        return r;
    if (self->Find(id) == nullptr)
        return UnknownItem(error, id);
    for (const MenuProperty& property : self->Properties(id)) {
        // The string_view makes this compare text; two const char pointers would compare
        // addresses.
        if (std::string_view(property.name) != name)
            continue;
        return ReplyWith(m, [&](sd_bus_message* reply) { return AppendValue(reply, property); });
    }
    return sd_bus_error_setf(error, SD_BUS_ERROR_INVALID_ARGS, "Menu item %d has no property %s", id, name);
}

int DbusMenuExporter::Event(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    auto* self = static_cast<DbusMenuExporter*>(userdata);
    std::int32_t id = 0;
    const char* event = nullptr;
    std::uint32_t timestamp = 0;
    int r = sd_bus_message_read(m, "is", &id, &event);
    // The event's data and timestamp are not used, but have to be read past in the order of the
    // signature "isvu".
    if (r >= 0)
        r = sd_bus_message_skip(m, "v");
    if (r >= 0)
        r = sd_bus_message_read(m, "u", &timestamp);
    if (r < 0)
        return r;
    // OnCommand runs inside this call, so the panel gets its reply only after the command's
    // handler has returned.
    if (!self->Click(id, event))
        return UnknownItem(error, id);
    return sd_bus_reply_method_return(m, "");
}

int DbusMenuExporter::EventGroup(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    auto* self = static_cast<DbusMenuExporter*>(userdata);
    struct Pending {
        int id;
        std::string event;
    };
    std::vector<Pending> events;
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "(isvu)");
    if (r < 0)
        return r;
    // Returns 0 once the array has no more structs, which ends the loop without an error.
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_STRUCT, "isvu")) > 0) {
        std::int32_t id = 0;
        const char* event = nullptr;
        std::uint32_t timestamp = 0;
        r = sd_bus_message_read(m, "is", &id, &event);
        if (r >= 0)
            r = sd_bus_message_skip(m, "v");
        if (r >= 0)
            r = sd_bus_message_read(m, "u", &timestamp);
        if (r >= 0)
            r = sd_bus_message_exit_container(m);
        if (r < 0)
            return r;
        // Copies the event name, which otherwise points into the message.
        events.push_back({id, event});
    }
    if (r < 0 || (r = sd_bus_message_exit_container(m)) < 0)
        return r;
    // Read everything first: a handler must not see a half-parsed request.
    std::vector<int> errors;
    for (const Pending& pending : events) {
        // Unknown ids are collected for the reply while the remaining events still run.
        if (!self->Click(pending.id, pending.event))
            errors.push_back(pending.id);
    }
    return ReplyInts(m, errors, nullptr);
}

int DbusMenuExporter::AboutToShow(sd_bus_message* m, void* userdata, sd_bus_error* error)
{
    auto* self = static_cast<DbusMenuExporter*>(userdata);
    std::int32_t id = 0;
    const int r = sd_bus_message_read(m, "i", &id);
    if (r < 0)
        return r;
    if (self->Find(id) == nullptr)
        return UnknownItem(error, id);
    // A panel repeating the request while its first waits needs no second
    // menu; a bound keeps a flood of requests from piling up.
    if (id != 0 || !self->OnOpening || self->pendingOpenings_.size() >= kMostPendingOpenings)
        return sd_bus_reply_method_return(m, "b", 0);
    // The owner builds its menu from its message loop; the answer waits
    // for it (SetMenu) so that the panel shows the new menu at once.
    self->pendingOpenings_.emplace_back(sd_bus_message_ref(m));
    // The call is stored before this runs, so an owner that calls SetMenu or AnswerOpenings
    // directly from the handler answers it too.
    self->OnOpening();
    // A positive result tells sd-bus that the call is handled, although its reply is still to
    // come.
    return 1;
}

int DbusMenuExporter::AboutToShowGroup(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    auto* self = static_cast<DbusMenuExporter*>(userdata);
    std::vector<int> ids;
    const int r = ReadInts(m, ids);
    if (r < 0)
        return r;
    std::vector<int> errors;
    bool opening = false;
    // Only notes that the root is among the ids. OnOpening runs once, after the loop, so a SetMenu
    // inside it cannot change which ids count as known halfway through.
    for (const int id : ids) {
        if (self->Find(id) == nullptr)
            errors.push_back(id);
        else if (id == 0)
            opening = true;
    }
    if (opening && self->OnOpening)
        self->OnOpening();
    // Group requests are not held back: the list of updates is empty, and a menu set later reaches
    // the panel through LayoutUpdated.
    const std::vector<int> updates;
    return ReplyInts(m, updates, &errors);
}

int DbusMenuExporter::GetVersion(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                 sd_bus_error*)
{
    return sd_bus_message_append(reply, "u", 3u);
}

int DbusMenuExporter::GetTextDirection(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                       sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", "ltr");
}

int DbusMenuExporter::GetStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                sd_bus_error*)
{
    return sd_bus_message_append(reply, "s", "normal");
}

int DbusMenuExporter::GetIconThemePath(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                                       sd_bus_error*)
{
    // The 0 is the number of strings that follow, so this is an empty array.
    return sd_bus_message_append(reply, "as", 0);
}

const sd_bus_vtable* DbusMenuExporter::Vtable()
{
    using M = DbusMenuExporter;
    constexpr auto flags = SD_BUS_VTABLE_UNPRIVILEGED;
    // Static because sd-bus keeps using the table while the object is registered. Each signature
    // must match what its handler reads and writes.
    static const sd_bus_vtable table[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetLayout", "iias", "u(ia{sv}av)", &M::GetLayout, flags),
        SD_BUS_METHOD("GetGroupProperties", "aias", "a(ia{sv})", &M::GetGroupProperties, flags),
        SD_BUS_METHOD("GetProperty", "is", "v", &M::GetProperty, flags),
        SD_BUS_METHOD("Event", "isvu", "", &M::Event, flags),
        SD_BUS_METHOD("EventGroup", "a(isvu)", "ai", &M::EventGroup, flags),
        SD_BUS_METHOD("AboutToShow", "i", "b", &M::AboutToShow, flags),
        SD_BUS_METHOD("AboutToShowGroup", "ai", "aiai", &M::AboutToShowGroup, flags),
        SD_BUS_PROPERTY("Version", "u", &M::GetVersion, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("TextDirection", "s", &M::GetTextDirection, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("Status", "s", &M::GetStatus, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_PROPERTY("IconThemePath", "as", &M::GetIconThemePath, 0, SD_BUS_VTABLE_PROPERTY_CONST),
        SD_BUS_SIGNAL("ItemsPropertiesUpdated", "a(ia{sv})a(ias)", 0),
        SD_BUS_SIGNAL("LayoutUpdated", "ui", 0),
        SD_BUS_SIGNAL("ItemActivationRequested", "iu", 0),
        SD_BUS_VTABLE_END,
    };
    return table;
}

} // namespace quelvo::desktop
