// The cash register's packets read from text files (TRuvikDevice::LoadPackets
// with file names: one packet a line, as a register's packets were saved),
// over arbitrary bytes, and the items and online-sales fields read out of
// them. Every byte of the file is a byte of a packet or a line end, in its
// order; two files give the packets of both, the first file's first; the
// items of a packet are no longer than it, and an item or packet that is not
// there raises the program's own exception, as a number that is none raises
// its conversion error. Nothing else may escape, nothing may read outside the
// packets.
//
// Input: one byte that says where the input splits into two files (its
// value times the input's length, over 256), then the bytes of the files.
#include "cashregister/RuvikDevice.h"
#include "foundation/Exceptions.h"
#include "fuzz/QuietUi.h"
#include "foundation/UiServices.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The packets a file holds, read here apart from the driver: its lines, CR LF
// taken as a line end, and no packet after the last line end.
QList<QByteArray> linesOf(QByteArray bytes)
{
    bytes.replace("\r\n", "\n");
    QList<QByteArray> lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    check(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    return path;
}

// Every item of every packet, and the online-sales fields, as a caller reads them.
void readItems(const TRuvikDevice &d)
{
    for (int p = 0; p < d.GetPacketsCount(); ++p) {
        const QByteArray &packet = d.Packets().at(p);
        for (int item = 0;; ++item) {
            try {
                check(d.GetResultPacketField(p, item).size() <= packet.size());
            } catch (const Exception &) {
                break; // past the last item
            }
            check(item <= packet.size());
        }
        for (int field = 0; field <= 84; ++field) {
            try {
                d.GetResultFTPPacketField(kptSOnlineSales, p, field, 0);
            } catch (const EConvertError &) {
            } catch (const Exception &) {
                // an item the packet does not have
            }
        }
    }
    // Packets that are not there.
    for (const int p : {-1, d.GetPacketsCount()}) {
        bool raised = false;
        try {
            d.GetResultPacketField(p, 0);
        } catch (const Exception &) {
            raised = true;
        }
        check(raised);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray all(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype split = qsizetype(data[0]) * all.size() / 256;
    const QByteArray first = all.left(split), second = all.mid(split);

    QuietUi ui;
    UiServices *before = setUiServices(&ui);
    {
        QTemporaryDir dir;
        check(dir.isValid());
        const QString one = writeFile(dir, QStringLiteral("one.txt"), first);
        const QString two = writeFile(dir, QStringLiteral("two.txt"), second);
        TRuvikDevice d;

        const int n = d.LoadPackets(one);
        check(n == d.GetPacketsCount());
        check(d.Packets() == linesOf(first));
        readItems(d);

        // Two files: the first file's packets, then the second's; the packets
        // of an earlier load are gone.
        const int both = d.LoadPackets(QStringList{one, two});
        check(d.Packets() == linesOf(first) + linesOf(second));
        check(both == d.GetPacketsCount());
        qsizetype bytes = 0;
        for (const QByteArray &p : d.Packets()) {
            check(!p.contains('\n'));
            bytes += p.size();
        }
        check(bytes <= all.size());
        readItems(d);

        // A file that is not there raises the program's file error, and leaves no packets behind.
        bool raised = false;
        try {
            d.LoadPackets(dir.filePath(QStringLiteral("none.txt")));
        } catch (const EFileError &) {
            raised = true;
        }
        check(raised && d.GetPacketsCount() == 0);
    }
    setUiServices(before);
    return 0;
}
