#include "Fixtures.h"

#include <QDir>

QString fixturePath(const QString &rel)
{
    const QByteArray root = qgetenv("VX_FIXTURES");
    return QDir(QString::fromLocal8Bit(root)).filePath(rel);
}
