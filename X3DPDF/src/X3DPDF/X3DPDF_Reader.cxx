// The public 3D PDF reader: a handle over its implementation.
#include "X3DPDF/X3DPDF_Reader.hxx"

#include "X3DPDF/X3DPDF_ReaderImpl.hxx"

namespace morva {

X3DPDF_Reader::X3DPDF_Reader() : Base_Reader(Base_New<internal::X3DPDF_ReaderImpl>()) {}
X3DPDF_Reader::~X3DPDF_Reader() = default;

// Const, yet it returns a mutable implementation, so both Parameters overloads can go through it.
internal::X3DPDF_ReaderImpl& X3DPDF_Reader::ReaderImpl() const
{
    // The downcast is unchecked: it relies on the constructor giving the base an
    // X3DPDF_ReaderImpl, so the two types must change together.
    return static_cast<internal::X3DPDF_ReaderImpl&>(*Impl());
}

X3DPDF_ReaderParameters& X3DPDF_Reader::Parameters() { return ReaderImpl().Parameters(); }
const X3DPDF_ReaderParameters& X3DPDF_Reader::Parameters() const { return ReaderImpl().Parameters(); }
void X3DPDF_Reader::SetParameters(const X3DPDF_ReaderParameters& parameters) { ReaderImpl().SetParameters(parameters); }

} // namespace morva
