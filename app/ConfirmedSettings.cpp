/*
 * Keeps one TConfig, built without loading, in a function-local static. confirm and current write
 * and read it, and restoreForExit copies it over the live settings while keeping two values from
 * the run.
 */
#include "app/ConfirmedSettings.h"

#include "foundation/Config.h"

namespace {
TConfig &snapshot()
{
    static TConfig s{TConfig::NoLoad{}};
    return s;
}
} // namespace

void ConfirmedSettings::confirm(const TConfig &c)
{
    snapshot().CopyFrom(c);
}

const TConfig &ConfirmedSettings::current()
{
    return snapshot();
}

void ConfirmedSettings::restoreForExit(TConfig &c)
{
    const QString lastDir = c.LastDir;
    const int rangeType = c.ImportRangeType;
    c.CopyFrom(snapshot());
    c.LastDir = lastDir;
    c.ImportRangeType = rangeType;
}
