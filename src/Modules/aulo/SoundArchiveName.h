#pragma once

// The expansion archive that carries the game's sounds ("sounds/" inside it):
// "main.001." and the game's package identifier, looked up in the data
// directory. The sample-data tool writes it under this same name.
constexpr const char* kSoundArchiveName = "main.001.com.zerkanto.android.QDRT.ZkantTRBX.obb";
