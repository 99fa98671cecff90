#include "components/data/record_sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <numeric>
#include <utility>

namespace {

// Calls take(record, key) with the key of each record in range; false as
// soon as a key cannot be had or take refuses one. complete tells whether
// every record was in range.
template <class Take>
bool ForEachKey(const std::vector<int>& records, int recordCount, const RecordSortKeys::KeyOf& keyOf, bool& complete,
                Take&& take)
{
    complete = true;
    std::string key;
    for (const int record : records) {
        if (record < 0 || record >= recordCount) {
            complete = false;
            continue;
        }
        key.clear();
        if (!keyOf(record, key) || !take(record, key)) return false;
    }
    return true;
}

}  // namespace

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
    const bool read = ForEachKey(records, recordCount, keyOf, complete, [&level](int record, const std::string& key) {
        // Offsets and lengths are 32 bits wide; a larger level compares per
        // comparison.
        if (key.size() >= kMissing || level.Bytes.size() + key.size() >= kMissing) return false;
        level.Spans[static_cast<std::size_t>(record)] = SpanOf(level, key);
        return true;
    });
    if (!read) return giveUp();
    level.Complete = complete;
}

std::vector<int> RecordSortKeys::FirstSeenKeys(const std::vector<int>& records, int recordCount, const KeyOf& keyOf,
                                               std::size_t maxDistinct, std::vector<std::string>& distinct, bool& complete)
{
    // Open addressing, at most half full: each slot holds a distinct key's
    // number plus one.
    std::vector<int> slots(std::bit_ceil(std::max<std::size_t>(2 * std::min(maxDistinct, records.size()) + 2, 16)), 0);
    const std::size_t mask = slots.size() - 1;
    std::vector<int> ids(static_cast<std::size_t>(std::max(recordCount, 0)), -1);
    const bool read = ForEachKey(records, recordCount, keyOf, complete, [&](int record, const std::string& key) {
        std::size_t slot = std::hash<std::string_view>{}(key) & mask;
        while (slots[slot] != 0 && distinct[static_cast<std::size_t>(slots[slot] - 1)] != key) slot = (slot + 1) & mask;
        if (slots[slot] == 0) {
            if (distinct.size() >= maxDistinct) return false;
            distinct.push_back(key);
            slots[slot] = static_cast<int>(distinct.size());
        }
        ids[static_cast<std::size_t>(record)] = slots[slot] - 1;
        return true;
    });
    if (!read) return {};
    return ids;
}

RecordSortKeys::TextRanker::TextRanker(std::size_t maxDistinct)
    : slots_(std::bit_ceil(std::max<std::size_t>(2 * maxDistinct + 2, 16))), maxDistinct_(maxDistinct)
{
}

// Word at a time; the mixing at the end spreads every byte into the low
// bits the slots are chosen by.
std::uint64_t RecordSortKeys::TextRanker::Hash(int tier, std::string_view text)
{
    constexpr std::uint64_t k = 0x9E3779B97F4A7C15u;
    std::uint64_t h = (static_cast<std::uint64_t>(text.size()) << 8 | static_cast<std::uint8_t>(tier)) * k;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        h = std::rotl((h ^ word) * k, 29);
    }
    std::uint64_t tail = 0;
    if (at < text.size()) std::memcpy(&tail, text.data() + at, text.size() - at);
    h = (h ^ tail) * k;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93u;
    return h ^ (h >> 29);
}

int RecordSortKeys::TextRanker::IdOf(int tier, std::string_view text)
{
    const std::uint64_t hash = Hash(tier, text);
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Slot& s = slots_[slot];
        if (s.Id == 0) {
            if (pairs_.size() >= maxDistinct_) return -1;
            pairs_.push_back({tier, text});
            s = {static_cast<std::uint32_t>(pairs_.size()), check};
            return static_cast<int>(pairs_.size()) - 1;
        }
        const Pair& p = pairs_[s.Id - 1];
        if (s.Check == check && p.Tier == tier && p.Text == text) return static_cast<int>(s.Id) - 1;
    }
}

std::vector<int> RecordSortKeys::TextRanker::Ranks() const
{
    std::vector<int> order(pairs_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        const Pair& x = pairs_[static_cast<std::size_t>(a)];
        const Pair& y = pairs_[static_cast<std::size_t>(b)];
        return x.Tier != y.Tier ? x.Tier < y.Tier : x.Text < y.Text;
    });
    std::vector<int> rankOf(pairs_.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) rankOf[static_cast<std::size_t>(order[rank])] = static_cast<int>(rank);
    return rankOf;
}

void RecordSortKeys::AddRanks(std::vector<int> ids, const std::vector<int>& rankOf, bool complete)
{
    for (int& id : ids)
        if (id >= 0) id = rankOf[static_cast<std::size_t>(id)];
    Level& level = levels_.emplace_back();
    level.Ranks = std::move(ids);
    level.RankCount = rankOf.size();
    level.Complete = complete;
}

void RecordSortKeys::AddRankedLevel(const std::vector<int>& records, int recordCount, const KeyOf& keyOf,
                                    std::size_t maxDistinct)
{
    std::vector<std::string> distinct;
    bool complete = true;
    std::vector<int> ranks = FirstSeenKeys(records, recordCount, keyOf, maxDistinct, distinct, complete);
    if (ranks.empty() || distinct.empty()) return AddLevel(records, recordCount, keyOf);
    // Keys order as their bytes do, as the spans compare them.
    std::vector<int> order(distinct.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return distinct[static_cast<std::size_t>(a)] < distinct[static_cast<std::size_t>(b)]; });
    std::vector<int> rankOf(distinct.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        rankOf[static_cast<std::size_t>(order[rank])] = static_cast<int>(rank);
    AddRanks(std::move(ranks), rankOf, complete);
}
