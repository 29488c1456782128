/*
 * Turns the XML text of a sound pack into the records that AuloSoundPackXML serves. LoadXML_Tiny
 * checks the root, the config and the four section sizes before it writes anything, then reads
 * config, groups, banks, sounds and events in that order. The order matters: sounds look up groups
 * and banks and inherit group values, and events look up sounds through hashes that must be sorted
 * first. The query helpers write their target only when the attribute can be read, which is how
 * defaults and inherited values survive. A refused text copy or label hash throws std::bad_alloc
 * and fails the load.
 */
#include <tinyxml.h>

#include <locale.h>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "aulo/core/Memory.h"
#include "aulo/core/Random.h"
#include "aulo/engine/AuloSoundPackXML.h"
#include "aulo/engine/AuloSoundPackXMLInternalData.h"

namespace aulo {

namespace {

using Table = AuloSoundPackXMLInternalData;

// A copy of the text in the engine's allocator; a refused block fails the
// whole load, which catches this.
char* PackCopy(const char* text)
{
    // A missing attribute becomes an empty text, so a field filled here is not null.
    char* copy = AULO_COPY_TEXT(text ? text : "");
    if (!copy) {
        throw std::bad_alloc();
    }
    return copy;
}

bool PackQueryInt(const TiXmlElement* element, const char* name, int32_t* value)
{
    int read = 0;
    if (element->QueryIntAttribute(name, &read) != TIXML_SUCCESS) {
        return false;
    }
    *value = read;
    return true;
}

// Reals are written with a decimal point whatever the user's locale.
bool PackQueryReal(const TiXmlElement* element, const char* name, float* value)
{
    // The locale object is made once and kept. uselocale switches only the calling thread, so
    // other threads keep their number format, and the previous locale must be put back before any
    // return. If newlocale fails, the query runs in the current locale.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const locale_t previous = cLocale ? uselocale(cLocale) : locale_t(0);
    double read = 0.0;
    const int result = element->QueryDoubleAttribute(name, &read);
    if (cLocale) {
        uselocale(previous);
    }
    if (result != TIXML_SUCCESS) {
        return false;
    }
    *value = static_cast<float>(read);
    return true;
}

// Gains are written in decibels.
void PackQueryDecibels(const TiXmlElement* element, const char* name, float* value)
{
    // The result is a linear factor, 10 to the power dB / 20: 0 gives 1, 20 gives 10 and -6 about
    // 0.5.
    float decibels = 0.0f;
    if (PackQueryReal(element, name, &decibels)) {
        *value = static_cast<float>(std::pow(10.0, static_cast<double>(decibels * 0.05f)));
    }
}

// Base pitches are written in cents.
void PackQueryCents(const TiXmlElement* element, const char* name, float* value)
{
    // The result is a frequency ratio, 2 to the power cents / 1200: 1200 gives 2, -1200 gives 0.5
    // and 0 gives 1.
    float cents = 0.0f;
    if (PackQueryReal(element, name, &cents)) {
        *value = static_cast<float>(std::pow(2.0, static_cast<double>(cents * 0.00083333335f)));
    }
}

// Switches read their first character: `off` turns them off, anything else on.
void PackQuerySwitch(const TiXmlElement* element, const char* name, char off, bool* value)
{
    // The comparison is case-sensitive: with 'n' as the off character "no" is off, while "No" and
    // an empty text are on.
    if (const char* text = element->Attribute(name)) {
        *value = text[0] != off;
    }
}

// The number of a word in `words` (exact, case-sensitive) into `value`;
// unknown words leave it.
template <typename T>
void PackQueryWord(const TiXmlElement* element, const char* name,
                   std::initializer_list<std::pair<const char*, int>> words, T* value)
{
    const char* text = element->Attribute(name);
    if (!text) {
        return;
    }
    for (const auto& [word, number] : words) {
        if (std::strcmp(text, word) == 0) {
            *value = static_cast<T>(number);
            return;
        }
    }
}

// "a,b,,c" becomes four texts in one buffer; an empty text none.
void PackCustomParameters(const char* text, int32_t& count, char**& list)
{
    if (!text || !text[0]) {
        return;
    }
    int32_t commas = 0;
    for (const char* p = text; *p; ++p) {
        commas += *p == ',';
    }
    const size_t length = std::strlen(text);
    char** made = static_cast<char**>(AULO_ALLOC(sizeof(char*) * (static_cast<size_t>(commas) + 1)));
    char* buffer = static_cast<char*>(AULO_ALLOC(length + 1));
    // Failure here is mild: the item is read without custom parameters and the load goes on,
    // unlike after a failed PackCopy.
    if (!made || !buffer) {
        MemoryImpl::Free(made);
        MemoryImpl::Free(buffer);
        count = 0;
        return;
    }
    std::memcpy(buffer, text, length + 1);
    int32_t next = 0;
    // The first entry is the start of the buffer, and FreeCustomParameters frees the buffer
    // through it.
    made[next++] = buffer;
    // A comma turned into a terminator does not end the loop, because p has moved on before the
    // next test.
    for (char* p = buffer; *p; ++p) {
        if (*p == ',') {
            *p = '\0';
            made[next++] = p + 1;
        }
    }
    count = commas + 1;
    list = made;
}

// The items of a section: its first child of the item's name and every
// element after it.
const TiXmlElement* PackFirstItem(const TiXmlElement* section, const char* item)
{
    return section->FirstChildElement(item);
}

// Searches only the first `before` groups. For a parent these are the groups already read, so it
// must stand earlier in the XML than its child. A name that is not found gives 0, the same as a
// match on the first group.
int32_t PackFindNamed(const char* name, int32_t before, const PackVector<GroupXMLDef>& groups)
{
    for (int32_t i = 0; i < before; ++i) {
        if (Table::SameLabel(groups[i].name, name)) {
            return i;
        }
    }
    return 0;
}

// The same rule for banks: the first match wins and an unknown label falls back to 0.
int32_t PackFindLabelled(const char* label, int32_t before, const PackVector<BankXMLDef>& banks)
{
    for (int32_t i = 0; i < before; ++i) {
        if (Table::SameLabel(banks[i].label, label)) {
            return i;
        }
    }
    return 0;
}

void PackReadConfig(const TiXmlElement* config, Table& data)
{
    // Clearing first frees the texts of an earlier pack and sets the version to zeros, so "2.1"
    // reads as 2, 1, 0.
    data.ClearConfig();
    if (const char* version = config->Attribute("apiversion")) {
        const char* p = version;
        for (int part = 0; part < 3; ++part) {
            char* end = nullptr;
            const long number = std::strtol(p, &end, 10);
            if (end == p) {
                break;
            }
            data.apiVersion[part] = static_cast<int32_t>(number);
            if (*end != '.') {
                break;
            }
            p = end + 1;
        }
    }
    if (const char* text = config->Attribute("console")) {
        data.console = PackCopy(text);
    }
    if (const char* text = config->Attribute("nameofgame")) {
        data.gameName = PackCopy(text);
    }
    if (const char* text = config->Attribute("descriptorversion")) {
        data.descriptorVersion = PackCopy(text);
    }
}

void PackReadGroup(const TiXmlElement* item, int32_t index, Table& data)
{
    GroupXMLDef& group = data.groups[index];
    group.name = PackCopy(item->Attribute("name"));
    group.bus = PackCopy(item->Attribute("bus"));
    if (const char* mode = item->Attribute("mode3d")) {
        group.mode3D = mode[0] == 'y' ? 1 : mode[0] == 'r' ? 2 : 0;
    }
    if (const char* parent = item->Attribute("parent")) {
        // With its own index as the limit, a later group can't become its own parent or form a
        // loop with others.
        group.parent = PackFindNamed(parent, index, data.groups);
    }
    PackQueryDecibels(item, "gain", &group.gain);
    PackQuerySwitch(item, "enable", 'n', &group.enabled);
    PackQueryReal(item, "refdistance", &group.referenceDistance);
    PackQueryReal(item, "maxdistance", &group.maxDistance);
    PackQueryReal(item, "rolloff", &group.rolloff);
    PackQueryDecibels(item, "basegain", &group.baseGain);
    PackQueryCents(item, "basepitch", &group.basePitch);
    PackQueryDecibels(item, "maxgainmod", &group.maxGainModifier);
    // Pitch modifiers stay in cents, whereas the base pitch above has become a ratio.
    PackQueryReal(item, "maxpitchmod", &group.maxPitchModifier);
    PackQueryDecibels(item, "mingainmod", &group.minGainModifier);
    PackQueryReal(item, "minpitchmod", &group.minPitchModifier);
    PackQuerySwitch(item, "killonresume", 'n', &group.killOnResume);
    PackQueryReal(item, "fadeonplay", &group.fadeOnPlay);
    PackQueryReal(item, "fadeonstop", &group.fadeOnStop);
}

void PackReadBank(const TiXmlElement* item, int32_t index, Table& data)
{
    BankXMLDef& bank = data.banks[index];
    bank.label = PackCopy(item->Attribute("label"));
    PackQueryInt(item, "maxplaybacks", &bank.maxPlaybacks);
    PackQueryInt(item, "threshold", &bank.threshold);
    PackQueryWord(item, "behaviour",
                  {{"steal oldest", 0},
                   {"steal lowest priority", 1},
                   {"steal low. prio. or old. same prio", 2},
                   {"steal quietest", 3}},
                  &bank.behaviour);
    if (const char* parent = item->Attribute("parent")) {
        bank.parent = PackFindLabelled(parent, index, data.banks);
    }
    // True only if the attribute was there and numeric, so a bank without it can be told from one
    // whose priority equals the default.
    bank.hasPriority = PackQueryInt(item, "priority", &bank.priority);
}

// Serves sounds without a file name: type 2 and the label "door" give "door.ogg". Null for other
// types leaves the name as it was.
const char* PackExtension(int32_t decoderType)
{
    switch (decoderType) {
    case 1:
        return ".wav";
    case 2:
        return ".ogg";
    case 3:
        return ".mpc";
    case 4:
        return ".aln";
    case 5:
        return ".bcwav";
    default:
        return nullptr;
    }
}

void PackReadSound(const TiXmlElement* item, int32_t index, Table& data)
{
    SoundXMLDef& sound = data.sounds[index];
    const int32_t groupCount = static_cast<int32_t>(data.groups.size());
    const int32_t bankCount = static_cast<int32_t>(data.banks.size());
    sound.label = PackCopy(item->Attribute("label"));
    // PackCopy has already made a missing label empty, so the attribute itself is asked; without
    // it the hash slot stays as resize made it.
    if (item->Attribute("label")) {
        bool ok = false;
        const uint32_t hash = data.HashLabel(sound.label, 0, &ok);
        if (!ok) {
            throw std::bad_alloc();
        }
        // The later sort moves the entry away from this slot, so it carries the index of its
        // sound.
        data.soundHashes[index] = {hash, index};
    }
    if (const char* bank = item->Attribute("bank")) {
        sound.bank = PackFindLabelled(bank, bankCount, data.banks);
    }
    if (const char* group = item->Attribute("group")) {
        sound.group = PackFindNamed(group, groupCount, data.groups);
    }
    // A pack without groups has nothing at index 0, so the sound then inherits from a
    // default-constructed group.
    static const GroupXMLDef kNoGroup;
    const GroupXMLDef& group = sound.group < groupCount ? data.groups[sound.group] : kNoGroup;
    PackQueryInt(item, "priority", &sound.priority);
    if (const char* loop = item->Attribute("loop")) {
        sound.loop = loop[0] == 'y' || loop[0] == 'Y';
    }
    PackQueryWord(item, "format",
                  {{"pcm", 1}, {"adpcm", 1}, {"ogg", 2}, {"mpc8", 3}, {"mpc", 3}, {"aln", 4}, {"bcwav", 5}},
                  &sound.decoderType);
    PackQueryWord(item, "loadingflags", {{"none", 0}, {"load to ram", 1}, {"load and decode", 2}}, &sound.loadingFlags);
    if (const char* fileName = item->Attribute("filename")) {
        sound.fileName = PackCopy(fileName);
    } else if (const char* extension = PackExtension(sound.decoderType)) {
        sound.fileName = PackCopy((std::string(sound.label) + extension).c_str());
    }
    const char* bus = item->Attribute("bus");
    // Inherited only when the attribute is absent: an empty bus attribute gives the sound an empty
    // bus whatever its group says.
    sound.bus = PackCopy(bus ? bus : group.bus);
    sound.mode3D = group.mode3D;
    if (const char* mode = item->Attribute("mode3d")) {
        sound.mode3D = mode[0] == 'y' ? 1 : mode[0] == 'r' ? 2 : mode[0] == 'n' ? 0 : group.mode3D;
    }
    // From here on the group's value is set first and the attribute then overwrites it; swapping
    // the two would lose the sound's own setting. With a group maxdistance of 50, a sound that
    // gives 20 gets 20 and one that gives none gets 50.
    sound.referenceDistance = group.referenceDistance;
    sound.maxDistance = group.maxDistance;
    sound.rolloff = group.rolloff;
    PackQueryReal(item, "refdistance", &sound.referenceDistance);
    PackQueryReal(item, "maxdistance", &sound.maxDistance);
    PackQueryReal(item, "rolloff", &sound.rolloff);
    sound.baseGain = group.baseGain;
    sound.minGainModifier = group.minGainModifier;
    sound.maxGainModifier = group.maxGainModifier;
    PackQueryDecibels(item, "basegain", &sound.baseGain);
    PackQueryDecibels(item, "mingainmod", &sound.minGainModifier);
    PackQueryDecibels(item, "maxgainmod", &sound.maxGainModifier);
    // Worked out after the overrides. The modifiers are linear factors here, so 1 means no change,
    // and 0 dB converts to exactly 1, which lets the comparison be exact.
    sound.gainModulation = sound.minGainModifier != 1.0f || sound.maxGainModifier != 1.0f;
    sound.basePitch = group.basePitch;
    PackQueryCents(item, "basepitch", &sound.basePitch);
    sound.minPitchModifier = group.minPitchModifier;
    sound.maxPitchModifier = group.maxPitchModifier;
    PackQueryReal(item, "minpitchmod", &sound.minPitchModifier);
    PackQueryReal(item, "maxpitchmod", &sound.maxPitchModifier);
    // The neutral value is 0 and not 1, as these are still cents.
    sound.pitchModulation = sound.minPitchModifier != 0.0f || sound.maxPitchModifier != 0.0f;
    sound.killOnResume = group.killOnResume;
    PackQuerySwitch(item, "killonresume", 'n', &sound.killOnResume);
    sound.fadeOnPlay = group.fadeOnPlay;
    sound.fadeOnStop = group.fadeOnStop;
    PackQueryReal(item, "fadeonplay", &sound.fadeOnPlay);
    PackQueryReal(item, "fadeonstop", &sound.fadeOnStop);
    PackCustomParameters(item->Attribute("customparam"), sound.customParameterCount, sound.customParameters);
}

// Clamps instead of wrapping: 40000 becomes 32767, where a bare cast would give -25536.
int16_t PackShort(long value)
{
    return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

void PackReadEvent(const TiXmlElement* item, int32_t index, Table& data)
{
    EventXMLDef& event = data.events[index];
    event.label = PackCopy(item->Attribute("label"));
    if (item->Attribute("label")) {
        bool ok = false;
        const uint32_t hash = data.HashLabel(event.label, 0, &ok);
        if (!ok) {
            throw std::bad_alloc();
        }
        data.eventHashes[index] = {hash, index};
    }
    PackQueryWord(item, "type", {{"random", 0}, {"playlist", 1}, {"pl_random", 2}}, &event.type);
    if (const char* value = item->Attribute("value")) {
        std::string label;
        // The terminator goes through the same branch as a separator, so the last label is handled
        // too. In "a, b" the blank after the comma meets an empty label and adds nothing.
        for (const char* p = value;; ++p) {
            if (*p && *p != ' ' && *p != ',') {
                label += *p;
                continue;
            }
            if (!label.empty()) {
                // The search bisects the sound hashes, so they must be sorted by now. A label that
                // is not found is dropped, and a sound named twice is listed twice.
                const int32_t sound = data.FindItemIndex(label.c_str(), Table::kSounds);
                if (sound >= 0) {
                    event.sounds.push_back(sound);
                }
                label.clear();
            }
            if (!*p) {
                break;
            }
        }
    }
    const long candidates = static_cast<long>(event.sounds.size());
    // Resolving a random event then never allocates.
    event.history.reserve(event.sounds.size() + 1);
    if (const char* params = item->Attribute("params")) {
        const char* p = params;
        // Reads up to two numbers, the repeat depth and then the probability. With 3 candidates
        // "5;80" gives depth 3 and probability 80; "5" alone leaves the probability at its
        // default.
        for (int number = 0; number < 2; ++number) {
            while (*p == ' ' || *p == ';') {
                ++p;
            }
            char* end = nullptr;
            const long read = std::strtol(p, &end, 10);
            if (end == p) {
                break;
            }
            if (number == 0) {
                event.noRepeatDepth = PackShort(read > candidates ? candidates : read);
            } else {
                // ResolveEvent lets a trigger through when Random() % 100 is below this, so 100
                // suppresses nothing.
                event.probability = PackShort(read > 100 ? 100 : read);
            }
            p = end;
        }
    }
    PackQueryReal(item, "cooldownvalue", &event.cooldown);
    PackQueryWord(item, "cooldowntype", {{"time", 0}, {"plays", 1}}, &event.cooldownType);
    PackCustomParameters(item->Attribute("customparam"), event.customParameterCount, event.customParameters);
    // A playlist starts with its first entry; one with a random start picks
    // it (an event without candidates starts at 0).
    if (event.type == EventXMLDef::kPlaylistRandomStart) {
        event.position = candidates > 0 ? PackShort(Random() % candidates) : 0;
    } else {
        // One past the end: ResolveEvent finds the position out of range on the first trigger and
        // wraps it to 0.
        event.position = PackShort(candidates);
    }
}

// A section's "size" and items, checked before anything is read: a missing
// section or size, a negative size, a size no descriptor of this length could
// mean, and more items than the size refuse the descriptor.
bool PackSectionSize(const TiXmlElement* root, const char* section, const char* item, size_t textLength, int32_t* size,
                     const TiXmlElement** first)
{
    const TiXmlElement* element = root->FirstChildElement(section);
    if (!element || !PackQueryInt(element, "size", size) || *size < 0 || static_cast<size_t>(*size) > textLength) {
        return false;
    }
    *first = PackFirstItem(element, item);
    int32_t items = 0;
    for (const TiXmlElement* e = *first; e; e = e->NextSiblingElement()) {
        // The readers index the resized vectors without a check, so this bound keeps them in
        // range. A size of 3 with 2 items passes and leaves the third record at its defaults.
        if (++items > *size) {
            return false;
        }
    }
    return true;
}

}  // namespace

// The text must be null-terminated, and the caller empties data first, as resize keeps records
// that are already there. A refusal before the try block leaves data untouched; a failed
// allocation inside it clears the records.
bool LoadXML_Tiny(const char* text, AuloSoundPackXMLInternalData& data)
{
    TiXmlDocument document;
    document.Parse(text);
    if (document.Error()) {
        return false;
    }
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), "soundpack") != 0) {
        return false;
    }
    const TiXmlElement* config = root->FirstChildElement("config");
    const size_t textLength = std::strlen(text);
    int32_t groupCount = 0, bankCount = 0, soundCount = 0, eventCount = 0;
    const TiXmlElement *firstGroup = nullptr, *firstBank = nullptr, *firstSound = nullptr, *firstEvent = nullptr;
    if (!config || !PackSectionSize(root, "groups", "group", textLength, &groupCount, &firstGroup) ||
        !PackSectionSize(root, "banks", "bank", textLength, &bankCount, &firstBank) ||
        !PackSectionSize(root, "sounds", "sound", textLength, &soundCount, &firstSound) ||
        !PackSectionSize(root, "events", "event", textLength, &eventCount, &firstEvent)) {
        return false;
    }
    try {
        PackReadConfig(config, data);
        // Sized in full before any item is read, so the references that the readers hold into the
        // vector stay valid.
        data.groups.resize(groupCount);
        int32_t index = 0;
        for (const TiXmlElement* e = firstGroup; e; e = e->NextSiblingElement()) {
            PackReadGroup(e, index++, data);
        }
        data.banks.resize(bankCount);
        index = 0;
        for (const TiXmlElement* e = firstBank; e; e = e->NextSiblingElement()) {
            PackReadBank(e, index++, data);
        }
        data.sounds.resize(soundCount);
        data.soundHashes.resize(soundCount);
        index = 0;
        for (const TiXmlElement* e = firstSound; e; e = e->NextSiblingElement()) {
            PackReadSound(e, index++, data);
        }
        // Must come after the last sound and before the first event, whose labels are searched in
        // this table.
        data.SortItemHashes(Table::kSounds);
        data.events.resize(eventCount);
        data.eventHashes.resize(eventCount);
        index = 0;
        for (const TiXmlElement* e = firstEvent; e; e = e->NextSiblingElement()) {
            PackReadEvent(e, index++, data);
        }
        data.SortItemHashes(Table::kEvents);
    } catch (const std::bad_alloc&) {
        // Items read so far own their texts, and Clear frees those before it empties the vectors.
        data.Clear();
        return false;
    }
    return true;
}

}  // namespace aulo
