#pragma once

namespace tessel::collada {

// Decides which concrete engine objects a database makes from its records.
// The engine keeps one default instance for the whole process; every database
// made without a factory uses it, and games derive their own to override
// single operations.
class CColladaFactory {
public:
    CColladaFactory() = default;
    virtual ~CColladaFactory() = default;

    CColladaFactory(const CColladaFactory&) = delete;
    CColladaFactory& operator=(const CColladaFactory&) = delete;

    // The process-wide default factory. It is built during static
    // initialisation, before any engine thread can ask for it.
    static CColladaFactory& getDefault();
};

}  // namespace tessel::collada
