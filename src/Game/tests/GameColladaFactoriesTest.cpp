/*
 * Puts the same questions about buffers and sharing to the engine's default Collada factory and to
 * the game's two. One table row holds a factory and the answers expected of it. Each row builds a
 * database around its factory, asks that factory directly, then has it create a mesh and puts the
 * buffer questions to the mesh.
 */
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "Core/StaticColladaFactory.h"
#include "Game/Actors/HiResCarFactory.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaMesh.h"
#include "tessel/collada/CColladaResFile.h"

namespace {

using tessel::collada::CColladaDatabase;
using tessel::collada::CColladaFactory;
using tessel::collada::SBufferDescriptor;

// Each game factory changes only its own answers; the rest stay the engine's.
TEST(GameColladaFactoriesTest, EachFactoryChangesOnlyItsOwnAnswers)
{
    StaticColladaFactory staticFactory;
    HiResCarFactory carFactory;
    const struct {
        const char* name;
        CColladaFactory* factory;
        SBufferDescriptor buffers;
        bool sharesProcessBuffer;
    } cases[] = {
        {"engine default", &CColladaFactory::getDefault(), {4, false, 6}, true},
        {"static scenes", &staticFactory, {0, true, 6}, true},
        {"full-detail vehicles", &carFactory, {4, false, 6}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The resource file pointer is null, so the answers have to come without a loaded
        // document.
        CColladaDatabase db(boost::intrusive_ptr<tessel::collada::CColladaResFile>{}, c.factory);
        CColladaFactory& factory = db.getFactory();
        EXPECT_EQ(&factory, c.factory);
        EXPECT_EQ(factory.getVertexBufferDescriptor(db, nullptr), c.buffers);
        EXPECT_EQ(factory.getIndexBufferDescriptor(db, nullptr), c.buffers);
        EXPECT_EQ(factory.isSharingProcessBuffer(db, nullptr), c.sharesProcessBuffer);
        // The index stream and the mesh sharing flag have no table column because all three
        // factories must agree on them.
        EXPECT_EQ(factory.getControllerIndexStreamDescriptor(db, nullptr),
                  (tessel::collada::SStreamDescriptor{4, 2, false}));
        EXPECT_TRUE(factory.getMeshSharingFlag(db, nullptr));
        // Meshes take the buffer policies of the database's factory.
        boost::intrusive_ptr<tessel::scene::IMesh> mesh = factory.createMesh(db, nullptr, nullptr);
        // The descriptor getters are reached through the concrete class; the ASSERT stops the test
        // before a failed cast is dereferenced.
        auto* collada = dynamic_cast<tessel::collada::CColladaMesh*>(mesh.get());
        ASSERT_NE(collada, nullptr);
        EXPECT_EQ(collada->getVertexBufferDescriptor(), c.buffers);
        EXPECT_EQ(collada->getIndexBufferDescriptor(), c.buffers);
    }
}

}  // namespace
