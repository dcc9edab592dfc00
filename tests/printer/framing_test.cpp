// Command framing byte for byte on a pseudo-terminal, the packet helpers, the
// reply reads and timed reads, status bytes, the R58 probe, block writing and
// the printer's code page.
#include "printer/PrinterProtocol.h"
#include "printer/R58Packets.h"
#include "tests/emulators/ScriptedHandler.h"
#include "tests/printer/PrinterTestSupport.h"

#include <QElapsedTimer>

using namespace PrinterProtocol;

namespace {

// A driver on a pseudo-terminal whose far end answers from a script.
struct ScriptLink
{
    explicit ScriptLink(EmulatorPeer::Transport t = EmulatorPeer::Transport::Pty) : peer(script, t)
    {
        peer.start();
        if (t == EmulatorPeer::Transport::Pty) {
            EXPECT_TRUE(printer.Open(peer.slavePath().toLocal8Bit(), false));
            printer.COMPort().SetRdTimeout(3000);
        } else {
            printer.SetIP(peer.host().toLatin1());
            printer.SetTCPPort(peer.port());
            printer.SetUseTCPConnection(true);
        }
    }
    // What the far end received, once `n` bytes have come.
    QByteArray sent(qsizetype n)
    {
        EXPECT_TRUE(peer.waitForReceived(n, 3000));
        const QByteArray r = peer.received();
        peer.clearRecords();
        return r;
    }

    ScriptedHandler script;
    EmulatorPeer peer;
    TFPrinter printer;
};

QByteArray frameOf(const QByteArray &text)
{
    return "\x1bP" + text + hexByte(frameChecksum(text)) + "\x1b\\";
}

} // namespace

TEST(Framing, WriteFramesWrapsAndChecksumsByteForByte)
{
    HeadlessUi ui;
    ScriptLink l;
    struct Case
    {
        TProtocolVersion protocol;
        TR58COM channel;
        QByteArray text;
        int mode;
        QByteArray wire;
    };
    const Case cases[] = {
        {prPOSNET, kcPC2, "#u", fsAddFrame, "\x1bP#u\x1b\\"},
        {prPOSNET, kcPC2, "#u", fsAddCRC + fsAddFrame, "\x1bP#uA9\x1b\\"},
        {prPOSNET, kcPC2, "1#e", fsAddCRC + fsAddFrame, "\x1bP1#e88\x1b\\"},
        {prPOSNET, kcPC2, "raw", 0, "raw"},
        {prVESTRAK_R58, kcPC2, "#u", fsAddFrame, "\x12\x0c\x06\x1bP#u\x1b\\"},
        {prVESTRAK_R58, kcPC, "#u", fsAddFrame, "\x12\x0b\x06\x1bP#u\x1b\\"},
        {prVESTRAK_R58, kcPC2, "AB", 0, "\x12\x0c\x02" "AB"},
        // The taximeter frame: STX CR text, XOR from 0 of STX..text, ETX; no frame checksum.
        {prVESTRAK_TAXI, kcPC2, "AB", fsAddCRC + fsAddFrame, "\x02\x0d" "AB0C\x03"},
        {prVESTRAK_TAXI, kcPC2, "AB", fsAddFrame + fsTAXIPacket, "\x02" "AB01\x03"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " mode " + std::to_string(c.mode));
        l.printer.SetProtocolVersion(c.protocol);
        l.printer.SetR58COM(c.channel);
        l.printer.Write(c.text, c.mode, false);
        EXPECT_EQ(l.sent(c.wire.size()), c.wire);
        EXPECT_EQ(l.printer.SentSequence(), c.wire);
    }
    // A framed command of 300 bytes goes out as two packets, 254 and 46 bytes.
    l.printer.SetProtocolVersion(prVESTRAK_R58);
    l.printer.SetR58COM(kcPC2);
    const QByteArray text(296, 'x');
    l.printer.Write(text, fsAddFrame, false);
    const QByteArray wire = l.sent(306);
    ASSERT_EQ(wire.size(), 306);
    EXPECT_EQ(wire.left(3), "\x12\x0c\xfe");
    EXPECT_EQ(wire.mid(257, 3), QByteArray("\x12\x0c\x2e"));
    EXPECT_EQ(UnpackR58Packets(wire, 0x0C), "\x1bP" + text + "\x1b\\");
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Framing, PacketHelpers)
{
    const QByteArray hs = TFPrinter::HSPacket("\x1bP#u\x1b\\");
    EXPECT_EQ(hs.left(26), QByteArray("\x01" "BorsalHS v.4.30   \x02\x1c" "00T\x1bP"));
    quint32 sum = 0;
    for (char c : hs.mid(1, hs.size() - 6))
        sum += quint8(c);
    EXPECT_EQ(hs.right(6), QByteArray("\x03") + QByteArray::number(sum & 0xFFFF, 16).toUpper().rightJustified(4, '0') + '\x04');
    EXPECT_EQ(TFPrinter::UnpackHSPacket(hs), "\x1bP#u\x1b\\");

    struct Crc
    {
        QByteArray packet;
        bool ok;
    };
    const Crc crcs[] = {
        {frameOf("1#X/ABC"), true},
        {"\x1bP#uA9\x1b\\", true},
        {"\x1bP#ua9\x1b\\", false}, // lower-case digits do not match
        {"\x1bPx\x1b\\", false},     // six bytes
        {"\x1bP#uA8\x1b\\", false},
    };
    for (const Crc &c : crcs)
        EXPECT_EQ(TFPrinter::CheckPacketCRC(c.packet), c.ok) << c.packet.toStdString();

    EXPECT_EQ(TFPrinter::PTUToPX280PTU("  23.00 "), "23.00");
    EXPECT_EQ(TFPrinter::StrToHex("AB\x1b"), "41421B");
}

TEST(Framing, TextsGoOutInThePrintersCodePage)
{
    HeadlessUi ui;
    TFPrinter p;
    const QByteArray lodz = "\xa3\xf3" "d\x9f"; // Łódź in Windows-1250
    struct Case
    {
        TCharacterSet set;
        QByteArray out;
    };
    const Case cases[] = {
        {csMAZOVIA, "\x9c\xa2" "d\xa6"},
        {csIBM_LATIN2, "\x9d\xa2" "d\xab"},
        {csISO_LATIN, "\xa3\xf3" "d\xbc"},
        {csWINDOWS, lodz},
    };
    for (const Case &c : cases) {
        p.SetCharacterSet(c.set);
        EXPECT_EQ(p.StrPX280(lodz), c.out) << int(c.set);
    }
}

TEST(Framing, HandMadeSequencesGetNewChecksumsInTheirCodePage)
{
    HeadlessUi ui;
    ScriptLink l;
    l.printer.SetCharacterSet(csIBM_LATIN2);
    // A Mazovia 'ł' (0x92) in a frame with a stale checksum and a CR LF.
    l.printer.WriteSequence("\x1bP1#a\x92\r\nx00\x1b\\\x1bP#uXX\x1b\\");
    const QByteArray want = frameOf("1#a\x88\rx") + frameOf("#u");
    EXPECT_EQ(l.sent(want.size()), want);
}

TEST(Framing, ReadsEndAtTheEndMarkerOrTheCount)
{
    HeadlessUi ui;
    ScriptLink l;
    // Two replies in one write: a read up to the end marker takes the first,
    // and the second waits for the next read (a late answer and the one
    // after it come so); a purge drops it.
    l.script.on("\x1bP#u\x1b\\", "junk\x1bP1#X/ABC\x1b\\\x1bP2#X/DEF\x1b\\");
    l.script.on("\x05", "hello");
    l.printer.Write("#u", fsAddFrame, false);
    QByteArray s("\\");
    l.printer.Read(s, 1024, true, false);
    EXPECT_EQ(s, "junk\x1bP1#X/ABC\x1b\\");
    s = "\\";
    l.printer.Read(s, 1024, true, false);
    EXPECT_EQ(s, "\x1bP2#X/DEF\x1b\\");
    l.printer.Write("#u", fsAddFrame, false);
    s = "\\";
    l.printer.Read(s, 1024, true, false);
    EXPECT_EQ(s, "junk\x1bP1#X/ABC\x1b\\");
    l.printer.ResetCommunication();
    s = "\\";
    EXPECT_TRUE(l.printer.ReadTimeOut(s, 1024, 300));
    EXPECT_TRUE(s.isEmpty());

    // No marker, or the marker 0x00: exactly len bytes.
    for (const QByteArray &marker : {QByteArray(), QByteArray(1, '\0')}) {
        l.printer.ResetCommunication();
        l.printer.Write("\x05", 0, false);
        QByteArray r = marker;
        l.printer.Read(r, 3, true, false);
        EXPECT_EQ(r, "hel");
    }
    // len 0 returns at once, the link untouched.
    QByteArray untouched("\\");
    l.printer.Read(untouched, 0, true, false);
    EXPECT_EQ(untouched, "\\");
    EXPECT_TRUE(ui.boxes().isEmpty());
}

// Replies written at once (a late answer and the next one) are read one by
// one on every link, in R58 packets or not: each read up to an end marker
// takes its own reply, an exact count takes what follows, and nothing is
// left for a read after them.
TEST(Framing, RepliesWrittenAtOnceAreReadOneByOne)
{
    HeadlessUi ui;
    const QByteArray first = frameOf("1#X/ABC"), second = frameOf("2#X/DEF");
    for (const auto transport : {EmulatorPeer::Transport::Pty, EmulatorPeer::Transport::Tcp}) {
        for (const bool r58 : {false, true}) {
            SCOPED_TRACE(std::string(transport == EmulatorPeer::Transport::Pty ? "pty" : "TCP") + (r58 ? " R58" : ""));
            ScriptLink l(transport);
            l.printer.SetProtocolVersion(r58 ? prVESTRAK_R58 : prPOSNET);
            const auto wire = [&](const QByteArray &b) { return r58 ? R58::wrap(b, 0x0C) : b; };
            l.script.on(wire("\x1bP#u\x1b\\"), wire(first) + wire(second) + wire("!"));
            l.printer.Write("#u", fsAddFrame, false);
            for (const QByteArray &reply : {first, second}) {
                QByteArray s("\\");
                l.printer.Read(s, 1024, true, false);
                EXPECT_EQ(s, reply);
            }
            QByteArray one;
            l.printer.Read(one, 1, true, false);
            EXPECT_EQ(one, "!");
            QByteArray none("\\");
            EXPECT_TRUE(l.printer.ReadTimeOut(none, 1024, 200));
            EXPECT_TRUE(none.isEmpty());
        }
    }
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Framing, TimedReads)
{
    HeadlessUi ui;
    ScriptLink l;
    l.printer.COMPort().SetWrTimeout(77777);
    const int rd = l.printer.COMPort().RdTimeout();

    // A marker and a silent printer: True with nothing (callers take an empty reply for none).
    QByteArray s("\\");
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(l.printer.ReadTimeOut(s, 100, 300));
    EXPECT_TRUE(s.isEmpty());
    EXPECT_LT(t.elapsed(), 2000);
    // An exact count that does not come: False, no box.
    s.clear();
    EXPECT_FALSE(l.printer.ReadTimeOut(s, 1, 300));
    EXPECT_TRUE(ui.boxes().isEmpty());
    // The time-outs and the error box come back as they were.
    EXPECT_EQ(l.printer.COMPort().RdTimeout(), rd);
    EXPECT_EQ(l.printer.COMPort().WrTimeout(), 77777);
    ASSERT_TRUE(bool(l.printer.COMPort().OnError));

    // Byte-wise up to ETX: what follows stays for the next read.
    l.script.on("go", "\x02" "A1\x03\x02" "B2\x03" "tail");
    l.printer.Write("go", 0, false);
    QByteArray f;
    EXPECT_TRUE(l.printer.ReadTimeOutEx(f, 1024, 2000, '\x03'));
    EXPECT_EQ(f, "\x02" "A1\x03");
    EXPECT_TRUE(l.printer.ReadTimeOutEx(f, 1024, 2000, '\x03'));
    EXPECT_EQ(f, "\x02" "B2\x03");
    EXPECT_FALSE(l.printer.ReadTimeOutEx(f, 1024, 300, '\x03'));
    EXPECT_EQ(f, "tail");
    // len bytes end it as well.
    l.printer.Write("go", 0, false);
    EXPECT_TRUE(l.printer.ReadTimeOutEx(f, 3, 2000, '\x04'));
    EXPECT_EQ(f, "\x02" "A1");
    l.printer.ResetCommunication();
    // Chunk-wise: ends when the end byte has come, keeping what came with it.
    l.printer.Write("go", 0, false);
    EXPECT_TRUE(l.peer.waitForReceived(2, 2000));
    QByteArray g;
    EXPECT_TRUE(l.printer.ReadTimeOutEx2(g, 1024, 2000, '\x03'));
    EXPECT_TRUE(g.startsWith("\x02" "A1\x03"));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Framing, TimedReadsOverTcpReadTheConnection)
{
    HeadlessUi ui;
    ScriptLink l(EmulatorPeer::Transport::Tcp);
    l.script.on("go", "\x02" "A1\x03\x02" "B2\x03");
    l.printer.Write("go", 0, false);
    QByteArray f;
    EXPECT_TRUE(l.printer.ReadTimeOutEx(f, 1024, 2000, '\x03'));
    EXPECT_EQ(f, "\x02" "A1\x03");
    EXPECT_TRUE(l.printer.ReadTimeOutEx2(f, 1024, 2000, '\x03'));
    EXPECT_EQ(f, "\x02" "B2\x03");
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(l.printer.ReadTimeOutEx(f, 1024, 300, '\x03'));
    EXPECT_GE(t.elapsed(), 250);
    // One answer byte, as the taximeter asks for it.
    l.script.on("one", "\x06");
    l.printer.Write("one", 0, false);
    QByteArray b;
    EXPECT_TRUE(l.printer.ReadTimeOut(b, 1, 2000));
    EXPECT_EQ(b, "\x06");
}

TEST(Framing, StatusBytes)
{
    HeadlessUi ui;
    ScriptLink l;
    l.script.on("\x05", "\x68");
    l.script.on("\x12\x0c\x01\x10", "\x12\x0c\x01\x71");
    quint8 st = 0;
    l.printer.ReadStatusByte(ENQ, st);
    EXPECT_EQ(st, 0x68);
    l.printer.SetProtocolVersion(prVESTRAK_R58);
    l.printer.ReadStatusByte(DLE, st);
    EXPECT_EQ(st, 0x71);

    // Nothing usable without an error: 0 (here: no port, after its box).
    TFPrinter none;
    ASSERT_FALSE(none.Open("BRAK", false));
    ui.expectBox(QStringLiteral("Wybierz port"));
    st = 0x55;
    none.ReadStatusByte(ENQ, st);
    EXPECT_EQ(st, 0);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
}

TEST(Framing, R58Probe)
{
    HeadlessUi ui;
    struct Case
    {
        QByteArray answer;
        bool r58;
    };
    const Case cases[] = {
        {"\x12\x0c\x01\x70", true},
        {"\x12\x0c\x01\x77", true},
        {"\x12\x0c\x01\x6f", false},
        {"\x12\x0c\x01\x78", false},
        {"\x70\x70", false}, // two bytes, not in a packet
    };
    for (const Case &c : cases) {
        ScriptLink l;
        l.script.on("\x12\x0c\x01\x10", c.answer);
        bool r58 = false;
        try {
            r58 = l.printer.IsR58();
        } catch (const EPX280CommError &) {
        }
        EXPECT_EQ(r58, c.r58) << c.answer.toHex().toStdString();
        EXPECT_EQ(l.printer.ProtocolVersion(), prPOSNET);
        l.printer.SetProtocolAuto();
        EXPECT_EQ(l.printer.ProtocolVersion(), c.r58 ? prVESTRAK_R58 : prPOSNET);
        EXPECT_EQ(l.printer.COMPort().RdTimeout(), 3000);
    }
    // A plain printer answers the DLE inside the packet with a bare byte: the
    // probe fails on its time-out without a box, and the next port error is
    // announced again.
    ScriptLink plain;
    plain.script.on("\x10", "\x70");
    EXPECT_THROW(plain.printer.IsR58(), EPX280CommError);
    plain.printer.SetProtocolAuto();
    EXPECT_EQ(plain.printer.ProtocolVersion(), prPOSNET);
    EXPECT_FALSE(plain.printer.HideNextError());
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Framing, R58PacketsOnASerialLineCarryXonAndXoffAsCountBytes)
{
    // The printer port's XON/XOFF flow control would swallow a count byte of
    // 17 or 19 (and stop our output on a 19): under R58 the line takes them as data.
    HeadlessUi ui;
    ConfigTimeoutGuard guard;
    ScriptLink l;
    ASSERT_TRUE(l.printer.COMPort().DCBFlags().contains(dcbOutX));
    l.printer.SetProtocolVersion(prVESTRAK_R58);
    l.printer.SetR58COM(kcPC2);
    for (const int n : {17, 19, 17}) {
        SCOPED_TRACE(n);
        const QByteArray frame = "\x1bP" + QByteArray(n - 4, 'A') + "\x1b\\";
        l.script.clear();
        l.script.on("\x12\x0c\x01\x05", QByteArray("\x12\x0c") + char(n) + frame);
        l.printer.Write(QByteArray(1, ENQ), 0, false);
        QByteArray s("\x1b\\");
        l.printer.Read(s, 1000, true, false);
        EXPECT_EQ(s, frame);
        EXPECT_FALSE(l.printer.COMPort().DCBFlags().contains(dcbOutX));
    }
    // Plain frames again: the port's flow control is back.
    l.printer.SetProtocolVersion(prPOSNET);
    l.script.clear();
    l.script.on("\x05", "\x60");
    quint8 st = 0;
    l.printer.ReadStatusByte(ENQ, st);
    EXPECT_EQ(st, 0x60);
    EXPECT_TRUE(l.printer.COMPort().DCBFlags().contains(dcbOutX));
    EXPECT_TRUE(l.printer.COMPort().DCBFlags().contains(dcbInX));
    EXPECT_TRUE(ui.boxes().isEmpty());
}

TEST(Framing, AnR58AnswerCutShortOnASerialLineEndsWithinTheReplyTimeOut)
{
    HeadlessUi ui;
    ConfigTimeoutGuard guard;
    ScriptLink l;
    l.printer.COMPort().SetRdTimeout(PortTimeoutMs); // the component's own, of many minutes
    Config().Timeout = 400;
    l.printer.SetProtocolVersion(prVESTRAK_R58);
    l.printer.SetR58COM(kcPC2);
    // The status byte's packet stops after its count byte.
    l.script.on("\x12\x0c\x01\x05", "\x12\x0c\x01");
    ui.expectBox(QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy. (Timeout: "));
    QElapsedTimer t;
    t.start();
    quint8 st = 0;
    EXPECT_THROW(l.printer.ReadStatusByte(ENQ, st), EPX280CommError);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_TRUE(ui.pendingExpectations().isEmpty());
    EXPECT_EQ(l.printer.COMPort().RdTimeout(), PortTimeoutMs);

    // A reply read to its end marker gives up as well.
    l.script.clear();
    l.script.on("\x12\x0c\x01\x05", "\x12\x0c\x13\x1bP1#X");
    l.printer.Write(QByteArray(1, ENQ), 0, false);
    QByteArray s("\x1b\\");
    t.restart();
    l.printer.Read(s, 1000, true, false);
    EXPECT_TRUE(s.isEmpty());
    EXPECT_LT(t.elapsed(), 5000);
}

TEST(Framing, BlockWriting)
{
    HeadlessUi ui;
    ScriptLink l;
    l.printer.EnterBlockWrite();
    l.printer.Write("#u", fsAddFrame, false);
    l.printer.Write("#v", fsAddFrame, false);
    EXPECT_FALSE(l.peer.waitForReceived(1, 100));
    l.printer.ExitBlockWrite();
    EXPECT_EQ(l.sent(12), "\x1bP#u\x1b\\\x1bP#v\x1b\\");

    // Not with R58 packets: every command goes at once.
    l.printer.SetProtocolVersion(prVESTRAK_R58);
    l.printer.EnterBlockWrite();
    l.printer.Write("#u", fsAddFrame, false);
    EXPECT_EQ(l.sent(9), "\x12\x0c\x06\x1bP#u\x1b\\");
    l.printer.ExitBlockWrite();
    EXPECT_FALSE(l.peer.waitForReceived(1, 100));
}
