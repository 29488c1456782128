/*
 * Gathers assertion reports for tests by two routes. A recorder catches those raised while it
 * lives through a hook, and a channel shared by the whole process reads those that started
 * programs append to a file. The channel answers nothing until its path is set. Every take goes on
 * from the byte where the last one stopped, so a report is handed out once.
 */
#include "zktest/AssertRecorder.h"

#include "zkf/core/Assert.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zktest {

AssertRecorder::AssertRecorder()
{
    // The hook keeps this object's address, so the recorder has to stay where it is until the
    // destructor clears the hook.
    zkf::SetAssertHook(&AssertRecorder::Hook, this);
}

AssertRecorder::~AssertRecorder()
{
    zkf::SetAssertHook(nullptr, nullptr);
}

int AssertRecorder::Count() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return count;
}

const std::string& AssertRecorder::Last() const
{
    static const std::string none;
    return messages.empty() ? none : messages.back();
}

bool AssertRecorder::Saw(const std::string& fragment) const
{
    for (const std::string& message : messages) {
        if (message.find(fragment) != std::string::npos)
            return true;
    }
    return false;
}

int AssertRecorder::Hook(const zkf::AssertReport& report, void* user)
{
    auto* self = static_cast<AssertRecorder*>(user);
    std::lock_guard<std::mutex> lock(self->mMutex);
    ++self->count;
    // A null message is kept as an empty string, so that each counted report has its entry.
    self->messages.emplace_back(report.message ? report.message : "");
    return zkf::ASSERT_CONTINUE;
}

std::string ChildAssertReport::Describe() const
{
    return program + ": assert failed at: " + file + "(" + std::to_string(line) + "): " + message;
}

namespace {

struct ChildChannel {
    std::mutex mutex;
    std::string path;
    std::streamoff taken = 0;
};

ChildChannel& Channel()
{
    // Never destroyed: reports are taken while the program stops, too.
    static ChildChannel* channel = new ChildChannel;
    return *channel;
}

ChildAssertReport Parse(const std::string& line)
{
    ChildAssertReport report;
    std::string fields[4];
    size_t start = 0;
    for (int i = 0; i < 3; ++i) {
        const size_t tab = line.find('\t', start);
        if (tab == std::string::npos) {
            report.message = line;
            return report;
        }
        fields[i] = line.substr(start, tab - start);
        start = tab + 1;
    }
    fields[3] = line.substr(start);
    report.program = fields[0];
    report.file = fields[1];
    report.line = std::atoi(fields[2].c_str());
    report.message = fields[3];
    return report;
}

}  // namespace

std::vector<ChildAssertReport> TakeChildAssertReports()
{
    ChildChannel& channel = Channel();
    std::lock_guard<std::mutex> lock(channel.mutex);
    std::vector<ChildAssertReport> reports;
    if (channel.path.empty()) {
        return reports;
    }
    std::ifstream in(channel.path, std::ios::binary);
    if (!in) {
        return reports;
    }
    in.seekg(channel.taken);
    std::string line;
    // A line still being written has no break yet; it is taken next time.
    while (std::getline(in, line) && !in.eof()) {
        // getline drops the line break, so one is added for it: a line of 40 bytes moves the
        // offset by 41.
        channel.taken += static_cast<std::streamoff>(line.size()) + 1;
        if (!line.empty()) {
            reports.push_back(Parse(line));
        }
    }
    return reports;
}

namespace detail {

void SetChildAssertReportFile(const std::string& path)
{
    ChildChannel& channel = Channel();
    std::lock_guard<std::mutex> lock(channel.mutex);
    channel.path = path;
    // The offset belongs to the old file; the new one is read from its beginning.
    channel.taken = 0;
}

}  // namespace detail

}  // namespace zktest
