// An RGBA colour with components from 0 to 1.
#ifndef MorvaCore_ModelData_Color_HeaderFile
#define MorvaCore_ModelData_Color_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>

namespace morva {

// Components are stored as given, without clamping, so keeping them within 0 to 1 is up to the
// caller.
class MORVACORE_EXPORT ModelData_Color
{
public:
    // Opaque black.
    ModelData_Color() noexcept : myValue{0.f, 0.f, 0.f, 1.f} {}
    ModelData_Color(float r, float g, float b, float a = 1.f) noexcept : myValue{r, g, b, a} {}

    float R() const noexcept { return myValue[0]; }
    float G() const noexcept { return myValue[1]; }
    float B() const noexcept { return myValue[2]; }
    float A() const noexcept { return myValue[3]; }

    // Component 0 to 3 (red, green, blue, alpha); other indices are ignored / give 0.
    float Value(std::size_t index) const noexcept { return index < 4 ? myValue[index] : 0.f; }
    void SetValue(std::size_t index, float value) noexcept
    {
        // The index is unsigned, so a negative argument such as -1 wraps to a huge value and is
        // turned away by this one test as well.
        if (index < 4) {
            myValue[index] = value;
        }
    }

    bool operator==(const ModelData_Color& o) const noexcept
    {
        // Exact comparison without tolerance: 0.5 and 128/255 (about 0.502) are different colours,
        // and a colour with a NaN component does not even equal itself.
        return myValue[0] == o.myValue[0] && myValue[1] == o.myValue[1] && myValue[2] == o.myValue[2] &&
               myValue[3] == o.myValue[3];
    }
    bool operator!=(const ModelData_Color& o) const noexcept { return !(*this == o); }

private:
    float myValue[4];
};

} // namespace morva

#endif
