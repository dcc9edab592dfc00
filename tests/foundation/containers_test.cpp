// The item list of a document search, the integer list and the receive ring buffer.
#include "foundation/Exceptions.h"
#include "foundation/FIFOBuffer.h"
#include "foundation/IntList.h"
#include "foundation/ItemsList.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <vector>

namespace {

// Byte i is (start + i) * 7 + 3, cut to 8 bits, so start 0 gives 3, 10, 17, … and start 11 gives
// 80, 87, …; sequences with different starts differ at the same index, so a byte left over from an
// earlier batch shows up in a comparison.
std::vector<unsigned char> sequence(int n, int start = 0)
{
    std::vector<unsigned char> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        v[std::size_t(i)] = static_cast<unsigned char>((start + i) * 7 + 3);
    return v;
}

// Returns the message of the ERangeError that Get throws, or "<no error>" if Get returns normally,
// so a missing throw fails as a plain string mismatch.
QString rangeError(const TIntList &l, int index)
{
    try {
        l.Get(index);
    } catch (const ERangeError &e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(IntList, GrowsKeepsOrderAndGuardsIndex)
{
    TIntList l;
    EXPECT_EQ(l.Count(), 0);
    // Capacity starts at 100 and is expected at 300 after 250 adds, which pins the growth steps;
    // Clear keeps that capacity but empties the list, so index 0 is out of range again.
    EXPECT_EQ(l.Capacity(), 100);
    for (int i = 0; i < 250; ++i)
        l.Add(i * 3 - 100);
    ASSERT_EQ(l.Count(), 250);
    EXPECT_EQ(l.Capacity(), 300);
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(l.Items(i), i * 3 - 100) << i;
    const QString msg = QStringLiteral("TIntList: Index out of range");
    // One past the end (250) and a negative index give the same message.
    EXPECT_EQ(rangeError(l, 250), msg);
    EXPECT_EQ(rangeError(l, -1), msg);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.Capacity(), 300);
    EXPECT_EQ(rangeError(l, 0), msg);
    l.Add(5);
    EXPECT_EQ(l.Get(0), 5);
}

TEST(ItemsList, OwnsItemsAndGivesNoneOutOfRange)
{
    TItemsList l;
    // Unlike TIntList::Get, GetItem answers nullptr for an empty list, for index Count() and for
    // -1, and does not throw.
    EXPECT_EQ(l.GetItem(0), nullptr);
    l.AddItem(QStringLiteral("MLEKO"), QStringLiteral("A"));
    l.AddItem(QStringLiteral("CHLEB"), QStringLiteral("C"));
    ASSERT_EQ(l.Count(), 2);
    ASSERT_NE(l.GetItem(1), nullptr);
    EXPECT_EQ(l.GetItem(1)->Name, QStringLiteral("CHLEB"));
    EXPECT_EQ(l.GetItem(1)->PTU, QStringLiteral("C"));
    EXPECT_EQ(l.GetItem(l.Count()), nullptr);
    EXPECT_EQ(l.GetItem(-1), nullptr);
    l.Delete(0);
    // Deleting index 7 with one item left is ignored: the count stays 1.
    l.Delete(7);
    ASSERT_EQ(l.Count(), 1);
    EXPECT_EQ(l.GetItem(0)->Name, QStringLiteral("CHLEB"));
}

TEST(FIFOBuffer, FillsWrapsAndRefusesOverflow)
{
    TFIFOBuffer b;
    const auto big = sequence(4097);
    // 4097 is one byte more than the storage holds, so the whole block is refused and nothing is
    // stored.
    EXPECT_FALSE(b.Add(big.data(), 4097));
    EXPECT_EQ(b.GetCount(), 0);

    // 3000 in and out, then a full buffer that wraps past the end of the storage.
    const auto first = sequence(3000);
    ASSERT_TRUE(b.Add(first.data(), 3000));
    std::vector<unsigned char> out(4096);
    EXPECT_EQ(b.Get(out.data(), 3000), 0);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), out.begin()));
    const auto full = sequence(4096, 11);
    ASSERT_TRUE(b.Add(full.data(), 4096));
    EXPECT_EQ(b.GetCount(), 4096);
    const unsigned char one = 1;
    // A full buffer refuses even one more byte.
    EXPECT_FALSE(b.Add(&one, 1));
    b.Get(out.data(), 4096);
    EXPECT_EQ(out, full);
    EXPECT_EQ(b.GetCount(), 0);
}

TEST(FIFOBuffer, NeverHandsOutMoreThanHeld)
{
    TFIFOBuffer b;
    const auto data = sequence(10);
    ASSERT_TRUE(b.Add(data.data(), 10));
    // Filled with 0xEE so that any byte written past the 10 held would show.
    std::vector<unsigned char> out(20, 0xEE);
    EXPECT_EQ(b.Get(out.data(), 20), 0);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + 10, out.end(), [](unsigned char c) { return c == 0xEE; }));
    EXPECT_EQ(b.GetCount(), 0);
    // The room is exactly the storage again: not more, not less.
    const auto full = sequence(4096);
    EXPECT_TRUE(b.Add(full.data(), 4096));
    const unsigned char one = 1;
    EXPECT_FALSE(b.Add(&one, 1));
    // A negative count is refused by Add, and Get with -5 takes nothing, so all 4096 bytes stay
    // held.
    EXPECT_FALSE(b.Add(&one, -1));
    EXPECT_EQ(b.Get(out.data(), -5), 0);
    EXPECT_EQ(b.GetCount(), 4096);
    b.Clear();
    EXPECT_EQ(b.GetCount(), 0);
}

TEST(FIFOBuffer, MatchesAQueueOverManyWraps)
{
    TFIFOBuffer b;
    std::deque<unsigned char> model;
    // The fixed seed makes the rounds repeatable, so a failing round number can be replayed.
    std::mt19937 rng(7);
    unsigned char next = 0;
    for (int round = 0; round < 2000; ++round) {
        // Chunks of 0 to 1499 bytes against 4096 of storage let a few adds fit before one is
        // refused, and reads keep the start moving so the data wraps many times.
        const int n = int(rng() % 1500);
        if (rng() % 2) {
            std::vector<unsigned char> chunk(static_cast<std::size_t>(n));
            // next wraps from 255 to 0; bytes are numbered in order, so a lost, repeated or
            // reordered byte breaks the comparison.
            for (auto &c : chunk)
                c = next++;
            // Add must accept only a chunk that fits whole; a refused chunk must leave the model
            // unchanged.
            const bool fits = int(model.size()) + n <= TFIFOBuffer::Size;
            ASSERT_EQ(b.Add(chunk.data(), n), fits);
            if (fits)
                model.insert(model.end(), chunk.begin(), chunk.end());
        } else {
            // The amount taken is clamped to what the model holds, so Get is never asked for more
            // than is in the buffer.
            const int take = std::min<int>(n, int(model.size()));
            std::vector<unsigned char> got(static_cast<std::size_t>(take));
            b.Get(got.data(), take);
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin())) << "round " << round;
            model.erase(model.begin(), model.begin() + take);
        }
        ASSERT_EQ(b.GetCount(), int(model.size()));
    }
}
