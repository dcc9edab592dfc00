#pragma once
// Where the checked-in fixtures live and a scratch folder per test.

#include <QString>
#include <QTemporaryDir>

// tests/fixtures/<rel>
QString fixturePath(const QString &rel);
