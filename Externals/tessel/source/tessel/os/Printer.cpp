/*
 * Passes log calls from any thread to the one logger set through setLogger, and drops them while
 * none is set. The pointer is not owned here: a logger must stay alive until it has been replaced
 * and no call is still using it.
 */
#include "tessel/os/Printer.h"

#include <atomic>
#include <cstdarg>

#include "tessel/os/ILogger.h"

namespace tessel::os {

namespace {

// Read from every thread that logs; written by the device on the main thread.
std::atomic<ILogger*> sLogger{nullptr};

}  // namespace

void Printer::log(const char* text, ELogLevel level)
{
    if (ILogger* logger = sLogger.load(std::memory_order_acquire)) {
        logger->log(text, level);
    }
}

void Printer::log(const char* text, const char* hint, ELogLevel level)
{
    if (ILogger* logger = sLogger.load(std::memory_order_acquire)) {
        logger->log(text, hint, level);
    }
}

void Printer::logf(ELogLevel level, const char* format, ...)
{
    // Loaded once, so that the null check and the call see the same pointer even if setLogger runs
    // in between.
    ILogger* logger = sLogger.load(std::memory_order_acquire);
    if (logger == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->logf(level, format, args);
    va_end(args);
}

void Printer::logExceptionWarning(const std::exception& exception)
{
    // The text goes through "%s", so that a percent sign in it is not taken for a format.
    logf(ELL_WARNING, "%s", exception.what());
}

void Printer::logf(const char* format, ...)
{
    ILogger* logger = sLogger.load(std::memory_order_acquire);
    if (logger == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    logger->logf(ELL_INFORMATION, format, args);
    va_end(args);
}

void Printer::setLogLevel(ELogLevel level)
{
    if (ILogger* logger = sLogger.load(std::memory_order_acquire)) {
        logger->setLogLevel(level);
    }
}

ELogLevel Printer::getLogLevel()
{
    ILogger* logger = sLogger.load(std::memory_order_acquire);
    return logger != nullptr ? logger->getLogLevel() : ELL_NONE;
}

void Printer::setLogger(ILogger* logger)
{
    // Release pairs with the acquire loads, so a thread that sees the pointer also sees the logger
    // fully constructed.
    sLogger.store(logger, std::memory_order_release);
}

ILogger* Printer::getLogger()
{
    return sLogger.load(std::memory_order_acquire);
}

}  // namespace tessel::os
