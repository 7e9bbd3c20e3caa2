// An affine transformation: a 3x3 linear part and a translation.
#ifndef MorvaCore_ModelData_Transformation_HeaderFile
#define MorvaCore_ModelData_Transformation_HeaderFile

#include <MorvaCore/ModelData_Geometry.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

namespace morva {

class MORVACORE_EXPORT ModelData_Transformation
{
public:
    // Identity.
    ModelData_Transformation() noexcept;
    // A pure translation.
    explicit ModelData_Transformation(const ModelData_Vector& translation) noexcept;
    // From the local frame to the global one: local x, y, z map to the placement's axes.
    explicit ModelData_Transformation(const ModelData_Axis3Placement& placement) noexcept;
    // A rotation about an axis through the origin, angle in radians.
    static ModelData_Transformation Rotation(const ModelData_Direction& axis, double angle);
    static ModelData_Transformation Scaling(double factor);

    // Row 0..2, column 0..3 (column 3 is the translation).
    double Value(int row, int column) const noexcept { return myM[row][column]; }
    void SetValue(int row, int column, double value) noexcept { myM[row][column] = value; }
    ModelData_Vector Translation() const noexcept { return ModelData_Vector(myM[0][3], myM[1][3], myM[2][3]); }
    void SetTranslation(const ModelData_Vector& t) noexcept;
    bool IsIdentity() const noexcept;

    // this * other: other is applied first.
    ModelData_Transformation operator*(const ModelData_Transformation& other) const noexcept;
    ModelData_Point Apply(const ModelData_Point& p) const noexcept;
    ModelData_Vector ApplyLinear(const ModelData_Vector& v) const noexcept;

    bool operator==(const ModelData_Transformation& other) const noexcept;

private:
    double myM[3][4];
};

} // namespace morva

#endif
