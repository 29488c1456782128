#include "tessel/collada/ColladaConverter.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "tessel/os/Printer.h"
#include "tessel/platform/ProcessCalls.h"

namespace tessel::collada {

namespace {

std::mutex sConverterLock;
std::string sConverterPath;

}  // namespace

std::string getColladaConverterPath()
{
    std::lock_guard<std::mutex> guard(sConverterLock);
    if (sConverterPath.empty()) {
        const char* configured = std::getenv("ZK_COLLADA_CONVERTER");
        if (configured == nullptr || configured[0] == 0) {
            os::Printer::log("Could not find the Collada converter (ZK_COLLADA_CONVERTER).", ELL_ERROR);
            return {};
        }
        sConverterPath = configured;
    }
    return sConverterPath;
}

s32 runColladaConverter(const char* input, const char* output)
{
    os::Printer::logf(ELL_INFORMATION, "Converting %s... (this may take a while)", input);
    const std::string converter = getColladaConverterPath();
    int error = 0;
    const int status = converter.empty()
                           ? -1
                           : platform::RunProgramAndWait(
                                 converter, {"-i", input, "-o", output, "-little_endian", "-quantized"}, error);
    if (status != 0) {
        os::Printer::logf(ELL_ERROR, "DAE Convertion failed (%d)\n", status < 0 ? error : status);
        return -1;
    }
    return 0;
}

}  // namespace tessel::collada
