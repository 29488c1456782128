namespace tessel {

// The engine's version text, reported by the device and the debugger views.
const char* GetEngineVersion()
{
    return "tessel 0.1";
}

}  // namespace tessel
