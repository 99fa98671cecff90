/*
 * Builds the levels a record sort compares, storing keys as integers where it can so that a
 * comparison can end early. AddLevel cuts each key into a Span of two numbers, with the rest kept
 * in the level's shared Bytes. AddRankedLevel has a Ranker number the distinct keys as first seen,
 * and AddRanks turns those numbers into sorted ranks; with too many distinct keys it falls back to
 * AddLevel. Levels are appended, so the order of the calls gives the level numbers the readers
 * use.
 */
#include "components/data/record_sort_keys.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

// The head is padded with zeros, so "ab" and "ab" plus a zero byte give equal numbers and Length
// has to tell them apart. A 20-byte key puts 16 bytes in the head and appends 4 to Bytes, with
// Begin as the offset where they start.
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
    // A failed level is emptied but stays in levels_, so the levels added after it keep their
    // numbers; its empty Spans make Has answer false.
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

template <class Key>
RecordSortKeys::Ranker<Key>::Ranker(std::size_t maxDistinct)
    : slots_(std::bit_ceil(std::max<std::size_t>(2 * maxDistinct + 2, 16))), maxDistinct_(maxDistinct)
{
}

namespace {

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15u;

// Spreads every bit into the low ones the slots are chosen by.
std::uint64_t Finish(std::uint64_t h)
{
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93u;
    return h ^ (h >> 29);
}

}  // namespace

std::uint64_t RecordSortKeys::HashOf(const Number& number)
{
    return Finish(std::rotl(number.High * kMix, 29) ^ number.Low * kMix);
}

// Word at a time.
std::uint64_t RecordSortKeys::HashOf(const TieredText& key)
{
    const std::string_view text = key.Text;
    // The size goes into the seed because the tail below is padded with zeros: "a" and "a" plus a
    // zero byte would otherwise give the same word.
    std::uint64_t h = (static_cast<std::uint64_t>(text.size()) << 8 | static_cast<std::uint8_t>(key.Tier)) * kMix;
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + at, 8);
        h = std::rotl((h ^ word) * kMix, 29);
    }
    std::uint64_t tail = 0;
    if (at < text.size()) std::memcpy(&tail, text.data() + at, text.size() - at);
    return Finish((h ^ tail) * kMix);
}

template <class Key>
int RecordSortKeys::Ranker<Key>::IdOf(const Key& key)
{
    const std::uint64_t hash = HashOf(key);
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    const std::size_t mask = slots_.size() - 1;
    // Linear probing ends because the table has more than twice as many slots as keys allowed: a
    // maxDistinct of 10 gives bit_ceil(22), 32 slots. The mask works as a modulo since the size is
    // a power of two.
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        Slot& s = slots_[slot];
        if (s.Id == 0) {
            if (keys_.size() >= maxDistinct_) return -1;
            keys_.push_back(key);
            s = {static_cast<std::uint32_t>(keys_.size()), check};
            return static_cast<int>(keys_.size()) - 1;
        }
        if (s.Check == check && keys_[s.Id - 1] == key) return static_cast<int>(s.Id) - 1;
    }
}

// Sorts the first-seen numbers by key, then inverts that order. Keys c, a, b have numbers 0, 1, 2;
// order becomes 1, 2, 0 and rankOf 2, 0, 1.
template <class Key>
std::vector<int> RecordSortKeys::Ranker<Key>::Ranks() const
{
    std::vector<int> order(keys_.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return keys_[static_cast<std::size_t>(a)] < keys_[static_cast<std::size_t>(b)]; });
    std::vector<int> rankOf(keys_.size());
    for (std::size_t rank = 0; rank < order.size(); ++rank) rankOf[static_cast<std::size_t>(order[rank])] = static_cast<int>(rank);
    return rankOf;
}

// AddRankedKeys in the header uses Ranker members defined here, so another key type needs its own
// instantiation and a HashOf.
template class RecordSortKeys::Ranker<RecordSortKeys::Number>;
template class RecordSortKeys::Ranker<RecordSortKeys::TieredText>;
template class RecordSortKeys::Ranker<std::string>;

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
    Ranker<std::string> ranker(std::min(maxDistinct, records.size()));
    std::vector<int> ids(static_cast<std::size_t>(std::max(recordCount, 0)), -1);
    bool complete = true;
    const bool read = ForEachKey(records, recordCount, keyOf, complete, [&](int record, const std::string& key) {
        const int id = ranker.IdOf(key);
        ids[static_cast<std::size_t>(record)] = id;
        return id >= 0;
    });
    // With no record in range RankCount would be 0, which does not mark a level as ranked. The
    // fallback asks keyOf for the keys again from the first record, so keyOf must be repeatable.
    if (!read || ranker.Empty()) return AddLevel(records, recordCount, keyOf);
    AddRanks(std::move(ids), ranker.Ranks(), complete);
}
