#pragma once
// The description of a stored fiscal-memory folder, kept in its "device.xml":
// whether the device was fiscalised or closed, its tax payer number, its line
// width and the report variants it uses. The printouts window writes it after
// a read-out and copies it into the report generator when it reopens the
// folder, so the stored read-out is rebuilt as it was printed.

#include <QByteArray>
#include <QString>

class TDeviceInfo
{
public:
    TDeviceInfo() = default;

    // Writes all eleven values as attributes of a "Data" element, creating
    // missing folders. Raises EFileError naming the file when it cannot be saved.
    void SaveToFile(const QString &aFileName) const;
    // False when the file is missing or unreadable (the fields keep their
    // values); otherwise every field is read by its key, a missing key giving
    // its default (LineLen 44, everything else false, empty or 0). A line
    // width outside 1..1000 or a report version outside 0..1000 raises
    // EWrongFileFormat naming the file and the field.
    bool LoadFromFile(const QString &aFileName);

    bool IsFiscal = false;
    bool IsClosed = false;
    QByteArray NIP; // code page 1250
    bool HasInvoices = false;
    bool HasTotals = false;
    qint32 LineLen = 0;
    bool TaxiVersion = false;
    bool PharmacyVersion = false;
    bool TicketVersion = false;
    bool NewCalcTax = false;
    qint32 DailyReportVersion = 0;
};
