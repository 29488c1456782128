/*
 * Checks that the static Printer passes messages to the one installed logger and drops them when
 * there is none. Constructing a RecordingLogger installs it, so a test logs after creating one and
 * then compares what it recorded. The log level belongs to the logger, and Printer only reads and
 * writes it there.
 */
#include <gtest/gtest.h>
#include <stdexcept>

#include "RecordingLogger.h"
#include "tessel/os/Printer.h"

namespace {

using tessel::os::Printer;
using tesseltest::RecordingLogger;
using Message = RecordingLogger::Message;

TEST(PrinterTest, WithoutLoggerEverythingIsDroppedAndTheLevelIsSilence)
{
    // The test depends on no logger being left installed by whatever ran before.
    ASSERT_EQ(Printer::getLogger(), nullptr);
    EXPECT_EQ(Printer::getLogLevel(), tessel::ELL_NONE);
    Printer::log("dropped", tessel::ELL_ERROR);
    Printer::log("dropped", "hint", tessel::ELL_ERROR);
    Printer::logf(tessel::ELL_WARNING, "dropped %d", 1);
    Printer::logf("dropped %s", "too");
    // With no logger there is nowhere to store a level, so the call has no effect and the new
    // logger below starts at its own level.
    Printer::setLogLevel(tessel::ELL_DEBUG);
    EXPECT_EQ(Printer::getLogLevel(), tessel::ELL_NONE);

    // Nothing was kept anywhere for a logger installed afterwards.
    RecordingLogger logger;
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(logger.level, tessel::ELL_INFORMATION);
}

TEST(PrinterTest, InstalledLoggerReceivesEveryFormWithItsLevel)
{
    RecordingLogger logger;
    Printer::log("plain", tessel::ELL_WARNING);
    Printer::log("with hint", "the hint", tessel::ELL_ERROR);
    Printer::logf(tessel::ELL_DEBUG, "- TASK: loading texture: %s", "a.png");
    Printer::logf("%d + %d", 2, 3);
    // A level outside the named ones is handed on unchanged, not clamped.
    Printer::log("beyond the levels", tessel::ELogLevel(5));
    // The exception text is passed on as plain text, so its percent signs are not read as format
    // directives.
    Printer::logExceptionWarning(std::runtime_error("100% %s bad"));

    const std::vector<Message> expected = {
        {"plain", "", tessel::ELL_WARNING},
        {"with hint", "the hint", tessel::ELL_ERROR},
        {"- TASK: loading texture: a.png", "", tessel::ELL_DEBUG},
        {"2 + 3", "", tessel::ELL_INFORMATION},
        {"beyond the levels", "", tessel::ELogLevel(5)},
        {"100% %s bad", "", tessel::ELL_WARNING},
    };
    EXPECT_EQ(logger.messages, expected);
}

TEST(PrinterTest, QuietSectionSavesSetsAndRestoresTheLevel)
{
    RecordingLogger logger;
    logger.level = tessel::ELL_WARNING;
    const tessel::ELogLevel saved = Printer::getLogLevel();
    Printer::setLogLevel(tessel::ELL_NONE);
    EXPECT_EQ(logger.level, tessel::ELL_NONE);
    Printer::setLogLevel(saved);
    EXPECT_EQ(logger.level, tessel::ELL_WARNING);
}

TEST(PrinterTest, ClearedLoggerNoLongerReceives)
{
    RecordingLogger logger;
    // The logger object still exists here; clearing the pointer alone is enough to cut it off.
    Printer::setLogger(nullptr);
    Printer::log("dropped", tessel::ELL_ERROR);
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(Printer::getLogLevel(), tessel::ELL_NONE);
}

}  // namespace
