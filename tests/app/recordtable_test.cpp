// The printouts window's file list: rows appended in a read-out's burst are
// in the table at once, while the views hear of them (and the current row
// follows them) at a bounded rate and at the end of the burst.
#include "app/RecordTable.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TPrintoutRow row(int n)
{
    TPrintoutRow r;
    r.PrintoutNo = n;
    r.File = QStringLiteral("/dane/%1.txt").arg(n, 4, 10, QLatin1Char('0'));
    return r;
}

} // namespace

TEST(RecordTable, ABurstTellsTheViewsAtABoundedRateAndAllAtItsEnd)
{
    TRecordTable t({{QStringLiteral("Nr"), TRecordField::PrintoutNo}, {QStringLiteral("Plik"), TRecordField::File}});
    QSignalSpy inserted(&t, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&t, &TRecordTable::currentChanged);
    {
        AppendBurst burst(&t);
        for (int n = 1; n <= 1000; ++n)
            t.append(row(n));
        // Every row is in the table; the views heard of the first one only.
        EXPECT_EQ(t.count(), 1000);
        EXPECT_EQ(t.row(999).PrintoutNo, 1000);
        EXPECT_EQ(t.rowCount(), 1);
        EXPECT_EQ(inserted.count(), 1);
        EXPECT_EQ(t.current(), 0);
        QTest::qSleep(TRecordTable::FollowIntervalMs + 20);
        t.append(row(1001));
        EXPECT_EQ(t.rowCount(), 1001);
        EXPECT_EQ(t.current(), 1000);
        for (int n = 1002; n <= 1010; ++n)
            t.append(row(n));
        EXPECT_EQ(t.rowCount(), 1001);
    }
    EXPECT_EQ(t.rowCount(), 1010);
    EXPECT_EQ(t.current(), 1009);
    EXPECT_EQ(t.data(t.index(1009, 1)).toString(), QStringLiteral("/dane/1010.txt"));
    EXPECT_EQ(inserted.count(), 3);
    EXPECT_EQ(moved.count(), 3);

    // Any other change first shows the views every row.
    {
        AppendBurst burst(&t);
        for (int n = 1011; n <= 1020; ++n)
            t.append(row(n));
        ASSERT_LT(t.rowCount(), 1020);
        t.setCurrent(1015);
        EXPECT_EQ(t.rowCount(), 1020);
        t.append(row(1021));
        t.truncate(1018);
        EXPECT_EQ(t.count(), 1018);
        EXPECT_EQ(t.rowCount(), 1018);
        t.append(row(1019));
        t.removeAt(0);
        EXPECT_EQ(t.count(), 1018);
        EXPECT_EQ(t.rowCount(), 1018);
        t.append(row(1020));
        t.clear();
        EXPECT_EQ(t.rowCount(), 0);
        EXPECT_EQ(t.current(), -1);
    }
    EXPECT_EQ(t.rowCount(), 0);

    // Outside a burst every row is shown and followed at once.
    t.append(row(1));
    t.append(row(2));
    EXPECT_EQ(t.rowCount(), 2);
    EXPECT_EQ(t.current(), 1);
}
