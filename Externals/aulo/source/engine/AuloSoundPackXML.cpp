/*
 * Holds one sound pack described in XML and hands its contents to the engine as parameter structs.
 * A load, from a file or from text in memory, empties the data object, lets LoadXML_Tiny fill it
 * and empties it again on failure, so a failed load leaves no entries behind. The Register methods
 * then give the groups and banks to the engine instance, and the getters fill a caller's struct
 * from one entry by index. They pass on the pack's own pointers, so take these as valid only until
 * the next load or the destructor.
 */
#include "aulo/engine/AuloSoundPackXML.h"

#include "aulo/core/Memory.h"
#include "aulo/engine/AuloEngine.h"
#include "aulo/engine/AuloSoundPackXMLInternalData.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/GroupParams.h"
#include "aulo/engine/PriorityBankParams.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"

namespace aulo {

// The allocation may yield null, so the methods that use mData test it first, directly or through
// the counts.
AuloSoundPackXML::AuloSoundPackXML() : mData(AULO_NEW(AuloSoundPackXMLInternalData)) {}

AuloSoundPackXML::~AuloSoundPackXML()
{
    Delete(mData);
}

bool AuloSoundPackXML::LoadXML(const char* fileName)
{
    if (!mData) {
        return false;
    }
    // Emptying comes before the file is opened, so a missing file also leaves an empty pack
    // instead of the previous one.
    mData->Clear();
    FileSystemInterface* files = GetFileSystem();
    FileInterface* file = files && fileName ? files->OpenFile(fileName, FileSystemInterface::kModeReadBinary) : nullptr;
    if (!file) {
        return false;
    }
    // The whole file and a terminator after it; an empty file or one whose
    // size is unknown reads nothing.
    const int64_t size = file->QuerySize();
    char* text = size > 0 ? static_cast<char*>(AULO_ALLOC(static_cast<size_t>(size) + 1)) : nullptr;
    const bool read = text && file->ReadExactly(text, static_cast<size_t>(size));
    // Closed before the result is looked at, so the success and failure paths share one close.
    files->CloseFile(file);
    if (!read) {
        MemoryImpl::Free(text);
        return false;
    }
    text[size] = '\0';
    const bool loaded = LoadXML_Tiny(text, *mData);
    // The text can go now: what the pack keeps was copied out of it during the parse.
    MemoryImpl::Free(text);
    if (!loaded) {
        // A descriptor refused early returns from the parser without a clean-up of its own.
        mData->Clear();
    }
    return loaded;
}

bool AuloSoundPackXML::LoadXMLText(const char* text)
{
    if (!mData) {
        return false;
    }
    mData->Clear();
    if (!text || !LoadXML_Tiny(text, *mData)) {
        mData->Clear();
        return false;
    }
    return true;
}

// Walks the groups in pack order. A parent named in the XML has a lower index than its child, so
// it is handed over first. Stops with false at the first group the engine refuses; a pack without
// groups succeeds.
bool AuloSoundPackXML::RegisterGroups()
{
    if (!mData) {
        return false;
    }
    AuloEngine* engine = AuloEngine::GetInstance();
    if (!engine) {
        return false;
    }
    const int32_t count = GetGroupCount();
    for (int32_t i = 0; i < count; ++i) {
        GroupParams params;
        params.name = nullptr;
        GetGroupParams(i, params);
        // Entry 0 sets the engine's group 0 and is not added: three groups make one SetGroup call
        // and two AddGroup calls.
        if (i == 0) {
            engine->SetGroup(0, params);
        } else if (engine->AddGroup(params) == -1) {
            return false;
        }
    }
    return true;
}

bool AuloSoundPackXML::RegisterBanks()
{
    if (!mData) {
        return false;
    }
    AuloEngine* engine = AuloEngine::GetInstance();
    if (!engine) {
        return false;
    }
    const int32_t count = GetBankCount();
    for (int32_t i = 0; i < count; ++i) {
        PriorityBankParams params;
        params.maxPlaybacks = -1;
        GetBankParams(i, params);
        if (i == 0) {
            engine->SetPriorityBank(0, params);
        } else if (engine->AddPriorityBank(params) == -1) {
            return false;
        }
    }
    return true;
}

bool AuloSoundPackXML::GetGroupParams(int32_t index, GroupParams& params) const
{
    if (index < 0 || index >= GetGroupCount()) {
        return false;
    }
    const GroupXMLDef& group = mData->groups[index];
    params.name = group.name;
    params.parent = group.parent;
    params.gain = group.gain;
    params.enabled = group.enabled;
    return true;
}

bool AuloSoundPackXML::GetBankParams(int32_t index, PriorityBankParams& params) const
{
    if (index < 0 || index >= GetBankCount()) {
        return false;
    }
    const BankXMLDef& bank = mData->banks[index];
    params.label = bank.label;
    params.threshold = bank.threshold;
    params.maxPlaybacks = bank.maxPlaybacks;
    params.behaviour = bank.behaviour;
    params.parent = bank.parent;
    // Tells whether the XML gave a priority that reads as a number; otherwise the priority is the
    // bank's default.
    params.priorityFlag = bank.hasPriority;
    params.priority = bank.priority;
    return true;
}

int32_t AuloSoundPackXML::GetSoundCount() const
{
    return mData ? static_cast<int32_t>(mData->sounds.size()) : 0;
}

int32_t AuloSoundPackXML::GetGroupCount() const
{
    // Zero without a data object, so the index checks in the getters turn down every index then
    // and need no mData test.
    return mData ? static_cast<int32_t>(mData->groups.size()) : 0;
}

int32_t AuloSoundPackXML::GetBankCount() const
{
    return mData ? static_cast<int32_t>(mData->banks.size()) : 0;
}

int32_t AuloSoundPackXML::GetEventCount() const
{
    return mData ? static_cast<int32_t>(mData->events.size()) : 0;
}

bool AuloSoundPackXML::GetDataSourceParams(int32_t index, DataSourceParams& params) const
{
    if (index < 0 || index >= GetSoundCount()) {
        return false;
    }
    const SoundXMLDef& sound = mData->sounds[index];
    params.streamType = AuloEngine::kStreamCFile;
    params.streamArgument = sound.fileName;
    params.decoderType = sound.decoderType;
    params.decoderArgument = nullptr;
    params.loadingFlags = sound.loadingFlags;
    // The pack index travels as the user id, which leads back from a data source to its sound.
    params.userId = index;
    params.groupId = sound.group;
    params.customParameterCount = sound.customParameterCount;
    params.customParameters = sound.customParameters;
    return true;
}

bool AuloSoundPackXML::GetEmitterParams(int32_t index, EmitterParams& params) const
{
    if (index < 0 || index >= GetSoundCount()) {
        return false;
    }
    const SoundXMLDef& sound = mData->sounds[index];
    params.gain = sound.baseGain;
    params.minGainModifier = sound.minGainModifier;
    params.maxGainModifier = sound.maxGainModifier;
    params.gainModifier = sound.gainModulation;
    params.pitch = sound.basePitch;
    params.minPitchCents = sound.minPitchModifier;
    params.maxPitchCents = sound.maxPitchModifier;
    params.pitchModifier = sound.pitchModulation;
    params.loop = sound.loop;
    // The engine numbers groups and banks itself: ask it by name.
    AuloEngine* engine = AuloEngine::GetInstance();
    // In a pack without groups or banks an index of 0 is already out of range, so the name stays
    // null and the id below becomes -1.
    const char* groupName = sound.group < GetGroupCount() ? mData->groups[sound.group].name : nullptr;
    const char* bankLabel = sound.bank < GetBankCount() ? mData->banks[sound.bank].label : nullptr;
    params.groupId = engine && groupName ? engine->GetGroupId(groupName) : -1;
    params.priorityBankId = engine && bankLabel ? engine->GetPriorityBankId(bankLabel) : -1;
    params.priority = sound.priority;
    params.is3D = sound.mode3D != 0;
    // Mode 1 places the sound in the world; the others follow the listener
    // (an unpositioned sound is not 3D at all).
    params.params3D.positioning = sound.mode3D != 1 ? 1 : 0;
    params.params3D.maxDistance = sound.maxDistance;
    params.params3D.referenceDistance = sound.referenceDistance;
    params.params3D.rolloff = sound.rolloff;
    params.busName = sound.bus;
    params.killOnResume = sound.killOnResume;
    params.fadeOnPlaySeconds = sound.fadeOnPlay;
    params.fadeOnStopSeconds = sound.fadeOnStop;
    params.userId = index;
    params.reservedPair = nullptr;
    params.reserved[0] = 0;
    params.reserved[1] = 0;
    params.customParameterCount = sound.customParameterCount;
    params.customParameters = sound.customParameters;
    return true;
}

}  // namespace aulo
