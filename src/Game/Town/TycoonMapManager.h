#pragma once

// The town and track map manager, as far as the game's data needs it. Until
// the town builder lands each call leaves a trace line.
class TycoonMapManager {
public:
    // The manager, made on first use.
    static TycoonMapManager* GetInstance();
    static void DestroyInstance();

    // Empties the town map file and the track map files (a save reset).
    void DeleteMapFiles();
    // Writes the current map file.
    void SaveCurrentMap(bool flag);
};
