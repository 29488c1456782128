#pragma once

#include "tessel/core/tessel_types.h"

// The byte layout of binary Collada resources ("BRES" images inside ".bdae"
// packages), shared by the engine's reader and the writer under tools/bdae so
// that the two can never disagree. All integers are little-endian.
namespace tessel::collada::res::layout {

constexpr char Magic[4] = {'B', 'R', 'E', 'S'};
constexpr const char* VersionText = "0,0,0,893";

// Header fields (byte offsets from the start of the resource).
constexpr u32 HeaderSize = 44;
constexpr u32 HeaderMagic = 0;
constexpr u32 HeaderFlags = 6;       // u16; bit 15: relocated
constexpr u32 HeaderHeaderSize = 8;  // the relocation table starts here
constexpr u32 HeaderTotalSize = 12;
constexpr u32 HeaderRelocationCount = 16;
constexpr u32 HeaderBase = 20;       // bit 31: the file's address space
constexpr u32 HeaderTableSlot = 24;  // our files' first relocation entry names it
constexpr u32 HeaderStringsStart = 28;
constexpr u32 HeaderRoot = 32;  // stored reference to the root record
constexpr u32 HeaderDependencyName = 36;
constexpr u32 HeaderTailSize = 40;

constexpr u16 FlagRelocated = 0x8000;
constexpr u32 DependencyBit = 0x80000000u;
// A dependency name with its length word's padding: at most this many bytes.
constexpr u32 MaxDependencyName = 256;

// The database root record.
constexpr u32 RootSize = 220;
constexpr u32 RootVersion = 0;
constexpr u32 RootOwner = 4;
// The scene's up axis: 0 X, 1 Y, 2 Z.
constexpr u32 RootUpAxis = 12;
constexpr u32 RootPreloaded = 16;
constexpr u32 RootChannels = 40;
constexpr u32 RootBlockTable = 52;
constexpr u32 RootFlags = 56;
constexpr u32 RootCameras = 92;
constexpr u32 RootIkRecords = 100;
constexpr u32 RootLights = 108;
constexpr u32 RootImages = 116;
constexpr u32 RootEffects = 124;
constexpr u32 RootMaterials = 132;
constexpr u32 RootGeometries = 140;
constexpr u32 RootControllers = 148;
constexpr u32 RootParticleSystems = 156;
constexpr u32 RootNodeLibraries = 180;
constexpr u32 RootExternalFiles = 188;
constexpr u32 RootNodeBindings = 196;

// Element sizes of the root's counted arrays.
constexpr u32 ChannelSize = 32;
constexpr u32 CameraSize = 52;
constexpr u32 IkRecordSize = 16;
constexpr u32 LightSize = 48;
constexpr u32 ImageSize = 12;
constexpr u32 EffectSize = 312;
constexpr u32 MaterialSize = 48;
constexpr u32 GeometrySize = 16;
constexpr u32 ControllerSize = 12;
constexpr u32 NodeLibrarySize = 16;
constexpr u32 NodeSize = 80;
constexpr u32 ExternalFileSize = 4;
constexpr u32 NodeBindingSize = 8;
constexpr u32 BlockTableEntrySize = 32;
constexpr u32 ParticleSystemSize = 404;

// Named mesh node records (root array at 204): the geometry's reference
// ('#' and its id) and the two names the node keeps.
constexpr u32 RootNamedMeshNodes = 204;
constexpr u32 NamedMeshNodeSize = 32;
constexpr u32 NamedMeshNodeGeometry = 8;
constexpr u32 NamedMeshNodeFirstName = 24;
constexpr u32 NamedMeshNodeSecondName = 28;

// Scene instances (root array at 212): {type, self-relative data}; a visual
// scene's data holds the node library's reference at 4. Blended nodes (164)
// keep their kind byte at 8; controller scene nodes (172) their id at 0.
constexpr u32 RootSceneInstances = 212;
constexpr u32 SceneInstanceSize = 8;
constexpr u32 RootBlendedNodes = 164;
constexpr u32 BlendedNodeSize = 16;
constexpr u32 BlendedNodeKind = 8;
constexpr u32 RootControllerSceneNodes = 172;
constexpr u32 ControllerSceneNodeSize = 36;
// A controller scene node's description of its rotating billboard: the
// node's name, the quad's width and height, and the rotation's scale and
// offset (32-bit floats). Bytes 24 to 35 are reserved (zero).
constexpr u32 ControllerSceneNodeName = 4;
constexpr u32 ControllerSceneNodeWidth = 8;
constexpr u32 ControllerSceneNodeHeight = 12;
constexpr u32 ControllerSceneNodeRotationScale = 16;
constexpr u32 ControllerSceneNodeRotationOffset = 20;

// Camera records: the reference of the node the camera aims at.
constexpr u32 CameraTarget = 48;

// Node records and their instance entries {type, self-relative data}.
constexpr u32 NodeChildren = 56;
constexpr u32 NodeInstances = 64;
constexpr u32 InstanceEntrySize = 8;
// The level-of-detail instance's data: other file's id at 0, controller
// reference at 4, an embedded node at 8, further nodes at 88, further
// instance entries at 96, the controller (self-relative) at 104.
constexpr u32 LevelOfDetailInstance = 15;
constexpr u32 LevelOfDetailSize = 108;
constexpr u32 LevelOfDetailNode = 8;
constexpr u32 LevelOfDetailNodes = 88;
constexpr u32 LevelOfDetailInstances = 96;
constexpr u32 LevelOfDetailController = 104;
// Particle systems shaped like a mesh node: the kind byte, then the
// self-relative offset of the slot naming the node.
constexpr u32 ParticleShapeKind = 92;
constexpr u32 ParticleShape = 96;
// Blocks inside mesh data (one, then a counted array of parts that each hold
// one) and inside skin data (two).
constexpr u32 MeshInnerBlock = 48;
constexpr u32 MeshParts = 76;
constexpr u32 MeshPartSize = 76;
constexpr u32 MeshPartBlock = 44;
constexpr u32 SkinFirstBlock = 84;
constexpr u32 SkinSecondBlock = 108;

// Effect records: the id at 0 and again at 4 (the copy the effect table
// reads), techniques, parameters, the technique map block, the technique
// modifier block and the byte passed on when each technique is closed.
constexpr u32 EffectId = 4;
constexpr u32 EffectTechniques = 84;
constexpr u32 EffectParameters = 92;
constexpr u32 EffectTechniqueMap = 100;
constexpr u32 EffectModifiers = 124;
constexpr u32 EffectCloseValue = 156;
constexpr u32 EffectTechniqueSize = 16;
constexpr u32 EffectTechniquePasses = 4;
constexpr u32 EffectTechniqueCloseValue = 12;  // u16
constexpr u32 EffectParameterSize = 24;
constexpr u32 EffectParameterColladaType = 4;
constexpr u32 EffectParameterEngineType = 8;
constexpr u32 EffectParameterDimensions = 12;
constexpr u32 EffectParameterElementCount = 16;  // self-relative to a u32
constexpr u32 EffectParameterValues = 20;        // self-relative
// Material parameter records keep their Collada type at 8; the element
// count and values as the effect's.
constexpr u32 MaterialParameterColladaType = 8;
// Material records: the effect's file name at 8, its URL ("#id") at 12, the
// parameter records {count, self-relative first} at 16, the group byte at 36.
constexpr u32 MaterialEffectFile = 8;
constexpr u32 MaterialEffectUrl = 12;
constexpr u32 MaterialParameters = 16;
constexpr u32 MaterialGroup = 36;
constexpr u32 EffectPassSize = 148;
constexpr u32 EffectPassStages[2] = {0, 28};
constexpr u32 EffectPassRenderState = 56;
constexpr u32 EffectStageSize = 28;
constexpr u32 EffectStageFile = 0;
constexpr u32 EffectStageDefines = 8;
constexpr u32 EffectStageBindings = 12;
constexpr u32 EffectStageGlobalBindings = 20;
constexpr u32 EffectBindingSize = 8;  // {symbol, u16 index or u32 global id}
// Technique map block: {level count, self-relative level names}, {technique
// count n, self-relative n names}, a used word, self-relative level rows of
// n bytes each.
constexpr u32 TechniqueMapLevels = 0;
constexpr u32 TechniqueMapNames = 8;
constexpr u32 TechniqueMapUsed = 16;
constexpr u32 TechniqueMapRows = 20;
// Technique modifier block: u8 count, self-relative names at 4, a word that
// is 0 without modifiers, self-relative table of self-relative pointers to
// the modifier records, the combination count, self-relative combination
// masks (bytes) and the table of pointers to the combination records.
constexpr u32 ModifierBlockCount = 0;
constexpr u32 ModifierBlockNames = 4;
constexpr u32 ModifierBlockPresent = 8;
constexpr u32 ModifierBlockRecords = 12;
constexpr u32 ModifierBlockCombinationCount = 16;
constexpr u32 ModifierBlockCombinationMasks = 20;
constexpr u32 ModifierBlockCombinations = 28;
// Modifier (and combination) records: per stage {file, define count at 8,
// self-relative defines {name, value} at 12}, the two define-drop bytes, the
// render-state override record.
constexpr u32 ModifierStageSize = 16;
constexpr u32 ModifierStageDefines = 8;
constexpr u32 ModifierDefineSize = 8;
constexpr u32 ModifierDropDefines = 32;
constexpr u32 ModifierOverrides = 36;

// On-demand data block record.
constexpr u32 BlockSize = 24;
constexpr u32 BlockRefCount = 0;
constexpr u32 BlockRelocationCount = 4;  // i16
constexpr u32 BlockKept = 6;             // u8
constexpr u32 BlockPosition = 8;
constexpr u32 BlockUnpackedSize = 12;
constexpr u32 BlockPackedSize = 16;
constexpr u32 BlockData = 20;  // a handle into the file's side table

// Package entries.
constexpr const char* EntryVersion = "version.nfo";
constexpr const char* EntryQuantized = "little_endian_quantized.bdae";
constexpr const char* EntryNotQuantized = "little_endian_not_quantized.bdae";
constexpr u32 ZipSignature = 0x04034b50u;

// The root's animation fields: a flag set when every channel reads one
// key-time array (one key search then serves every track), a self-relative
// offset to the event track (0 = none), and the clip table: clip count and
// self-relative offset to the 16-byte clip records (name as a stored
// reference, start, end and auxiliary time in whole milliseconds), then the
// count and offset of the clips' 16-bit indices sorted by start.
constexpr u32 RootSharedKeyTimes = 20;
constexpr u32 RootEventTrack = 48;
constexpr u32 RootClips = 60;
constexpr u32 ClipSize = 16;
constexpr u32 ClipTableSize = 16;
// The animation's whole-range record: a clip record (name, start, end,
// auxiliary time) spanning the whole animation, the clip of requests made
// without a clip table. It fills the root's words 24 to 39, before the
// channels; word 76 starts the extra-object array.
constexpr u32 RootWholeRange = 24;
// Root flag bit of files exported with "-stream_animations": the animation
// blocks stay in the package until they are needed.
constexpr u32 RootFlagStreamedAnimations = 2;
// Block table entries: first and last key time (signed milliseconds), then
// the block's 24-byte on-demand record.
constexpr u32 BlockTableFirst = 0;
constexpr u32 BlockTableLast = 4;
constexpr u32 BlockTableRecord = 8;
// A channel's samplers: count, then a self-relative offset to the 32-byte
// sampler records; each sampler keeps the target type of the component it
// animates at offset 8.
constexpr u32 ChannelSamplerCount = 4;
constexpr u32 ChannelSamplers = 8;
constexpr u32 SamplerSize = 32;
constexpr u32 SamplerTargetType = 8;
// Event track: key-time encoding, unused, key count, self-relative offset to
// the key times, list count, self-relative offset to the 8-byte lists (name
// count, self-relative offset to that many name references).
constexpr u32 EventTrackSize = 24;
// Mesh data (the block of a geometry record): five per-input arrays, each a
// {count, self-relative first} pair whose self-relative half sits at the
// offset named, of one 32-bit word per input number; the vertex data block;
// the vertex buffer's side-table handle (0: none yet); the primitive groups;
// the bounding box (six floats, minimum then maximum).
constexpr u32 MeshStrides = 12;
constexpr u32 MeshInputOffsets = 20;
constexpr u32 MeshValueTypes = 28;
constexpr u32 MeshComponentCounts = 36;
constexpr u32 MeshDecodes = 44;  // elements: self-relative, 0 = none
constexpr u32 MeshVertexBuffer = 72;
constexpr u32 MeshBox = 84;
constexpr u32 MeshHeaderSize = 108;
constexpr u32 MeshDecodeSize = 24;  // scale, then offset: three floats each
// Primitive group records (MeshPartSize bytes): kind, signed input numbers
// (position, normal, two colours, four texture coordinates, four binormals,
// four tangents, skin weights, skin indices), the smallest and largest
// vertex index, the index count, the index data block (MeshPartBlock), the
// kept mesh buffer and the index buffer's side-table handle.
constexpr u32 MeshPartKind = 0;
constexpr u32 MeshPartPosition = 12;
constexpr u32 MeshPartNormal = 13;
constexpr u32 MeshPartColors = 14;
constexpr u32 MeshPartTexCoords = 16;
constexpr u32 MeshPartBinormals = 20;
constexpr u32 MeshPartTangents = 24;
constexpr u32 MeshPartSkinWeights = 28;
constexpr u32 MeshPartSkinIndices = 29;
constexpr u32 MeshPartSmallest = 32;
constexpr u32 MeshPartLargest = 36;
constexpr u32 MeshPartIndexCount = 40;
constexpr u32 MeshPartKeptBuffer = 68;
constexpr u32 MeshPartIndexBuffer = 72;

}  // namespace tessel::collada::res::layout
