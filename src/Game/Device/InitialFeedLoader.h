#pragma once

#include <cstdint>

// Hands the local feed file "InitialFeed.dat" of the data directory to the
// offline store, once asked to (RequestRead). A missing file is tried again
// every frame.
class InitialFeedLoader {
public:
    static constexpr const char* kFeedFileName = "InitialFeed.dat";
    enum State : int32_t { kIdle = 0, kReadRequested = 1, kPending = 2, kPendingDone = 3, kReadDone = 4 };

    // The loader, made on first use.
    static InitialFeedLoader* GetInstance();
    static bool Exists();
    static void DestroyInstance();

    InitialFeedLoader();
    // Destroys the offline store.
    ~InitialFeedLoader();

    void RequestRead() { m_state = kReadRequested; }
    void Update();
    int32_t GetState() const { return m_state; }
    void SetState(int32_t state) { m_state = state; }

private:
    int32_t m_state = kIdle;
};
