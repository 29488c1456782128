#include "Game/States/GS_SystemError.h"

#include <cinttypes>

#include "ZKLegacy/Commons.h"

bool GS_SystemError::s_SystemErrorActive = false;

GS_SystemError::GS_SystemError(const SystemErrorRequest& request) : m_request(request)
{
    s_SystemErrorActive = true;
    ZKLegacy::Api::debug_out("GS_SystemError %" PRId32 " %s", request.mode, request.message.c_str());
}

GS_SystemError::~GS_SystemError()
{
    s_SystemErrorActive = false;
}

bool GS_SystemError::Retry()
{
    if (m_request.retry == nullptr || !m_request.retry(m_request.mode)) {
        return false;
    }
    RequestExit();
    return true;
}
