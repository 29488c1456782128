#pragma once

// The game's packed data lists. What is here so far is the tuning value the
// reward labels read; the lists come with the data work.
class DataManager {
public:
    // The manager, made on first use.
    static DataManager* GetInstance();
    static void DestroyInstance();

    // How long a coin label stays up, in milliseconds.
    float GetCoinTextLifetime() const { return m_coinTextLifetime; }
    void SetCoinTextLifetime(float milliseconds) { m_coinTextLifetime = milliseconds; }

private:
    float m_coinTextLifetime = 1000.0f;
};
