// How the hub client reads the hub's answer lines, apart from any socket: a
// byte is "BYTE" with exactly two hex digits (a sign or a blank is no byte),
// a refusal is "ERR" as a word, and a link the hub names is one word of
// printable ASCII (it goes back to the hub in every request on the link).
#include "platform/HubClient.h"

#include <gtest/gtest.h>

TEST(HubAnswers, EachLineReadsAsOneAnswerOrAsGarbled)
{
    using A = HubClient::Answer;
    struct Case
    {
        QByteArray line;
        A::Kind kind;
        QByteArray text;
        char byte;
    };
    const Case cases[] = {
        {"OK", A::Ok, "", 0},
        {"OK 12", A::Ok, "12", 0},
        {"OK  7 ", A::Ok, "7", 0},
        {"OKAY", A::Garbled, "", 0},
        {"NONE", A::None, "", 0},
        {"NONE ", A::Garbled, "", 0},
        {"BYTE 1B", A::Byte, "", '\x1b'},
        {"BYTE ff", A::Byte, "", '\xff'},
        {"BYTE -1", A::Garbled, "", 0},
        {"BYTE  F", A::Garbled, "", 0},
        {"BYTE +F", A::Garbled, "", 0},
        {"BYTE 1", A::Garbled, "", 0},
        {"BYTE 1BC", A::Garbled, "", 0},
        {"ERR", A::Refused, "", 0},
        {"ERR Nieznany kana\xc5\x82 2", A::Refused, "Nieznany kana\xc5\x82 2", 0},
        {"ERRATIC", A::Garbled, "", 0},
        {"", A::Garbled, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const A a = HubClient::readAnswer(c.line);
        EXPECT_EQ(a.kind, c.kind);
        EXPECT_EQ(a.text, c.text);
        EXPECT_EQ(a.byte, c.byte);
    }
    for (const QByteArray &word : {QByteArray("1"), QByteArray("L-7_x")})
        EXPECT_TRUE(HubClient::isLinkWord(word)) << word.toStdString();
    for (const QByteArray &notWord : {QByteArray(), QByteArray("1 2"), QByteArray("a\tb"), QByteArray("a\rb"),
                                      QByteArray("\xc5\x82")})
        EXPECT_FALSE(HubClient::isLinkWord(notWord)) << notWord.toHex().toStdString();

    // Lines end at LF, one CR before it dropped; the rest waits for its LF.
    QByteArray pending("OK 1\r\nNONE\nBYTE", 15);
    QByteArray line;
    ASSERT_TRUE(HubClient::takeLine(pending, &line));
    EXPECT_EQ(line, "OK 1");
    ASSERT_TRUE(HubClient::takeLine(pending, &line));
    EXPECT_EQ(line, "NONE");
    EXPECT_FALSE(HubClient::takeLine(pending, &line));
    EXPECT_EQ(pending, "BYTE");
}
