#include "components/data/record_sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>

RecordSortKeys::Span RecordSortKeys::SpanOf(Level& level, std::string_view key)
{
    unsigned char head[kHeadBytes] = {};
    std::memcpy(head, key.data(), std::min<std::size_t>(key.size(), kHeadBytes));
    Span span{BigEndian(head), BigEndian(head + 8), 0, static_cast<std::uint32_t>(key.size())};
    if (key.size() > kHeadBytes) {
        span.Begin = static_cast<std::uint32_t>(level.Bytes.size());
        level.Bytes.append(key.substr(kHeadBytes));
    }
    return span;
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
    std::string key;
    for (const int record : records) {
        if (record < 0 || record >= recordCount) {
            complete = false;
            continue;
        }
        key.clear();
        if (!keyOf(record, key)) return giveUp();
        // Offsets and lengths are 32 bits wide; a larger level compares per
        // comparison.
        if (key.size() >= kMissing || level.Bytes.size() + key.size() >= kMissing) return giveUp();
        level.Spans[static_cast<std::size_t>(record)] = SpanOf(level, key);
    }
    level.Complete = complete;
}
