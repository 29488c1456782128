#pragma once

#include <mutex>
#include <string>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel {

// A few services of the host system for whoever needs them: the system's
// version text, the clipboard, the processor speed and the physical memory.
// The clipboard is kept inside the process: the window layer offers none.
class COSOperator : public IReferenceCounted {
public:
    explicit COSOperator(const char* versionText);

    virtual const wchar_t* getOperatingSystemVersion() const { return m_Version.c_str(); }
    // An empty or null text leaves the clipboard as it is.
    virtual void copyToClipboard(const char* text);
    // The clipboard's text, null when it holds none. The text stays valid
    // until the next copyToClipboard.
    virtual const char* getTextFromClipboard() const;
    // The first processor's clock in MHz: the first "cpu MHz" line of the
    // processor description, else the frequency driver's highest clock;
    // false when the system says neither.
    virtual bool getProcessorSpeedMHz(u32* speed) const;
    // Physical memory in KB; each result only through a non-null pointer.
    // The available amount counts the cache the kernel can reclaim when the
    // kernel states it (MemAvailable), else only the free memory.
    virtual bool getSystemMemory(u32* totalKilobytes, u32* availableKilobytes) const;

    // The folder the system files are read under: "" (the default) is the
    // real system; tests point it at a folder of their own files.
    void setSystemRoot(const char* root) { m_SystemRoot = root != nullptr ? root : ""; }

    // The clock read from a /proc/cpuinfo text: the first "cpu MHz" line.
    // False when there is none or its value is not a number.
    static bool parseProcessorSpeed(const char* cpuInfo, u32* speed);
    // The clock in MHz from a cpuinfo_max_freq text (kHz, one number).
    static bool parseMaxFrequency(const char* maxFrequency, u32* speed);
    // The MemAvailable figure in KB from a /proc/meminfo text.
    static bool parseAvailableMemory(const char* memInfo, u64* kilobytes);

private:
    std::wstring m_Version;
    std::string m_SystemRoot;
    mutable std::mutex m_ClipboardMutex;
    std::string m_Clipboard;
    bool m_HasClipboardText = false;
};

}  // namespace tessel
