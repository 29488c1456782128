/*
 * Appends each object under a mutex to a function-local static list, where the vector, declared
 * after the mutex, is destroyed before it.
 */
#include "Graveyard.h"

#include <mutex>
#include <vector>

namespace zkwebtools {

namespace {

struct BuriedObjects {
    std::mutex mutex;
    std::vector<std::unique_ptr<RefCounted>> objects;
};

BuriedObjects& Buried()
{
    static BuriedObjects buried;
    return buried;
}

}  // namespace

void Bury(std::unique_ptr<RefCounted> object)
{
    BuriedObjects& buried = Buried();
    const std::lock_guard<std::mutex> lock(buried.mutex);
    buried.objects.push_back(std::move(object));
}

}  // namespace zkwebtools
