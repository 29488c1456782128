#!/usr/bin/env python3
"""Prints the first values of the player's random generator after seeding it
with 987654321, written from its description alone (complementary
multiply-with-carry, lag 8, xorshift-filled state), for RandomGeneratorTest."""

MASK = 0xFFFFFFFF


def seeded(seed):
    s = seed or 12345
    q = []
    for _ in range(8):
        s ^= (s << 13) & MASK
        s ^= s >> 17
        s ^= (s << 5) & MASK
        q.append(s)
    return {"q": q, "carry": 362436, "index": 7}


def step(state):
    state["index"] = (state["index"] + 1) & 7
    i = state["index"]
    t = state["q"][i] * 716514398 + state["carry"]
    state["carry"] = t >> 32
    x = ((t & MASK) + state["carry"]) & MASK
    if x < state["carry"]:
        x = (x + 1) & MASK
        state["carry"] += 1
    state["q"][i] = (0xFFFFFFFE - x) & MASK
    return state["q"][i]


if __name__ == "__main__":
    generator = seeded(987654321)
    print(", ".join(f"{step(generator)}u" for _ in range(12)))
    generator = seeded(0)
    print(", ".join(f"{step(generator)}u" for _ in range(3)))
