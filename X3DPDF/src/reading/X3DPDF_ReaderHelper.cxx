// The U3D and PRC conversions of the reader's Transfer.
#include "reading/X3DPDF_ReaderHelper.hxx"

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_ReaderParameters.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DModelG_ProductStructureConverter.hxx>
#include <MorvaU3D/U3DModelG_StructuredModel.hxx>
#include <MorvaU3D/U3D_ReaderParameters.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureConverter.hxx>
#include <MorvaPRC/PRCModelG_ProductStructureVisitorWithConverter.hxx>

namespace morva {
namespace internal {

ModelData_Model X3DPDF_ReaderHelper::U3DTransfer(std::shared_ptr<U3DBase_Model> model,
                                                 Base_ReaderParametersImpl& parameters)
{
    const std::shared_ptr<U3DModelG_StructuredModel> structure = U3DModelG_StructuredModelBuilder::Build(*model);
    if (!structure) {
        // No node structure: nothing to convert, which the reader reports as an empty model.
        return ModelData_Model(Base_UTF16String());
    }

    // The common settings of the U3D reader decide the conversion; the caller's values in
    // those fields give way to them.
    const U3D_ReaderParameters u3dParameters;
    parameters = *u3dParameters.Impl();

    U3DModelG_ProductStructureConverter converter(ModelData_Model(Base_UTF16String()), parameters.myScale);
    U3DModelG_ProductStructureVisitorWithConverter visitor(converter, structure);
    structure->Accept(visitor);
    return converter.Model();
}

ModelData_Model X3DPDF_ReaderHelper::PRCTransfer(std::shared_ptr<PRCBase_Model> model,
                                                 Base_ReaderParametersImpl& /*parameters*/)
{
    ModelData_Model result{Base_UTF16String()};
    // The PRC conversion reports to a progress status of its own, not to the reader's.
    Base_ProgressStatus progress;
    PRCModelG_ProductStructureConverter converter(result, progress, *model);
    PRCModelG_ProductStructureVisitorWithConverter visitor(converter);
    model->Accept(visitor);

    return result;
}

} // namespace internal
} // namespace morva
