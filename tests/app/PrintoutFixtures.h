#pragma once
// Printouts as the printouts window hands them to printing: a receipt from
// the electronic copy with the shop's logo above it (a picture block), read
// back as printed lines with their marker characters, and a stand-in
// printable window that gives fixed lines and a title.

#include "app/PrintableWindow.h"
#include "emulators/ECopyBuilder.h"
#include "foundation/Currency.h"
#include "records/DailyReportExtractor.h"

#include <QStringList>

#include <cstdlib>
#include <QTemporaryDir>
#include <QWidget>

// A logo of `rows` rows, `digits` hexadecimal digits (4 dots each) across: a
// frame two dots wide with a diagonal three dots wide, so a misplaced dot shows.
inline QStringList logoRows(int digits, int rows)
{
    QStringList out;
    const int dots = digits * 4;
    for (int y = 0; y < rows; ++y) {
        QByteArray bits(dots, '0');
        for (int x = 0; x < dots; ++x)
            if (y < 2 || y >= rows - 2 || x < 2 || x >= dots - 2 || std::abs(x - y * dots / rows) <= 1)
                bits[x] = '1';
        QString row;
        for (int x = 0; x < dots; x += 4)
            row += QString::number(bits.mid(x, 4).toInt(nullptr, 2), 16).toUpper();
        out << row;
    }
    return out;
}

// The printed lines of a receipt preceded by a logo of the given size.
inline QList<QByteArray> receiptWithLogo(int digits = 36, int rows = 20)
{
    using namespace ecopy;
    ECopyBuilder b{ECopyBuilder::Header{}};
    const int first = b.addPicture(logoRows(digits, rows));
    Document d;
    d.when = QDateTime(QDate(2020, 10, 27), QTime(9, 15));
    d.printoutNo = 12;
    d.docNo = 7;
    d.items = {Item{QStringLiteral("Chleb żytni"), Currency::fromInt(2), Currency::fromRaw(35000), 'C'},
               Item{QStringLiteral("Masło"), Currency::fromInt(1), Currency::fromRaw(79900), 'A'}};
    b.addDocument(d);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("0001.txt"));
    b.save(file);
    return TDailyReportExtractor::FilterECopyFile(file, false, false).mid(first);
}

class FakePrintout : public QWidget, public PrintableWindow
{
public:
    std::optional<QList<QByteArray>> lines;
    QString title;
    int asked = 0;

    std::optional<QList<QByteArray>> GetPrintoutLines() override
    {
        ++asked;
        return lines;
    }
    QString GetReportTitle() override { return title; }
};
