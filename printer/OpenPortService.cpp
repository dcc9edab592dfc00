/*
 * Keeps the one registered OpenPortService in a global pointer; registering swaps it and returns
 * the previous one.
 */
#include "printer/OpenPortService.h"

namespace {
OpenPortService *g_service = nullptr;
}

OpenPortService *openPortService()
{
    return g_service;
}

OpenPortService *setOpenPortService(OpenPortService *svc)
{
    OpenPortService *prev = g_service;
    g_service = svc;
    return prev;
}
