#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "zkf/debugger/Module.h"
#include "zkf/debugger/Packet.h"

namespace zkf::debugger {

class VisualizerModule;

// A class of visualized objects the tool can switch off. Registered with the
// module on construction, for the life of the process.
class VisualizerCategory {
public:
    explicit VisualizerCategory(const char* name, bool enabled = true);

    const std::string& GetName() const { return mName; }
    bool IsEnabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    int32_t GetIndex() const { return mIndex; }

    // Every registered object without a category of its own, and the
    // immediate root.
    static VisualizerCategory& Default();
    // The objects drawn for one frame only.
    static VisualizerCategory& Immediate();

private:
    friend class VisualizerModule;
    struct Unregistered {};
    VisualizerCategory(Unregistered, const char* name);

    std::string mName;
    bool mEnabled;
    int32_t mIndex = -1;
};

// A shape for the tool to draw. Kinds 0 and 1 are triangle lists
// (`vertices` holds x, y, z per vertex; kind 1 indexes them with
// `indices`); kinds 2 to 6 carry 1, 2, 2, 3 and 2 of `values`; other kinds
// carry nothing.
struct VisualizerShape {
    int32_t kind = 0;
    const float* vertices = nullptr;
    int32_t vertexCount = 0;
    const int16_t* indices = nullptr;
    int32_t indexCount = 0;
    float values[3] = {0, 0, 0};
};

// Writes typed properties into a frame packet: a name, a type byte (the
// tweakable value types, plus 11 for geometry) and the value.
class VisualizerWriter {
public:
    enum : int8_t { kString = 3, kColor = 5, kMatrix = 10, kGeometry = 11 };

    explicit VisualizerWriter(PacketWriter& packet) : mPacket(packet) {}

    void WriteString(const char* name, const char* value);
    // The colour's four bytes in memory order.
    void WriteColor(const char* name, uint32_t color);
    // The flag the engine's matrices carry, then sixteen floats in memory
    // order.
    void WriteMatrix(const char* name, const float* sixteen, bool flag = false);
    void WriteGeometry(const char* name, const VisualizerShape& shape);

    // The shape's kind byte and data, without a property head.
    static void WriteShape(PacketWriter& packet, const VisualizerShape& shape);

private:
    PacketWriter& mPacket;
};

// An object of the program shown in the tool's 3D view and tree: registered
// from construction to destruction.
class Visualizable {
public:
    explicit Visualizable(VisualizerCategory* category = nullptr);
    virtual ~Visualizable();
    Visualizable(const Visualizable&) = delete;
    Visualizable& operator=(const Visualizable&) = delete;

    virtual Visualizable* GetParent() { return nullptr; }
    virtual const char* GetName() = 0;
    virtual void Describe(VisualizerWriter& writer) = 0;

    VisualizerCategory& GetCategory() const { return *mCategory; }

private:
    VisualizerCategory* mCategory;
};

// "VISUALZR": once per frame, while the tool has switched it on, every
// registered object of an enabled category, after the immediate objects
// drawn since the last frame.
class VisualizerModule : public Module {
public:
    enum : int32_t {
        kEnable = 0,
        kDisable = 1,
        kSwitchCategories = 2,
        kFrame = 3,
        kCategories = 4,
        kGeometry = 5,
    };

    static VisualizerModule* GetInstance();
    ~VisualizerModule() override;

    void RegisterCategory(VisualizerCategory* category);
    void RegisterObject(Visualizable* object);
    void UnregisterObject(Visualizable* object);

    // An object drawn for this frame only: holds the debugger lock from
    // ImmediateBegin to ImmediateEnd; between them the caller writes the
    // object's properties with GetImmediateWriter.
    void ImmediateBegin(const char* name);
    VisualizerWriter GetImmediateWriter() { return VisualizerWriter(mFrame); }
    void ImmediateEnd();
    // An immediate object with "Matrix", "Color" and "Geometry", when the
    // "<immediate>" category is on.
    void DrawGeometry(const char* name, const float* matrix, uint32_t color, const VisualizerShape& shape);
    void DrawNamedGeometry(const char* name, const float* matrix, uint32_t color, const char* shapeName);
    // Message 5 with one geometry property.
    void SendGeometry(const char* name, const VisualizerShape& shape);

    // Appends every registered object of an enabled category to the frame
    // packet and answers it; what Update sends while the tool watches.
    const PacketWriter& BuildFrame();

    bool IsEnabled() const { return mEnabled; }
    const std::vector<VisualizerCategory*>& GetCategories() const { return mCategories; }

    void Update() override;
    void OnMessage(int32_t type, PacketReader& reader) override;
    void OnConnect() override;
    void OnDisconnect() override;

private:
    friend class VisualizerCategory;
    friend class Visualizable;

    VisualizerModule();
    // The module without the objects GetInstance makes with it, for their
    // own constructors.
    static VisualizerModule* Raw();
    void WriteObjectHeader(Visualizable* object);
    void SendObjects();
    void SendCategories();
    void ResetFrame();

    bool mEnabled = false;
    uint64_t mStartTime;
    PacketWriter mFrame;
    std::set<Visualizable*> mObjects;
    std::vector<VisualizerCategory*> mCategories;
    bool mCategoriesChanged = true;
    VisualizerCategory* mDefault;
    VisualizerCategory* mImmediate;
};

}  // namespace zkf::debugger
