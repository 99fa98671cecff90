// The tree list's data stream: a block of version and block length, the
// data controller's record stream and the nodes in pre-order; saving and
// loading it through streams, files, the form's Data property and the copy
// of another tree list's nodes.

#include <cerrno>
#include <cstring>
#include <limits>

#include "components/data/cxVariants.h"
#include "components/treelist/cxTL.h"
#include "platform/hostlib/core/format.h"
#include "platform/system/file_replace.h"

using namespace hostlib;

namespace {

// Version and block length, four bytes each. The length counts these eight bytes too, so 100 bytes
// of records and nodes are stored with a length of 108.
constexpr std::int64_t kHeaderSize = 8;
// What a node takes at least: its record index and state.
constexpr std::int64_t kMinNodeSize = 8;
// Deeper trees are refused: deleting and walking nodes recurses by level.
constexpr std::size_t kMaxReadLevel = 1024;
// The state bits a stream may carry; the others are the list's own.
constexpr std::uint32_t kStreamedStateBits = TcxTreeListNode::nsHasChildren | TcxTreeListNode::nsCollapsed;

// Does not return, so the checks below can go on without an else branch. This relies on
// cxTreeListError throwing.
[[noreturn]] void InvalidStream() { cxTreeListError(scxStr(scxInvalidStreamFormat)); }

std::int64_t Remaining(TStream& stream) { return stream.Size() - stream.Position(); }

// A count of entries of at least kMinNodeSize bytes that the rest of the stream can hold.
void CheckCount(std::int32_t count, TStream& stream)
{
    // With 80 bytes left at most 10 entries are allowed, and 11 is refused before anything is
    // built for it. Dividing the rest, rather than multiplying the count, rules out overflow.
    if (count < 0 || count > Remaining(stream) / kMinNodeSize) InvalidStream();
}

}  // namespace

// ---- nodes ---------------------------------------------------------------------------------

void TcxTreeListNode::ReadData(TStream& stream, int& childCount)
{
    TcxReader reader(stream);
    recordIndex_ = reader.ReadInteger();
    // Bits outside the mask are dropped, so a stream cannot set the states that the list manages
    // for itself.
    state_ = static_cast<std::uint32_t>(reader.ReadInteger()) & kStreamedStateBits;
    // The count is in the stream just when the flag is set. WriteData keeps the same rule; if the
    // two differed, each later value would be read from the wrong place.
    childCount = (state_ & nsHasChildren) ? reader.ReadInteger() : 0;
}

void TcxTreeListNode::WriteData(TStream& stream)
{
    // The flag is brought in line with the real children first, because the reader looks at the
    // flag alone to decide whether a count follows.
    if (childCount_ > 0) state_ |= nsHasChildren;
    TcxWriter writer(stream);
    writer.WriteInteger(recordIndex_);
    writer.WriteInteger(static_cast<std::int32_t>(state_ & kStreamedStateBits));
    // A node can carry the flag without having children yet. A count of 0 is written for it then,
    // since the reader expects a number after the flag.
    if (childCount_ > 0 || (state_ & nsHasChildren)) writer.WriteInteger(childCount_);
}

void TcxUnboundTreeListNode::ReadData(TStream& stream, int& childCount)
{
    TcxTreeListNode::ReadData(stream, childCount);
    TcxReader reader(stream);
    // The order of the three types is part of the stream layout and must stay the same as in
    // WriteData.
    for (TcxTreeListImageIndexType type : {tlitImageIndex, tlitSelectedIndex, tlitStateIndex})
        SetStoredImageIndex(type, reader.ReadInteger());
}

void TcxUnboundTreeListNode::WriteData(TStream& stream)
{
    TcxTreeListNode::WriteData(stream);
    TcxWriter writer(stream);
    for (TcxTreeListImageIndexType type : {tlitImageIndex, tlitSelectedIndex, tlitStateIndex})
        writer.WriteInteger(StoredImageIndex(type));
}

void TcxTreeListNodes::Assign(TPersistent* source)
{
    auto* other = As<TcxTreeListNodes>(source);
    if (!other) return TPersistent::Assign(source);
    // Assigning the nodes to themselves would throw them all away and build them again from a
    // copy, so it is left out.
    if (other != this) owner_->DoAssignNodes(other->TreeList());
}

// ---- the control: reading and writing the nodes ----------------------------------------------

std::int64_t TcxCustomTreeListControl::CheckStreamHeader(TStream& stream)
{
    // Returns the absolute position where the block ends and leaves the stream just behind the
    // header. On failure the stream goes back to where it was.
    const std::int64_t start = stream.Position();
    TcxReader reader(stream);
    std::int32_t version = 0;
    std::int32_t size = 0;
    // A rest shorter than the header leaves size at 0, which the check below refuses.
    if (Remaining(stream) >= kHeaderSize) {
        version = reader.ReadInteger();
        size = reader.ReadInteger();
    }
    // The version is not checked: every version so far has this layout.
    static_cast<void>(version);
    // A block at 100 with size 50 ends at 150, and the stream must reach that far. The sum is
    // taken in 64 bits, so a size near the 32-bit limit does not wrap.
    if (size < kHeaderSize || start + size > stream.Size()) {
        stream.SetPosition(start);
        InvalidStream();
    }
    return start + size;
}

void TcxCustomTreeListControl::WriteData(TStream& stream)
{
    // The number of top nodes comes first, then each node ahead of its children. A tree of A with
    // children B and C, followed by D, gives 2, A, B, C, D. The walk uses links instead of
    // recursion, so depth costs no stack.
    TcxWriter(stream).WriteInteger(Count());
    TcxTreeListNode* node = TopNode();
    while (node) {
        node->WriteData(stream);
        if (node->getFirstChild()) {
            node = node->getFirstChild();
            continue;
        }
        // Climbs until an ancestor has a next sibling. Top nodes have the hidden root as parent;
        // reaching it means the whole tree is written.
        while (node && !node->getNextSibling()) {
            node = node->Parent();
            if (node == nodes_->Root()) node = nullptr;
        }
        if (node) node = node->getNextSibling();
    }
}

void TcxCustomTreeListControl::ReadData(TStream& stream)
{
    // Checked before Clear, so a bad header leaves the nodes already in the list untouched.
    const std::int64_t end = CheckStreamHeader(stream);
    // The block alone is read, so that no count can reach beyond it.
    TMemoryStream block;
    if (end > stream.Position()) block.CopyFrom(stream, end - stream.Position());
    block.SetPosition(0);
    BeginUpdate();
    // Runs on every way out. The reading state ends before EndUpdate, so the update that follows
    // sees a list in its normal state.
    quelvo::sys::ScopeGuard close([this] {
        nodes_->SetStateBits(TcxTreeListNodes::nssReading, false);
        EndUpdate();
    });
    Clear();
    nodes_->SetStateBits(TcxTreeListNodes::nssReading | TcxTreeListNodes::nssDirty, true);
    try {
        ReadRecordsAndTree(block);
    } catch (...) {
        // Neither nodes nor records of a half-read stream stay.
        Clear();
        // The map holds plain pointers to the nodes just cleared, so it has to be emptied with
        // them.
        recordMap_.clear();
        DataController()->SetRecordCount(0);
        throw;
    }
    stream.SetPosition(end);
}

void TcxCustomTreeListControl::ReadRecordsAndTree(TStream& stream)
{
    // Records come before nodes, as their count sizes the map that ReadNodes fills. Each slot
    // starts null and takes the one node that names that record.
    DataController()->LoadFromStream(stream);
    recordMap_.assign(static_cast<std::size_t>(DataController()->GetRecordCount()), nullptr);
    ReadNodes(stream);
    // Every record has its node, and the block holds nothing else.
    for (TcxTreeListNode* node : recordMap_)
        if (!node) InvalidStream();
    if (Remaining(stream) != 0) InvalidStream();
}

void TcxCustomTreeListControl::ReadNodes(TStream& stream)
{
    struct Level {
        TcxTreeListNode* parent;
        int remaining;
    };
    const std::int32_t rootCount = TcxReader(stream).ReadInteger();
    CheckCount(rootCount, stream);
    // Each entry is a parent and the number of its children still to read. The stack replaces
    // recursion, and its size equals the level of the node being read, with top nodes at level 1.
    std::vector<Level> levels{{nodes_->Root(), rootCount}};
    while (!levels.empty()) {
        if (levels.back().remaining == 0) {
            levels.pop_back();
            continue;
        }
        // Counted before the node is read, because push_back below makes back() another level.
        --levels.back().remaining;
        std::exception_ptr error;
        TcxTreeListNode* node = DoCreateNode(error);
        // Linked at once, so that a failure frees it with the rest.
        nodes_->LinkReadNode(node, levels.back().parent);
        if (error) std::rethrow_exception(error);
        int childCount = 0;
        node->ReadData(stream, childCount);
        const int record = node->RecordIndex();
        // The index must lie in the map and its slot must be free, so two nodes cannot share a
        // record. With the null check in ReadRecordsAndTree, nodes and records match one to one.
        if (record < 0 || record >= RecordMapCount() || recordMap_[static_cast<std::size_t>(record)]) InvalidStream();
        recordMap_[static_cast<std::size_t>(record)] = node;
        CheckCount(childCount, stream);
        if (childCount == 0) continue;
        // A node at level 1024 may be read but may not have children of its own.
        if (levels.size() >= kMaxReadLevel) InvalidStream();
        levels.push_back({node, childCount});
    }
}

// ---- the unbound tree list -------------------------------------------------------------------

void TcxTreeList::SaveToStream(TStream& stream)
{
    const std::int64_t start = stream.Position();
    // The length is known only at the end, so zeros hold the header's place until then. The stream
    // must therefore allow seeking back.
    const std::int32_t placeholder[2] = {0, 0};
    stream.WriteBuffer(placeholder, sizeof placeholder);
    DataController()->SaveToStream(stream);
    WriteData(stream);
    const std::int64_t end = stream.Position();
    // The length field is a signed 32-bit number. When this throws, the header still holds zeros,
    // and CheckStreamHeader refuses such a block.
    if (end - start > std::numeric_limits<std::int32_t>::max())
        throw ERangeError("The tree list's data stream is larger than 2 GiB");
    stream.SetPosition(start);
    TcxWriter writer(stream);
    writer.WriteInteger(GetVersion());
    writer.WriteInteger(static_cast<std::int32_t>(end - start));
    stream.SetPosition(end);
}

void TcxTreeList::LoadFromStream(TStream& stream)
{
    SetGlassCursor();
    quelvo::sys::ScopeGuard restore([this] { RestoreCursor(); });
    ReadData(stream);
}

void TcxTreeList::SaveToFile(const std::string& fileName)
{
    // The whole content is built in memory first, so an error while saving leaves the file on disk
    // as it was.
    TMemoryStream stream;
    SaveToStream(stream);
    const auto& bytes = stream.Bytes();
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!quelvo::sys::ReplaceFileContents(fileName, content))
        throw EFCreateError(Format(messages::SFCreateError, fileName, std::string(std::strerror(errno))));
}

void TcxTreeList::LoadFromFile(const std::string& fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    LoadFromStream(stream);
}

void TcxTreeList::DoAssignNodes(TcxCustomTreeListControl* source)
{
    auto* other = As<TcxTreeList>(source);
    if (!other) return;
    TMemoryStream stream;
    other->SaveToStream(stream);
    // Writing left the position at the end, and loading starts from the current position.
    stream.SetPosition(0);
    LoadFromStream(stream);
}

void TcxTreeList::DefineProperties(TFiler& filer)
{
    TcxCustomTreeListControl::DefineProperties(filer);
    // Without top nodes the property is not written. Reading just keeps the block; Loaded turns it
    // into nodes later.
    filer.DefineBinaryProperty(
        "Data", [this](TStream& stream) { ReadBinaryData(stream); },
        [this](TStream& stream) { SaveToStream(stream); }, Count() > 0);
}

void TcxTreeList::ReadBinaryData(TStream& stream)
{
    const std::int64_t start = stream.Position();
    const std::int64_t end = CheckStreamHeader(stream);
    // Goes back so that the copy includes the header, which LoadFromStream will read again.
    stream.SetPosition(start);
    auto data = MakeObject<TMemoryStream>();
    data->CopyFrom(stream, end - start);
    data->SetPosition(0);
    formData_ = std::move(data);
}

void TcxTreeList::Loaded()
{
    // Moved out of the member first, so the data is used once and freed here even when loading
    // fails.
    ObjectPtr<TMemoryStream> data = std::move(formData_);
    if (data) {
        try {
            LoadFromStream(*data);
        } catch (...) {
            // The inherited Loaded runs on failure too, so the control finishes its own loading
            // before the error goes on.
            TcxCustomTreeListControl::Loaded();
            throw;
        }
    }
    TcxCustomTreeListControl::Loaded();
}
