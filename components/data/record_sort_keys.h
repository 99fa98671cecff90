#pragma once
// Sort keys of records, built once per sort: for each level of a sorting
// list, one key per record whose byte order is the order in which the
// controller compares the records' values of that level. A sort then costs
// byte comparisons instead of a field comparison per comparison.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class RecordSortKeys {
public:
    // Appends a record's key; false when the level has no exact key.
    using KeyOf = std::function<bool(int recordIndex, std::string& key)>;

    // Adds the next level with the keys of the given records (indexes in
    // 0..recordCount - 1); a level where keyOf answers false is left
    // without keys.
    void AddLevel(const std::vector<int>& records, int recordCount, const KeyOf& keyOf);
    void Clear() { levels_.clear(); }

    // Whether both records have keys at level.
    bool Has(int level, int recordIndex1, int recordIndex2) const
    {
        if (level < 0 || static_cast<std::size_t>(level) >= levels_.size()) return false;
        const Level& l = levels_[static_cast<std::size_t>(level)];
        return Present(l, recordIndex1) && Present(l, recordIndex2);
    }
    // Whether every record given to AddLevel has a key at level.
    bool Complete(int level) const
    {
        return level >= 0 && static_cast<std::size_t>(level) < levels_.size() && levels_[static_cast<std::size_t>(level)].Complete;
    }
    // <0, 0 or >0 as the two records' keys at level order; both must exist.
    int Compare(int level, int recordIndex1, int recordIndex2) const
    {
        return CompareIn(levels_[static_cast<std::size_t>(level)], recordIndex1, recordIndex2);
    }
    // The first level where the keys differ decides, its order reversed
    // where descending says so; 0 when they agree at every level. Every
    // level must be complete and descending hold one entry per level.
    // From firstLevel on; the levels before it are taken as equal.
    int CompareLevels(int recordIndex1, int recordIndex2, const std::vector<bool>& descending,
                      std::size_t firstLevel = 0) const
    {
        for (std::size_t level = firstLevel; level < levels_.size(); ++level)
            if (const int result = CompareIn(levels_[level], recordIndex1, recordIndex2); result != 0)
                return descending[level] ? -result : result;
        return 0;
    }

    // As AddLevel, but where the records hold at most maxDistinct distinct
    // keys, the level keeps only each record's rank among them (0 for the
    // least): each key is hashed once and only the distinct ones are
    // ordered, and far less memory is filled than for the keys themselves.
    void AddRankedLevel(const std::vector<int>& records, int recordCount, const KeyOf& keyOf, std::size_t maxDistinct);
    // As AddLevel where every key is 16 bytes, given as the two numbers
    // its bytes read as big-endian (High below UINT64_MAX): no bytes are
    // written or read back, and each record takes 16 bytes.
    struct Number {
        std::uint64_t High = 0;
        std::uint64_t Low = 0;
        friend auto operator<=>(const Number&, const Number&) = default;
    };
    template <class NumberOf>
    void AddNumberLevel(const std::vector<int>& records, int recordCount, NumberOf&& numberOf)
    {
        Level& level = levels_.emplace_back();
        level.Numbers.assign(static_cast<std::size_t>(std::max(recordCount, 0)), Number{kNoNumber, 0});
        level.Complete = true;
        for (const int record : records) {
            if (record < 0 || record >= recordCount)
                level.Complete = false;
            else
                level.Numbers[static_cast<std::size_t>(record)] = numberOf(record);
        }
    }

    // What a sort compares first at a level: two numbers that order as the
    // key (its rank, or its first 16 bytes), with the record.
    struct Lead {
        std::uint64_t First = 0;
        std::uint64_t Second = 0;
        int Record = 0;
    };
    // The record's lead at level, where it has a key.
    Lead LeadOf(int level, int recordIndex) const
    {
        const Level& l = levels_[static_cast<std::size_t>(level)];
        const auto record = static_cast<std::size_t>(recordIndex);
        if (l.RankCount > 0) return {static_cast<std::uint32_t>(l.Ranks[record]), 0, recordIndex};
        if (!l.Numbers.empty()) return {l.Numbers[record].High, l.Numbers[record].Low, recordIndex};
        return {l.Spans[record].Head, l.Spans[record].Next, recordIndex};
    }
    // Whether equal leads at level are equal keys; otherwise Compare
    // decides between them.
    bool LeadDecides(int level) const
    {
        const Level& l = levels_[static_cast<std::size_t>(level)];
        return l.RankCount > 0 || !l.Numbers.empty();
    }

    // A key made of a tier and a text, which orders by the tier, then by
    // the text's bytes.
    struct TieredText {
        int Tier = 0;
        std::string_view Text;
        friend auto operator<=>(const TieredText&, const TieredText&) = default;
    };
    // As AddRankedLevel for keys given as they are, not as bytes: keyOf
    // (record) answers a Number (ordered as its bytes) or a TieredText
    // (whose text stays valid until the level is added). Each key is hashed
    // once and only the distinct ones are ordered, without a key being
    // written per record. False, and no level added, where more than
    // maxDistinct keys are distinct or no record is in range.
    template <class KeyOfRecord>
    bool AddRankedKeys(const std::vector<int>& records, int recordCount, KeyOfRecord&& keyOf, std::size_t maxDistinct)
    {
        Ranker<decltype(keyOf(0))> ranker(std::min(maxDistinct, records.size()));
        std::vector<int> ids(static_cast<std::size_t>(std::max(recordCount, 0)), -1);
        bool complete = true;
        for (const int record : records) {
            if (record < 0 || record >= recordCount) {
                complete = false;
                continue;
            }
            const int id = ranker.IdOf(keyOf(record));
            if (id < 0) return false;
            ids[static_cast<std::size_t>(record)] = id;
        }
        if (ranker.Empty()) return false;
        AddRanks(std::move(ids), ranker.Ranks(), complete);
        return true;
    }

    // Whether level holds ranks, and how many distinct ones.
    bool Ranked(int level) const { return RankCount(level) > 0; }
    std::size_t RankCount(int level) const
    {
        return level >= 0 && static_cast<std::size_t>(level) < levels_.size() ? levels_[static_cast<std::size_t>(level)].RankCount : 0;
    }
    // The record's rank at a ranked level, where it has a key.
    int Rank(int level, int recordIndex) const
    {
        return levels_[static_cast<std::size_t>(level)].Ranks[static_cast<std::size_t>(recordIndex)];
    }

private:
    struct Level;
    static int CompareIn(const Level& l, int recordIndex1, int recordIndex2)
    {
        if (l.RankCount > 0)
            return Three(static_cast<std::uint32_t>(l.Ranks[static_cast<std::size_t>(recordIndex1)]),
                         static_cast<std::uint32_t>(l.Ranks[static_cast<std::size_t>(recordIndex2)]));
        if (!l.Numbers.empty()) {
            const Number& a = l.Numbers[static_cast<std::size_t>(recordIndex1)];
            const Number& b = l.Numbers[static_cast<std::size_t>(recordIndex2)];
            if (a.High != b.High) return a.High < b.High ? -1 : 1;
            return a.Low == b.Low ? 0 : (a.Low < b.Low ? -1 : 1);
        }
        const Span& a = l.Spans[static_cast<std::size_t>(recordIndex1)];
        const Span& b = l.Spans[static_cast<std::size_t>(recordIndex2)];
        // Most pairs differ within the first bytes: one integer comparison.
        if (a.Head != b.Head) return a.Head < b.Head ? -1 : 1;
        if (a.Next != b.Next) return a.Next < b.Next ? -1 : 1;
        if (a.Length <= kHeadBytes && b.Length <= kHeadBytes) return Three(a.Length, b.Length);
        if (const int rest = Rest(l, a).compare(Rest(l, b)); rest != 0) return rest;
        return Three(a.Length, b.Length);
    }

    static constexpr std::uint32_t kHeadBytes = 16;
    // Head and Next: the key's first 16 bytes as two big-endian numbers,
    // zeros past its end, so they order as those bytes do and equal ones
    // leave the rest (and the lengths) to decide; a number's whole key
    // and short texts' fit.
    struct Span {
        std::uint64_t Head = 0;
        std::uint64_t Next = 0;
        std::uint32_t Begin = 0;
        std::uint32_t Length = kMissing;
    };
    static constexpr std::uint32_t kMissing = UINT32_MAX;
    static constexpr std::uint64_t kNoNumber = UINT64_MAX;
    // What keys of a level go past their first 16 bytes, back to back, and
    // each record's head and place among them: most keys (numbers, short
    // texts) need no bytes of their own.
    // A ranked level has ranks instead: -1 where a record has no key; a
    // number level its numbers: High kNoNumber where a record has none.
    struct Level {
        std::string Bytes;
        std::vector<Span> Spans;
        std::vector<Number> Numbers;
        std::vector<int> Ranks;
        std::size_t RankCount = 0;
        bool Complete = false;
    };

    static int Three(std::uint32_t x, std::uint32_t y) { return x < y ? -1 : (y < x ? 1 : 0); }
    static bool Present(const Level& level, int recordIndex)
    {
        if (level.RankCount > 0)
            return recordIndex >= 0 && static_cast<std::size_t>(recordIndex) < level.Ranks.size() &&
                   level.Ranks[static_cast<std::size_t>(recordIndex)] >= 0;
        if (!level.Numbers.empty())
            return recordIndex >= 0 && static_cast<std::size_t>(recordIndex) < level.Numbers.size() &&
                   level.Numbers[static_cast<std::size_t>(recordIndex)].High != kNoNumber;
        return recordIndex >= 0 && static_cast<std::size_t>(recordIndex) < level.Spans.size() &&
               level.Spans[static_cast<std::size_t>(recordIndex)].Length != kMissing;
    }
    static std::string_view Rest(const Level& level, const Span& span)
    {
        if (span.Length <= kHeadBytes) return {};
        return std::string_view(level.Bytes).substr(span.Begin, span.Length - kHeadBytes);
    }
    static std::uint64_t BigEndian(const unsigned char* bytes);
    // Numbers keys as first seen; then ranks them.
    template <class Key>
    class Ranker {
    public:
        explicit Ranker(std::size_t maxDistinct);
        // The key's number; -1 where it would be past maxDistinct.
        int IdOf(const Key& key);
        bool Empty() const { return keys_.empty(); }
        // Each number's rank among the distinct keys.
        std::vector<int> Ranks() const;

    private:
        // Open addressing, at most half full: a key's number plus one, and
        // its hash's high half, which settles most probes without the key.
        struct Slot {
            std::uint32_t Id = 0;
            std::uint32_t Check = 0;
        };
        std::vector<Slot> slots_;
        std::vector<Key> keys_;
        std::size_t maxDistinct_ = 0;
    };
    static std::uint64_t HashOf(const Number& number);
    static std::uint64_t HashOf(const TieredText& text);
    static std::uint64_t HashOf(const std::string& key) { return HashOf(TieredText{0, key}); }
    // Adds a ranked level from each record's first-seen number (-1 where
    // none) and each number's rank.
    void AddRanks(std::vector<int> ids, const std::vector<int>& rankOf, bool complete);
    // The span of a key, its bytes past the head appended to level's.
    static Span SpanOf(Level& level, std::string_view key);

    std::vector<Level> levels_;
};
