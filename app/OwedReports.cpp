#include "app/OwedReports.h"

#include "app/PrinoutsForm.h"
#include "foundation/Delphi.h"
#include "foundation/WholeFile.h"

#include <QFile>

#include <algorithm>

const QString TOwedReports::FileName = QStringLiteral("raporty-zalegle.txt");

namespace {

// The file is read by people too (it lies beside the reports): plain ASCII
// words, one item a line.
const QByteArray kOwed = "zalegle:";
const QByteArray kStopped = "zatrzymanie:";

bool dailyReportNo(const QByteArray &aWord, int *aNo)
{
    return TryStrToInt(aWord, aNo) && *aNo >= 1 && *aNo <= MaxDailyReportNo;
}

} // namespace

TOwedReports TOwedReports::load(const QString &aFolder)
{
    QFile f(aFolder + FileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A few numbers: anything much longer is no file of ours.
    return parse(f.read(64 * 1024));
}

TOwedReports TOwedReports::parse(const QByteArray &aText)
{
    TOwedReports r;
    for (const QByteArray &line : aText.split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.startsWith(kOwed)) {
            for (const QByteArray &w : l.mid(kOwed.size()).simplified().split(' ')) {
                int n = 0;
                if (dailyReportNo(w, &n))
                    r.add(n);
            }
        } else if (l.startsWith(kStopped)) {
            const QList<QByteArray> w = l.mid(kStopped.size()).simplified().split(' ');
            int n = 0, k = 0;
            if (w.size() == 2 && dailyReportNo(w.at(0), &n) && TryStrToInt(w.at(1), &k) && k >= 1) {
                r.m_stoppedAt = n;
                // Had it come to the limit, the report would be owed: the next stop passes it over.
                r.m_stops = qMin(k, PassOverAfter - 1);
            }
        }
    }
    // A stop at a report already owed counts for nothing.
    if (r.owes(r.m_stoppedAt))
        r.noStop();
    return r;
}

QByteArray TOwedReports::text() const
{
    QByteArray t = "# Raporty kopii elektronicznej, ktorych urzadzenie nie przekazalo w calosci.\n"
                   "# Kazde pobieranie nowych danych pyta o nie ponownie; raport zapisany w calosci znika z listy.\n";
    t += kOwed;
    for (const int n : m_owed)
        t += ' ' + QByteArray::number(n);
    t += '\n';
    if (m_stoppedAt > 0)
        t += kStopped + ' ' + QByteArray::number(m_stoppedAt) + ' ' + QByteArray::number(m_stops) + '\n';
    return t;
}

bool TOwedReports::save(const QString &aPath, QString *aError) const
{
    return WholeFile::write(aPath, text(), aError);
}

void TOwedReports::add(int aReportNo)
{
    const auto at = std::lower_bound(m_owed.begin(), m_owed.end(), aReportNo);
    if (at == m_owed.end() || *at != aReportNo)
        m_owed.insert(at, aReportNo);
    if (m_stoppedAt == aReportNo)
        noStop();
}

bool TOwedReports::remove(int aReportNo)
{
    return m_owed.removeOne(aReportNo);
}

bool TOwedReports::stopAt(int aReportNo)
{
    if (owes(aReportNo))
        return false;
    if (m_stoppedAt == aReportNo) {
        ++m_stops;
    } else {
        m_stoppedAt = aReportNo;
        m_stops = 1;
    }
    if (m_stops < PassOverAfter)
        return false;
    add(aReportNo);
    return true;
}

QString TOwedReports::numbersText(const QList<int> &aReports, int aShown)
{
    if (aReports.isEmpty())
        return QString();
    QStringList shown;
    for (int i = 0; i < aReports.size() && i < aShown; ++i)
        shown << QString::number(aReports.at(i));
    QString text = QStringLiteral("nr ");
    if (shown.size() == 1)
        text += shown.first();
    else if (aReports.size() <= aShown)
        text += shown.mid(0, shown.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" i ") + shown.last();
    else
        text += shown.join(QStringLiteral(", ")) + QStringLiteral(" i %1 dalszych").arg(aReports.size() - aShown);
    return text;
}
