/*
 * Stresses the texture manager's lookup tables from four threads, with a minimal driver that
 * counts the textures it creates and a texture class that counts its destructions. One test lets
 * every reference go between lookups, so creation and removal race; the other holds a reference
 * throughout, so no second texture may appear. The verdicts come from comparing these counters
 * with the manager's entry count and the reference counts after the join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/CNullTexture.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ILookupTableGenerator.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/STextureDesc.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// Shared by both tests, so each resets it before creating textures.
std::atomic<int> gDestroyed{0};

class CountedTexture : public CNullTexture {
public:
    using CNullTexture::CNullTexture;
    ~CountedTexture() override { gDestroyed.fetch_add(1); }
};

class Driver : public IVideoDriver {
public:
    // The constructor body runs after the members are initialised, so the registered pointer
    // refers to a constructed manager.
    Driver() : IVideoDriver(0), textures(this) { setTextureManager(&textures); }
    u32 getDriverType() const override { return 0; }
    boost::intrusive_ptr<ITexture> createTexture(const char* name, const STextureDesc& desc) override
    {
        created.fetch_add(1);
        return boost::intrusive_ptr<ITexture>(new CountedTexture(name, this, desc));
    }
    std::atomic<int> created{0};
    CTextureManager textures;
};

class Flat : public ILookupTableGenerator {
public:
    void fill(f32* values, u32 count) const override
    {
        for (u32 i = 0; i < count; ++i) {
            values[i] = 1.0f;
        }
    }
    // The first test expects this key to be the table texture's name.
    const std::string& getKey() const override { return m_key; }

private:
    std::string m_key = "flat";
};

constexpr int THREADS = 4;
constexpr int ROUNDS = 2000;

}  // namespace

// Threads take and release the same table while others may be handing it back:
// each texture is destroyed exactly once and nothing stays registered.
TEST(TextureManagerThreads, ConcurrentLookupsAndHandBacks)
{
    gDestroyed = 0;
    boost::intrusive_ptr<Driver> driver(new Driver);
    boost::intrusive_ptr<Flat> generator(new Flat);
    std::atomic<int> wrongName{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                // The reference ends with each iteration, so the last one may be dropped while
                // another thread is looking up the same key.
                boost::intrusive_ptr<ITexture> table = driver->textures.getLookupTableTexture(generator.get());
                if (!table || std::string(table->getName()) != "flat") {
                    wrongName.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongName.load(), 0);
    EXPECT_EQ(driver->textures.getEntryCount(), 0u);
    // How many textures get created depends on timing, so the test compares the two counts instead
    // of expecting a fixed number.
    EXPECT_EQ(gDestroyed.load(), driver->created.load());
    EXPECT_EQ(generator->getReferenceCount(), 1);
}

// While one holder keeps the table, every thread gets that same texture.
TEST(TextureManagerThreads, AHeldTableIsSharedByEveryThread)
{
    gDestroyed = 0;
    boost::intrusive_ptr<Driver> driver(new Driver);
    boost::intrusive_ptr<Flat> generator(new Flat);
    boost::intrusive_ptr<ITexture> held = driver->textures.getLookupTableTexture(generator.get());
    std::atomic<int> other{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < ROUNDS; ++i) {
                if (driver->textures.getLookupTableTexture(generator.get()) != held) {
                    other.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(driver->created.load(), 1);
    // One reference is held here and one more exists besides it. Resetting the held one must still
    // destroy the texture, so the other has to go with it.
    EXPECT_EQ(held->getReferenceCount(), 2);
    held.reset();
    EXPECT_EQ(gDestroyed.load(), 1);
}
