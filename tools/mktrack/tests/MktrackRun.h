#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace mktracktest {

// Runs the tool as a user would; its messages come back with its output.
inline zktest::CommandOutcome Mktrack(const std::string& arguments)
{
    return zktest::RunCommand(std::string("'") + MKTRACK_PROGRAM + "' " + arguments + " 2>&1");
}

inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

using Vector = std::array<double, 3>;

struct DumpedLane {
    Vector position{};
    Vector centre{};
    Vector forward{};
    int marker = 0;
};

struct DumpedElement {
    std::string templateName;
    uint32_t flags = 0;
    bool along = true;
    bool reversed = false;
    Vector grid{};
    int exit = -1;
    std::map<std::string, std::string> clips;
    std::vector<DumpedLane> lanes;
};

struct DumpedList {
    std::vector<DumpedElement> elements;
    int waypoints = 0;
};

// "key=value" words of a listing line.
inline std::map<std::string, std::string> Words(const std::string& line)
{
    std::map<std::string, std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) {
            words[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return words;
}

inline Vector ParseVector(const std::string& text)
{
    Vector v{};
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    char comma = 0;
    in >> v[0] >> comma >> v[1] >> comma >> v[2];
    EXPECT_TRUE(in) << text;
    return v;
}

// The lists of `mktrack dump FILE`; a failing dump fails the test.
inline std::vector<DumpedList> Dump(const std::string& path)
{
    const zktest::CommandOutcome outcome = Mktrack("dump " + Quoted(path));
    EXPECT_EQ(outcome.exitCode, 0) << outcome.output;
    std::vector<DumpedList> lists;
    std::istringstream lines(outcome.output);
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> words = Words(line);
        if (line.rfind("list=", 0) == 0) {
            lists.emplace_back();
        } else if (line.rfind("element=", 0) == 0 && !lists.empty()) {
            DumpedElement& element = lists.back().elements.emplace_back();
            element.templateName = words["template"];
            element.flags = static_cast<uint32_t>(std::stoul(words["flags"]));
            element.along = words["along"] == "1";
            element.reversed = words["reversed"] == "1";
            element.grid = ParseVector(words["grid"]);
            element.exit = std::stoi(words["exit"]);
        } else if (line.rfind("clips ", 0) == 0 && !lists.empty() && !lists.back().elements.empty()) {
            for (auto& [key, value] : words) {
                lists.back().elements.back().clips[key] = value.size() >= 2 ? value.substr(1, value.size() - 2) : "";
            }
        } else if (line.rfind("lane=", 0) == 0 && !lists.empty() && !lists.back().elements.empty()) {
            DumpedLane& lane = lists.back().elements.back().lanes.emplace_back();
            lane.position = ParseVector(words["position"]);
            lane.centre = ParseVector(words["centre"]);
            lane.forward = ParseVector(words["forward"]);
            lane.marker = std::stoi(words["marker"]);
        } else if (line.rfind("walk ", 0) == 0 && !lists.empty()) {
            lists.back().waypoints = std::stoi(words["waypoints"]);
        }
    }
    return lists;
}

inline double Distance(const Vector& a, const Vector& b)
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// The y component of a x b: positive where b turns from a toward +x of a's +z.
inline double CrossY(const Vector& a, const Vector& b)
{
    return a[2] * b[0] - a[0] * b[2];
}

// The lane centres the race path walks: every element (backwards when it is
// not along the list), then the first once more.
inline std::vector<Vector> WalkedCentres(const DumpedList& list)
{
    std::vector<Vector> centres;
    for (size_t i = 0; i <= list.elements.size(); ++i) {
        const DumpedElement& element = list.elements[i % list.elements.size()];
        const size_t n = element.lanes.size();
        for (size_t k = 0; k < n; ++k) {
            centres.push_back(element.lanes[element.along ? k : n - 1 - k].centre);
        }
    }
    return centres;
}

// trunc(chord * 16 / 300) waypoints per chord from `first` to `last` in the
// walk, at least one each, and one that ends them. `nudge` moves every
// chord's quotient before it is cut: a chord of exactly 150 units (two
// straights' lane points) lies on a cut, and rounding in the lane
// arithmetic can put it on either side.
inline int SampledWaypoints(const std::vector<Vector>& centres, size_t first, size_t last, double nudge = 0.0)
{
    int count = 1;
    for (size_t i = first; i < last; ++i) {
        count += std::max(1, static_cast<int>(Distance(centres[i], centres[i + 1]) * 16.0 / 300.0 + nudge));
    }
    return count;
}

}  // namespace mktracktest
