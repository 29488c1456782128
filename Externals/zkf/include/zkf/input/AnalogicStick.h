#pragma once

namespace zkf {

// Directions of AnalogicStick::GetDirection, clockwise from up.
enum StickDirection : int {
    STICK_CENTERED = -1,
    STICK_UP = 0,
    STICK_UP_RIGHT = 1,
    STICK_RIGHT = 2,
    STICK_DOWN_RIGHT = 3,
    STICK_DOWN = 4,
    STICK_DOWN_LEFT = 5,
    STICK_LEFT = 6,
    STICK_UP_LEFT = 7,
};

// An analog stick; up and right are positive.
struct AnalogicStick {
    // Below this on an axis the stick counts as centred on that axis.
    static constexpr float DEAD_ZONE = 0.1f;

    float mX = 0.0f;
    float mY = 0.0f;

    void Set(float x, float y)
    {
        mX = x;
        mY = y;
    }
    float GetX() const { return mX; }
    float GetY() const { return mY; }

    int GetDirection() const
    {
        // [vertical: up, centre, down][horizontal: left, centre, right]
        static constexpr int kDirections[3][3] = {
            {STICK_UP_LEFT, STICK_UP, STICK_UP_RIGHT},
            {STICK_LEFT, STICK_CENTERED, STICK_RIGHT},
            {STICK_DOWN_LEFT, STICK_DOWN, STICK_DOWN_RIGHT},
        };
        int column = mX > DEAD_ZONE ? 2 : (mX < -DEAD_ZONE ? 0 : 1);
        int row = mY > DEAD_ZONE ? 0 : (mY < -DEAD_ZONE ? 2 : 1);
        return kDirections[row][column];
    }
};

}  // namespace zkf
