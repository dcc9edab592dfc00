#include "foundation/Config.h"

// Loading and saving come with the XML store.

TConfig::TConfig() = default;
TConfig::TConfig(NoLoad) {}
TConfig::~TConfig() = default;

bool TConfig::LoadFromFile(const QString &) { return false; }
bool TConfig::SaveToFile(const QString &) const { return false; }
bool TConfig::Save() const { return SaveToFile(FileName()); }
QString TConfig::FileName() { return QString(); }

namespace {
TConfig *g_config = nullptr;
}

TConfig &Config()
{
    if (!g_config)
        g_config = new TConfig();
    return *g_config;
}

bool ConfigExists()
{
    return g_config != nullptr;
}
