// Length and angle units of models and parameters.
#ifndef MorvaCore_Base_Units_HeaderFile
#define MorvaCore_Base_Units_HeaderFile

#include <cstdint>

namespace morva {

enum Base_LengthUnit : std::int32_t {
    Base_LU_Millimeters = 0,
    Base_LU_Centimeters = 1,
    Base_LU_Meters = 2,
    Base_LU_Inches = 3,
    Base_LU_Feet = 4,
    Base_LU_Yards = 5,
    Base_LU_Micrometers = 6,
    Base_LU_Kilometers = 7
};

enum Base_AngleUnit : std::int32_t {
    Base_AU_Radians = 0,
    Base_AU_Degrees = 1
};

} // namespace morva

#endif
