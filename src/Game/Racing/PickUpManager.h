#pragma once

#include <cstdint>

class Car;
namespace sociallib {
class CMemoryStream;
}

// The race's pick-up manager, as far as the map files need it: the pick-up
// records behind the objects. Until the race code lands it keeps none; each
// call leaves a trace line.
class PickUpManager {
public:
    // The manager, made on first use.
    static PickUpManager* GetInstance();
    static void DestroyInstance();

    // Reads the pick-up records that follow the objects of a loaded map.
    void Serialize(sociallib::CMemoryStream& stream);
    // Appends the pick-up records to a map file being saved.
    void Write(sociallib::CMemoryStream& stream, bool flag);

    // The race's pick-ups: the coins `car` collected in a step of
    // `milliseconds` (none yet), the gifts' animation, and every pick-up
    // back in place for a new race.
    int32_t Update(float milliseconds, Car* car);
    void UpdateGifts();
    void Clear();
    // The value of every star collected since start (the results show it),
    // and its reset for a new race.
    int32_t GetTotal() const { return m_total; }
    void ResetTotal() { m_total = 0; }

private:
    int32_t m_total = 0;
};
