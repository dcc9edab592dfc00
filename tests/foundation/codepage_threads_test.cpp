// Conversions to the code pages from several threads at once, at their first
// use in the process (a program of its own, so nothing converted before).
#include "foundation/CodePage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(CodePageThreads, FirstConversionsOnSeveralThreadsAgree)
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ 0123");
    const CodePage pages[] = {CodePage::Windows1250, CodePage::Cp852, CodePage::Iso88592, CodePage::Mazovia};
    std::atomic<int> ready{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            const CodePage cp = pages[i % 4];
            ++ready;
            while (ready.load() < 8)
                std::this_thread::yield();
            for (int round = 0; round < 200; ++round)
                if (fromCodePage(toCodePage(text, cp), cp) != text)
                    ++wrong;
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(toCp1250(QStringLiteral("ąż")), QByteArray("\xB9\xBF"));
}
