// Default values and handles of the common reader and writer settings.
#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Metadata.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaCore/Base_WriterParameters.hxx>

#include <new>

namespace morva {

// Holds the metadata table's insertion and the default reader and writer settings with their
// handles. A parameters handle creates an implementation object with the defaults, or takes over
// one passed in, and its getters and setters work directly on that object. A null implementation
// is reported as std::bad_alloc, so a constructed handle starts with settings to refer to.
void Base_MetadataTable::Set(const Base_UTF16String& key, const Base_UTF16String& value)
{
    for (auto& entry : myEntries) {
        if (entry.first == key) {
            // Replacing the value in place keeps the entry's position and leaves the key in the
            // table once. The search is linear, so each call costs more as the table grows.
            entry.second = value;
            return;
        }
    }
    myEntries.emplace_back(key, value);
}

// By default everything is written, empty parts included, in millimeters and unscaled.
Base_WriterParametersImpl::Base_WriterParametersImpl()
    : myWriteNormals(true), myWriteVertexColors(true), myWriteAppearances(true), myWriteNames(true),
      myWritePolylines(true), myWritePMI(true), mySkipEmptyParts(false),
      myLengthUnit(Base_LU_Millimeters), myPositionPrecision(1e-7), myScale(1.0)
{}

Base_WriterParametersImpl::~Base_WriterParametersImpl() = default;

Base_WriterParameters::Base_WriterParameters()
    : Base_WriterParameters(Base_New<Base_WriterParametersImpl>())
{}

// Takes ownership of impl, which must come from Base_New to match the deleter. Null stands for a
// failed allocation.
Base_WriterParameters::Base_WriterParameters(Base_WriterParametersImpl* impl)
{
    if (!impl) {
        throw std::bad_alloc();
    }
    try {
        // The third argument makes shared_ptr take its control block from Base_Allocator too, not
        // from the global operator new.
        myImpl = std::shared_ptr<Base_WriterParametersImpl>(impl, Base_Deleter(),
                                                            Base_Allocator<Base_WriterParametersImpl>());
    } catch (...) {
        Base_Delete(impl);
        throw;
    }
}

// The reference leads to the stored setting, so assigning through it has the effect of
// SetLengthUnit.
Base_LengthUnit& Base_WriterParameters::LengthUnit() { return myImpl->myLengthUnit; }
Base_LengthUnit Base_WriterParameters::LengthUnit() const { return myImpl->myLengthUnit; }
void Base_WriterParameters::SetLengthUnit(Base_LengthUnit unit) { myImpl->myLengthUnit = unit; }

// The defaults mirror the writer's: everything is read, in millimeters and unscaled, with a
// position tolerance of zero and strict mode off.
Base_ReaderParametersImpl::Base_ReaderParametersImpl()
    : myReadNormals(true), myReadVertexColors(true), myReadAppearances(true), myReadNames(true),
      myReadPolylines(true), myReadPMI(true), mySkipEmptyParts(false), myScale(1.0),
      myPositionTolerance(0.0), myLengthUnit(Base_LU_Millimeters), myStrict(false)
{}

Base_ReaderParametersImpl::~Base_ReaderParametersImpl() = default;

Base_ReaderParameters::Base_ReaderParameters()
    : Base_ReaderParameters(Base_New<Base_ReaderParametersImpl>())
{}

// The same ownership rule as for the writer's handle: impl comes from Base_New and belongs to the
// handle afterwards.
Base_ReaderParameters::Base_ReaderParameters(Base_ReaderParametersImpl* impl)
{
    if (!impl) {
        throw std::bad_alloc();
    }
    try {
        myImpl = std::shared_ptr<Base_ReaderParametersImpl>(impl, Base_Deleter(),
                                                            Base_Allocator<Base_ReaderParametersImpl>());
    } catch (...) {
        Base_Delete(impl);
        throw;
    }
}

Base_LengthUnit Base_ReaderParameters::LengthUnit() const
{
    return static_cast<Base_LengthUnit>(myImpl->myLengthUnit);
}
void Base_ReaderParameters::SetLengthUnit(Base_LengthUnit unit) { myImpl->myLengthUnit = unit; }

} // namespace morva
