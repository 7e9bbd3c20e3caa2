// Common settings of every writer: the implementation object and its shared handle.
#ifndef MorvaCore_Base_WriterParameters_HeaderFile
#define MorvaCore_Base_WriterParameters_HeaderFile

#include <MorvaCore/Base_Metadata.hxx>
#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/Base_Units.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstdint>
#include <memory>

namespace morva {

// The settings that all writers share. A format's own settings live in a derived class.
// Memory comes from morva_malloc (Base_New) and goes back with morva_free.
class MORVACORE_EXPORT Base_WriterParametersImpl
{
public:
    Base_WriterParametersImpl();
    Base_WriterParametersImpl(const Base_WriterParametersImpl&) = default;
    Base_WriterParametersImpl& operator=(const Base_WriterParametersImpl&) = default;
    virtual ~Base_WriterParametersImpl();

    // Write the normals that representations carry (true).
    bool myWriteNormals;
    // Write per-vertex colours (true).
    bool myWriteVertexColors;
    // Write materials made from the elements' appearances (true).
    bool myWriteAppearances;
    // Write element names (true); without them writers make neutral names.
    bool myWriteNames;
    // Write polyline sets (true).
    bool myWritePolylines;
    // Write PMI where the format can hold it (true).
    bool myWritePMI;
    // Leave out parts that have no geometry (false).
    bool mySkipEmptyParts;
    // Unit of the lengths that the model holds (millimetres).
    Base_LengthUnit myLengthUnit;
    // Relative precision of stored positions: quantization step as a fraction of the
    // model's size (1e-7). Formats with exact floats ignore it.
    double myPositionPrecision;
    // Key/value pairs for the file's metadata (none).
    std::shared_ptr<Base_MetadataTable> myMetadata;
    // Author, organization and authoring application, for formats with such fields (empty).
    Base_UTF16String myAuthor;
    Base_UTF16String myOrganization;
    Base_UTF16String myApplication;
    // Factor applied to every length when written (1.0).
    double myScale;
};

// A handle that shares its implementation object: copies see each other's changes.
class MORVACORE_EXPORT Base_WriterParameters : public Base_PublicObject
{
public:
    Base_WriterParameters();

    Base_LengthUnit& LengthUnit();
    Base_LengthUnit LengthUnit() const;
    void SetLengthUnit(Base_LengthUnit unit);

    bool WriteNormals() const { return myImpl->myWriteNormals; }
    void SetWriteNormals(bool v) { myImpl->myWriteNormals = v; }
    bool WriteVertexColors() const { return myImpl->myWriteVertexColors; }
    void SetWriteVertexColors(bool v) { myImpl->myWriteVertexColors = v; }
    bool WriteAppearances() const { return myImpl->myWriteAppearances; }
    void SetWriteAppearances(bool v) { myImpl->myWriteAppearances = v; }
    bool WritePolylines() const { return myImpl->myWritePolylines; }
    void SetWritePolylines(bool v) { myImpl->myWritePolylines = v; }
    double PositionPrecision() const { return myImpl->myPositionPrecision; }
    void SetPositionPrecision(double v) { myImpl->myPositionPrecision = v; }
    double Scale() const { return myImpl->myScale; }
    void SetScale(double v) { myImpl->myScale = v; }

    // The implementation object; never null.
    Base_WriterParametersImpl* Impl() const noexcept { return myImpl.get(); }

protected:
    // Takes ownership of an object made with Base_New.
    explicit Base_WriterParameters(Base_WriterParametersImpl* impl);

private:
    std::shared_ptr<Base_WriterParametersImpl> myImpl;
};

} // namespace morva

#endif
