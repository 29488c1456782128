#include "tessel/collada/CColladaFactory.h"

namespace tessel::collada {

namespace {

// At namespace scope so that it exists before main and before any thread.
CColladaFactory DefaultColladaFactory;

}  // namespace

CColladaFactory& CColladaFactory::getDefault()
{
    return DefaultColladaFactory;
}

}  // namespace tessel::collada
