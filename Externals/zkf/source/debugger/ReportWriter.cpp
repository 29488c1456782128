#include "zkf/debugger/ReportWriter.h"

#include "zkf/core/Clock.h"
#include "zkf/core/StringUtils.h"

#include <cstdio>

namespace zkf {

ReportWriter& ReportWriter::GetInstance()
{
    static ReportWriter writer;
    return writer;
}

void ReportWriter::UpdateFrameTimer()
{
    const uint64_t now = GetMilliseconds();
    mFrameTimeMs = mLastFrame == 0 ? 0 : now - mLastFrame;
    mLastFrame = now;
}

std::string ReportWriter::FormatTaggedLine(const char* tag) const
{
    std::string frameTime;
    ToText<uint64_t>(mFrameTimeMs, frameTime);
    std::string line = "#report ";
    line += tag ? tag : "";
    line += " frameTime=";
    line += frameTime;
    return line;
}

void ReportWriter::WriteTaggedLine(const char* tag)
{
    if (!mEnabled)
        return;
    std::printf("%s\n", FormatTaggedLine(tag).c_str());
    std::fflush(stdout);
}

void ReportWriter::Terminate()
{
    if (!mEnabled)
        return;
    std::printf("#ios_device_testing_terminate \n\n");
    std::fflush(stdout);
}

}  // namespace zkf
