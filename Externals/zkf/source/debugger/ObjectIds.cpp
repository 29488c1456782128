#include "zkf/debugger/ObjectIds.h"

#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/Packet.h"

#include <functional>
#include <new>
#include <unordered_map>

namespace zkf::debugger {

namespace {

template <typename Key, typename Value>
using DebugMap =
    std::unordered_map<Key, Value, std::hash<Key>, std::equal_to<Key>, DebugStdAllocator<std::pair<const Key, Value>>>;

struct Table {
    DebugMap<const void*, uint32_t> ids;
    DebugMap<uint32_t, const void*> objects;
    // The next id to give; 0 means none.
    uint32_t next = 1;
};

// On the debugger heap and never destroyed: objects may be forgotten from
// static destructors of any unit.
Table& GetTable()
{
    static Table* table = new (Alloc(sizeof(Table))) Table();
    return *table;
}

}  // namespace

uint32_t ObjectIds::GetId(const void* object)
{
    if (!object)
        return 0;
    ScopedLock lock;
    Table& table = GetTable();
    auto found = table.ids.find(object);
    if (found != table.ids.end())
        return found->second;
    // After 2^32 - 1 ids the counter would come round; skip what is still
    // taken so that no live id is given twice.
    while (table.next == 0 || table.objects.count(table.next) != 0)
        ++table.next;
    const uint32_t id = table.next++;
    table.ids.emplace(object, id);
    table.objects.emplace(id, object);
    return id;
}

const void* ObjectIds::Find(uint32_t id)
{
    ScopedLock lock;
    Table& table = GetTable();
    auto found = table.objects.find(id);
    return found != table.objects.end() ? found->second : nullptr;
}

void ObjectIds::Forget(const void* object)
{
    ScopedLock lock;
    Table& table = GetTable();
    auto found = table.ids.find(object);
    if (found == table.ids.end())
        return;
    table.objects.erase(found->second);
    table.ids.erase(found);
}

size_t ObjectIds::GetCount()
{
    ScopedLock lock;
    return GetTable().ids.size();
}

}  // namespace zkf::debugger
