#pragma once
// The seed corpus of a fuzz target, kept under tests/fixtures/fuzz/<target>/
// and replayed by the fuzz target's own test. A seed test builds every seed
// from the code as it is now and compares it with the file kept: a change of
// a layout that leaves the corpus behind fails there. VX_UPDATE_GOLDEN=1
// rewrites the kept files instead (review and commit what changed).

#include <QByteArray>
#include <QString>

// Compares (or, with VX_UPDATE_GOLDEN=1, writes) one seed; a mismatch is a
// test failure naming the file.
void checkFuzzSeed(const char *target, const QString &name, const QByteArray &bytes);
