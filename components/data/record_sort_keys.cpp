#include "components/data/record_sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>

void RecordSortKeys::SetHeads(Level& level)
{
    const std::string_view bytes(level.Bytes);
    for (Span& span : level.Spans) {
        if (span.Length == kMissing) continue;
        unsigned char head[kHeadBytes] = {};
        std::memcpy(head, bytes.data() + span.Begin, std::min(span.Length, kHeadBytes));
        span.Head = BigEndian(head);
        span.Next = BigEndian(head + 8);
    }
}

std::uint64_t RecordSortKeys::BigEndian(const unsigned char* bytes)
{
    std::uint64_t number = 0;
    std::memcpy(&number, bytes, sizeof number);
    return std::endian::native == std::endian::big ? number : __builtin_bswap64(number);
}

void RecordSortKeys::AddLevel(const std::vector<int>& records, int recordCount, const KeyOf& keyOf)
{
    Level& level = levels_.emplace_back();
    const auto giveUp = [&level] { level = Level{}; };
    level.Spans.resize(static_cast<std::size_t>(std::max(recordCount, 0)));
    bool complete = true;
    for (const int record : records) {
        if (record < 0 || record >= recordCount) {
            complete = false;
            continue;
        }
        const std::size_t begin = level.Bytes.size();
        if (!keyOf(record, level.Bytes)) return giveUp();
        const std::size_t length = level.Bytes.size() - begin;
        // Offsets are 32 bits wide; a larger level compares per comparison.
        if (level.Bytes.size() >= kMissing) return giveUp();
        level.Spans[static_cast<std::size_t>(record)] = {0, 0, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(length)};
    }
    level.Complete = complete;
    SetHeads(level);
}
