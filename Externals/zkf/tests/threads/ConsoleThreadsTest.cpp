/*
 * Prints marked-up lines from several threads at once and checks that no text is torn, lost or
 * reordered within its thread. The sink gathers the pieces under a mutex, and they are examined
 * only after all threads have been joined and the sink removed. Lines of different threads may mix
 * freely.
 */
#include "zkf/core/Console.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Collected {
    std::mutex mutex;
    std::vector<std::string> pieces;
};

void Collect(const char* piece, void* user)
{
    auto* collected = static_cast<Collected*>(user);
    std::lock_guard<std::mutex> lock(collected->mutex);
    collected->pieces.push_back(piece);
}

TEST(ConsoleThreads, ConcurrentPrintsKeepTheirPiecesWhole)
{
    constexpr int kThreads = 6;
    constexpr int kLines = 300;
    Collected collected;
    const bool wasEnabled = zkf::Console::SetEnabled(true);
    zkf::Console::SetSink(&Collect, &collected);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                zkf::Console::PrintLn("{push:green}thread %d line %d{pop}", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    zkf::Console::SetSink(nullptr, nullptr);
    zkf::Console::SetEnabled(wasEnabled);

    // The markup splits each line into its text and the line end.
    ASSERT_EQ(collected.pieces.size(), size_t(2 * kThreads * kLines));
    std::vector<int> linesPerThread(kThreads, 0);
    int lineEnds = 0;
    for (const std::string& piece : collected.pieces) {
        if (piece == "\n") {
            ++lineEnds;
            continue;
        }
        int thread = -1;
        int line = -1;
        ASSERT_EQ(sscanf(piece.c_str(), "thread %d line %d", &thread, &line), 2) << piece;
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, kThreads);
        // The counter holds the next line number due from that thread, so a lost, repeated or
        // swapped line no longer matches.
        EXPECT_EQ(line, linesPerThread[thread]++) << "lines of one thread keep their order";
    }
    EXPECT_EQ(lineEnds, kThreads * kLines);
}

}  // namespace
