/*
 * Compares one seed against its kept copy under the fixtures folder of its fuzz target, or writes
 * that copy when VX_UPDATE_GOLDEN is 1. On a mismatch, both sizes and hex MD5 digests go into the
 * failure message, so a changed seed can be told apart without dumping its bytes.
 */
#include "FuzzSeeds.h"

#include "Fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

void checkFuzzSeed(const char *target, const QString &name, const QByteArray &bytes)
{
    const QString folder = fixturePath(QStringLiteral("fuzz/") + QString::fromLatin1(target));
    const QString path = QDir(folder).filePath(name);
    // Only the value 1 writes; an unset or any other value compares.
    if (qEnvironmentVariableIntValue("VX_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(folder);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size()) << path.toStdString();
        return;
    }
    QFile f(path);
    // ASSERT_* returns from this void function, so a missing seed fails without reading or
    // comparing.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString() << " is missing (VX_UPDATE_GOLDEN=1 writes it)";
    const QByteArray kept = f.readAll();
    const auto digest = [](const QByteArray &b) {
        return QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex().toStdString();
    };
    EXPECT_TRUE(kept == bytes) << path.toStdString() << ": kept " << kept.size() << " bytes (" << digest(kept)
                               << "), built " << bytes.size() << " bytes (" << digest(bytes)
                               << "); VX_UPDATE_GOLDEN=1 rewrites the seed";
}
