// Base of the core's public handle classes.
#ifndef MorvaCore_Base_PublicObject_HeaderFile
#define MorvaCore_Base_PublicObject_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

namespace morva {

// Handles are cheap to copy: a copy shares the implementation object of the original.
class MORVACORE_EXPORT Base_PublicObject
{
protected:
    Base_PublicObject() = default;
    ~Base_PublicObject() = default;
};

} // namespace morva

#endif
