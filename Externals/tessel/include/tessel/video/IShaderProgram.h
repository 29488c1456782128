#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/io/IAttributeExchangingObject.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video {

class IBatcher;
class IVideoDriver;
struct SShaderVertexAttribute;

// A linked shader program as the material system sees it: an id, flags and
// the parameter tables of its two stages (0 vertex, 1 fragment). Parameters
// below a stage's first bindable index are supplied by the engine at draw
// time; the others are bound to material or global parameters by index, so
// the tables never reorder once a renderer holds the program. The concrete
// program (GLSL, or the null driver's placeholder without GL objects) owns
// the tables and describes them through setStage.
class IShaderProgram : public io::IAttributeExchangingObject {
public:
    // Bits of getFlags.
    static constexpr u16 FLAG_LINKED = 1;
    static constexpr u16 FLAG_HAS_DISCARD = 2;
    // Reads skin weights or indices and has bone matrices.
    static constexpr u16 FLAG_SKINNED = 4;
    // Neither skinned nor lit by irradiance in the vertex stage: its draws
    // may be merged into one batch.
    static constexpr u16 FLAG_PLAIN = 8;

    // The id of substitute programs and of programs that must not be
    // registered.
    static constexpr u16 SUBSTITUTE_ID = 0xFFFE;
    static constexpr u16 UNREGISTERED_ID = 0xFFFF;

    struct SStage {
        const SShaderParameterDef* parameters = nullptr;
        u16 firstBindable = 0;
        u16 count = 0;
    };

    IShaderProgram(u16 id, const char* name, IVideoDriver* driver);

    u16 getId() const { return m_id; }
    const std::string& getName() const { return m_name; }
    IVideoDriver* getVideoDriver() const { return m_driver; }
    u16 getFlags() const { return m_flags; }
    bool isPlain() const { return (m_flags & FLAG_PLAIN) != 0; }
    // Bit t for each engine vertex attribute t the program reads.
    u32 getVertexAttributeMask() const { return m_vertexAttributeMask; }

    // The vertex attributes the program reads, sorted by type; none before a
    // successful link.
    const SShaderVertexAttribute* getVertexAttributes() const { return m_vertexAttributes; }
    u8 getVertexAttributeCount() const { return m_vertexAttributeCount; }
    // The stage-0 parameters tied to vertex attribute record `attribute`:
    // the one that scales or transforms it, then every texture whose
    // coordinates it gives, in parameter order. `count` receives their
    // number; null when there are none.
    const u16* getAttributeLinks(u32 attribute, u32& count) const;

    // Stages 0 and 1; any other stage is empty.
    const SStage& getStage(u32 stage) const;
    // Null when the index is not below the stage's count.
    const SShaderParameterDef* getParameter(u32 stage, u32 index) const;
    // Gives parameter `index` of `stage` the semantic a renderer binds it
    // with, for a parameter whose own semantic was only read from its name:
    // name, value type, array size, location and unit stay; the flags and
    // the extra value are cleared, as they described the guessed semantic.
    // Every renderer that holds the program sees the change.
    void retagParameter(u32 stage, u32 index, u8 semantic);

    // The first parameter of `stage` at or after `start` with that semantic;
    // 0xFFFF when none.
    u16 getParameterIDBySemantic(u8 semantic, u32 stage, u16 start) const;
    // The first parameter of `stage` at or after `start` named `name`;
    // 0xFFFF when none, without interning a text nobody interned before.
    u16 findParameterByName(const char* name, u32 stage, u16 start) const;

    // The debugging replacements the driver may draw with instead: 1 the
    // trivial one (flat colour), 2 the derived one; null while not built.
    IShaderProgram* getSubstitute(u32 index) const { return index - 1 < 2 ? m_substitutes[index - 1].get() : nullptr; }
    // Sets substitute `index` (1 or 2) and matches its parameters to this
    // program's by name, stage by stage. A substitute parameter that no
    // parameter of this program matches is logged: nothing will feed it.
    void setSubstitute(u32 index, boost::intrusive_ptr<IShaderProgram> substitute);
    // For each parameter of `stage`, the index of the parameter of the same
    // name in substitute `index`'s stage, 0xFFFF for none; null while the
    // substitute is not set or the stage has no parameters.
    const u16* getSubstituteRemap(u32 index, u32 stage) const;

    // What a program asks of the substitute selection.
    enum ESubstituteRequest : u8 { ESR_NONE = 0, ESR_TRIVIAL = 1, ESR_DERIVED = 2, ESR_NEVER = 3 };
    u8 getSubstituteRequest() const { return m_substituteRequest; }
    void setSubstituteRequest(u8 request) { m_substituteRequest = request; }
    // The substitute (0 none, 1 trivial, 2 derived) chosen for the code
    // process-wide substitute mode x 4 + request; 0 for codes past the table.
    static u32 getSubstituteIndex(u32 code);
    // The same for this program; a chosen substitute that is not built yet
    // is built first through the driver's shader manager. The index comes
    // back whether or not the substitute could be built.
    u32 selectSubstitute(u32 code);

    // Where a binding list rewritten for a substitute is kept.
    struct SSubstituteBindings {
        std::vector<u32> entries;
        std::vector<u16> references;
    };
    // Rewrites binding entries (parameter reference in the low 16 bits,
    // source parameter in the high 16) of two groups [first, middle) and
    // [middle, end), and engine parameter references [references,
    // referencesEnd), for substitute `index` into `scratch`, and points the
    // five positions at the rewritten lists. Entries whose parameter has no
    // counterpart in the substitute are dropped; the others keep their stage
    // bits and source. Null, changing nothing, while the substitute is not
    // set; otherwise the substitute.
    IShaderProgram* remapBindings(u32 index, const u32*& first, const u32*& middle, const u32*& end,
                                  const u16*& references, const u16*& referencesEnd,
                                  SSubstituteBindings& scratch) const;

    // The batching object of this program, through its driver's shader
    // manager; null for a program the manager does not hold.
    boost::intrusive_ptr<IBatcher> getProgramInstance() const;

    // Recomputes the skinned and plain flags from the attribute mask and
    // the stage-0 parameters.
    virtual void updateFlags();
    // Lets go of the driver objects; the parameter tables stay, since
    // renderers index them.
    virtual void unload() = 0;

    // "Name" and "Id", group "Vertex Attributes" (one group per attribute
    // record), "VertexAttributeMask", groups "Stage 0" and "Stage 1" (the
    // parameter count and group "Parameters"), "HasDiscard"; concrete
    // programs add their own.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Reads back the name, the vertex attribute mask and a set discard flag.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    // The program owns `parameters`, which retagParameter may rewrite.
    void setStage(u32 stage, SShaderParameterDef* parameters, u16 firstBindable, u16 count);
    void setFlags(u16 flags) { m_flags = flags; }
    void setVertexAttributeMask(u32 mask) { m_vertexAttributeMask = mask; }
    void setVertexAttributes(const SShaderVertexAttribute* attributes, u8 count)
    {
        m_vertexAttributes = attributes;
        m_vertexAttributeCount = attributes ? count : 0;
    }
    // One offset per attribute record plus one, counted in 16-bit units
    // from `links`, then the entries the offsets delimit; null for none.
    void setAttributeLinks(const u16* links) { m_attributeLinks = links; }

private:
    IVideoDriver* m_driver;
    std::string m_name;
    SStage m_stages[2];
    // The same tables as the stages', writable for retagParameter.
    SShaderParameterDef* m_writableParameters[2] = {nullptr, nullptr};
    const SShaderVertexAttribute* m_vertexAttributes = nullptr;
    const u16* m_attributeLinks = nullptr;
    u8 m_vertexAttributeCount = 0;
    u32 m_vertexAttributeMask = 0;
    boost::intrusive_ptr<IShaderProgram> m_substitutes[2];
    // Per substitute: one allocation holding stage 0's remap table, then
    // stage 1's.
    std::unique_ptr<u16[]> m_substituteRemaps[2];
    u8 m_substituteRequest = ESR_NONE;
    u16 m_id;
    u16 m_flags = 0;
};

}  // namespace tessel::video
