// The list of a device folder's owed reports as a person may leave it after
// editing it by hand, and the count of the ticks' stops that passes a report
// over at the third stop in a row.
#include "app/OwedReports.h"

#include <gtest/gtest.h>

TEST(OwedReports, AFileEditedByHandGivesTheDailyReportsItNamesAndNothingElse)
{
    const struct
    {
        const char *text;
        QList<int> owed;
        int stoppedAt, stops;
    } cases[] = {
        {"", {}, 0, 0},
        {"zalegle: 12 3 3 7\n", {3, 7, 12}, 0, 0},
        // Numbers that are no daily report's, words, a line of another kind.
        {"zalegle: 0 -4 2144 x9 99999999999 2143\n# zalegle: 5\nzalegle 6\n", {2143}, 0, 0},
        {"zalegle:\r\nzatrzymanie: 40 2\r\n", {}, 40, 2},
        // A count at the limit or past it: the next stop passes the report over.
        {"zatrzymanie: 40 9\n", {}, 40, 2},
        {"zatrzymanie: 40\nzatrzymanie: 41 0\n", {}, 0, 0},
        // A stop at a report already owed counts for nothing.
        {"zalegle: 40\nzatrzymanie: 40 1\n", {40}, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TOwedReports r = TOwedReports::parse(c.text);
        EXPECT_EQ(r.owed(), c.owed);
        EXPECT_EQ(r.stoppedAt(), c.stoppedAt);
        EXPECT_EQ(r.stops(), c.stops);
        EXPECT_TRUE(TOwedReports::parse(r.text()) == r);
    }
}

TEST(OwedReports, TheThirdStopInARowAtOneReportPassesItOver)
{
    TOwedReports r;
    EXPECT_FALSE(r.stopAt(5));
    EXPECT_FALSE(r.stopAt(6)); // another report: counted from one again
    EXPECT_FALSE(r.stopAt(6));
    EXPECT_TRUE(r.stopAt(6));
    EXPECT_EQ(r.owed(), QList<int>{6});
    EXPECT_EQ(r.stoppedAt(), 0);
    EXPECT_FALSE(r.stopAt(6)); // owed: asked for by its own number, not counted
    EXPECT_EQ(r.stops(), 0);
    EXPECT_EQ(TOwedReports::numbersText({3}), QStringLiteral("nr 3"));
    EXPECT_EQ(TOwedReports::numbersText({3, 7, 12}), QStringLiteral("nr 3, 7 i 12"));
    EXPECT_EQ(TOwedReports::numbersText({1, 2, 3, 4}, 2), QStringLiteral("nr 1, 2 i 2 dalszych"));
}
