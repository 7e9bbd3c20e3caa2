// Conversion of a parsed U3D or PRC model into the core's product model.
#ifndef X3DPDF_ReaderHelper_HeaderFile
#define X3DPDF_ReaderHelper_HeaderFile

#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <memory>

namespace morva {

class Base_ReaderParametersImpl;

namespace internal {

class U3DBase_Model;
class PRCBase_Model;

// Drives the product-structure converters of the format libraries: the parsed model
// accepts the library's visitor, and the model that the converter filled is the result.
// Both take a non-empty handle; the result has an empty name and may be empty.
class X3DPDF_ReaderHelper
{
public:
    // `parameters` is overwritten with the U3D reader's default common settings, which
    // then decide the conversion (its scale among them).
    MORVAX3DPDF_EXPORT static ModelData_Model U3DTransfer(std::shared_ptr<U3DBase_Model> model,
                                                          Base_ReaderParametersImpl& parameters);

    // `parameters` is neither read nor written.
    MORVAX3DPDF_EXPORT static ModelData_Model PRCTransfer(std::shared_ptr<PRCBase_Model> model,
                                                          Base_ReaderParametersImpl& parameters);
};

} // namespace internal
} // namespace morva

#endif
