// Common settings of every reader: the implementation object, its serialization, its handle.
#ifndef MorvaCore_Base_ReaderParameters_HeaderFile
#define MorvaCore_Base_ReaderParameters_HeaderFile

#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaCore/Base_Units.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstdint>
#include <memory>

namespace morva {

// The settings that all readers share. A format's own settings live in a derived class.
// Memory comes from morva_malloc (Base_New) and goes back with morva_free.
class MORVACORE_EXPORT Base_ReaderParametersImpl
{
public:
    Base_ReaderParametersImpl();
    Base_ReaderParametersImpl(const Base_ReaderParametersImpl&) = default;
    Base_ReaderParametersImpl& operator=(const Base_ReaderParametersImpl&) = default;
    virtual ~Base_ReaderParametersImpl();

    // Writes or reads every field, in declaration order, through a serialization archive.
    // Defined for the binary archives (binary_oarchive, binary_iarchive) that carry the
    // parameter bytes. Bytes from outside are checked: a class version this build does not
    // know and a flag byte other than 0 or 1 raise the archive's exception.
    template <typename Archive>
    void serialize(Archive& ar, const unsigned int version);

    // Read the normals that the file stores (true); otherwise they are left out.
    bool myReadNormals;
    // Read per-vertex colours (true).
    bool myReadVertexColors;
    // Read materials into appearances (true).
    bool myReadAppearances;
    // Keep the file's names (true).
    bool myReadNames;
    // Read polyline and point geometry (true).
    bool myReadPolylines;
    // Read PMI where the format has it (true).
    bool myReadPMI;
    // Leave out parts without geometry (false).
    bool mySkipEmptyParts;
    // Factor applied to every length read (1.0).
    double myScale;
    // Positions closer than this are welded by readers that weld (0: none).
    double myPositionTolerance;
    // Unit in which the model's lengths are wanted (millimetres).
    std::int32_t myLengthUnit;
    // Damaged data raise errors instead of being skipped where a reader can skip (false).
    bool myStrict;
};

// A handle that shares its implementation object: copies see each other's changes.
class MORVACORE_EXPORT Base_ReaderParameters : public Base_PublicObject
{
public:
    Base_ReaderParameters();

    Base_LengthUnit LengthUnit() const;
    void SetLengthUnit(Base_LengthUnit unit);
    double Scale() const { return myImpl->myScale; }
    void SetScale(double v) { myImpl->myScale = v; }

    // The implementation object; never null.
    Base_ReaderParametersImpl* Impl() const noexcept { return myImpl.get(); }

protected:
    // Takes ownership of an object made with Base_New.
    explicit Base_ReaderParameters(Base_ReaderParametersImpl* impl);

private:
    std::shared_ptr<Base_ReaderParametersImpl> myImpl;
};

} // namespace morva

#endif
