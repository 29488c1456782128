#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Character;
using swftest::add_child;
using swftest::make_container;
using swftest::make_matrix;
using swftest::ScopedLibrary;
using swftest::TestContainer;

bool is_marked_3d(Character* c)
{
    return c->findTransformExtra() != nullptr && c->findTransformExtra()->is3D;
}

// A chain of containers named by letter, outermost first.
struct Chain {
    explicit Chain(swfcore::Player* player, int length)
    {
        for (int i = 0; i < length; ++i) {
            const std::string name(1, char('a' + i));
            links.push_back(make_container(player, name.c_str()));
            if (i > 0) {
                add_child(links[i - 1].get(), links[i].get(), 1);
            }
        }
    }
    std::string marks()
    {
        std::string out;
        for (auto& link : links) {
            out += is_marked_3d(link.get()) ? '3' : '.';
        }
        return out;
    }
    std::string holders()
    {
        std::string out;
        for (auto& link : links) {
            out += link->hasThreeDDescendants() ? 'h' : '.';
        }
        return out;
    }
    std::vector<swfcore::StrongRef<TestContainer>> links;
};

TEST(ThreeDMarks, MarkingFillsTheChainBetweenThreeDObjects)
{
    const struct {
        const char* name;
        std::vector<int> order;  // links marked, in this order
        const char* marks;
        const char* holders;
    } cases[] = {
        // A lone 3D object: its ancestors only learn that they hold 3D.
        {"leaf alone", {4}, "....3", "hhhh."},
        // Below an object already in 3D, every link between becomes 3D.
        {"leaf under a 3D ancestor", {1, 4}, ".3333", "hhhh."},
        // An ancestor marked after its descendant: the refresh walks down
        // and the links between join the chain as well.
        {"ancestor after descendant", {4, 1}, ".3333", "hhhh."},
        {"marked twice", {2, 2}, "..3..", "hh..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        swfcore::Player player;
        Chain chain(&player, 5);
        for (int link : c.order) {
            chain.links[link]->set3D();
        }
        EXPECT_EQ(chain.marks(), c.marks);
        EXPECT_EQ(chain.holders(), c.holders);
        EXPECT_EQ(swfcore::has_3d_in_chain(chain.links[4].get()), true);
        EXPECT_EQ(swfcore::has_3d_in_chain(chain.links[0].get()), false);
    }
    EXPECT_FALSE(swfcore::has_3d_in_chain(nullptr));
}

TEST(ThreeDMarks, TheConcatenatedMatrixMultipliesFromTheOutermostAncestor)
{
    ScopedLibrary library;
    swfcore::Player player;
    Chain chain(&player, 3);
    chain.links[0]->setMatrix(make_matrix(10.0f, 0.0f, 2.0f));
    chain.links[1]->setMatrix(make_matrix(0.0f, 5.0f));
    chain.links[2]->setMatrix(make_matrix(1.0f, 1.0f));

    // Flat: the 2D world matrix in 4x4 form.
    swfcore::Matrix4x4 flat;
    swfcore::get_concatenated_3d_matrix(chain.links[2].get(), flat);
    const swfcore::Matrix& world = chain.links[2]->getWorldMatrix();
    EXPECT_FLOAT_EQ(flat.m[0], world.a);
    EXPECT_FLOAT_EQ(flat.m[3], world.tx);
    EXPECT_FLOAT_EQ(flat.m[7], world.ty);
    EXPECT_FLOAT_EQ(flat.m[3], 12.0f);
    EXPECT_FLOAT_EQ(flat.m[7], 12.0f);
    EXPECT_FLOAT_EQ(flat.m[11], 0.0f);

    // The middle link placed at z 100 carries the level below it along; the
    // outer level's flat scale leaves depths alone.
    ASSERT_TRUE(chain.links[1]->setMemberByName(swfcore::String("z"), swfcore::ASValue(100.0)));
    swfcore::Matrix4x4 deep;
    swfcore::get_concatenated_3d_matrix(chain.links[2].get(), deep);
    EXPECT_FLOAT_EQ(deep.m[3], 12.0f);
    EXPECT_FLOAT_EQ(deep.m[11], 100.0f);

    // Deeper than the inline room: the walk still reaches the top.
    Chain tall(&player, 20);
    tall.links[0]->setMatrix(make_matrix(3.0f, 0.0f));
    swfcore::Matrix4x4 top;
    swfcore::get_concatenated_3d_matrix(tall.links[19].get(), top);
    EXPECT_FLOAT_EQ(top.m[3], 3.0f);
}

}  // namespace
