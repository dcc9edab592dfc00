#include "printer/OpenPortService.h"

OpenPortService::~OpenPortService() = default;

namespace {
OpenPortService *g_service = nullptr;
}

OpenPortService *setOpenPortService(OpenPortService *svc)
{
    OpenPortService *prev = g_service;
    g_service = svc;
    return prev;
}

OpenPortService *openPortService()
{
    return g_service;
}
