// The 3D PDF reader: ReadFile runs the 3D stream scan, Transfer the model conversion.
#include "X3DPDF/X3DPDF_ReaderImpl.hxx"

#include "reading/X3DPDF_ReaderHelper.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/ModelData_Model.hxx>

namespace morva {
namespace internal {

X3DPDF_ReaderImpl::X3DPDF_ReaderImpl() = default;

// Members go in reverse order: the parsed content, then the parameters, then the base.
X3DPDF_ReaderImpl::~X3DPDF_ReaderImpl() = default;

bool X3DPDF_ReaderImpl::ReadFile(const Base_UTF16String& path)
{
    // Recorded before the file is touched, so that a failed read is counted too.
    auto& analytics = Base_AnalyticsCollector::GlobalInstance();
    analytics.AddParam(myEventToken, Base_StdString("format"), Base_StdString("3dpdf"));
    analytics.AddReaderParameters(myEventToken, myParameters);

    X3DPDFRM_Parser parser(myProgressStatus);
    myContent = parser.Parse(path);
    return true;
}

namespace {

// Converts the held model into the result; false when the content holds no model.
class Converter : public boost::static_visitor<bool>
{
public:
    Converter(ModelData_Model& result, Base_ReaderParametersImpl& parameters)
        : myResult(result), myParameters(parameters)
    {}

    bool operator()(const std::shared_ptr<U3DBase_Model>& model) const
    {
        if (!model) {
            return false;
        }
        myResult = X3DPDF_ReaderHelper::U3DTransfer(model, myParameters);
        return true;
    }

    bool operator()(const std::shared_ptr<PRCBase_Model>& model) const
    {
        if (!model) {
            return false;
        }
        myResult = X3DPDF_ReaderHelper::PRCTransfer(model, myParameters);
        return true;
    }

private:
    ModelData_Model& myResult;
    Base_ReaderParametersImpl& myParameters;
};

} // namespace

bool X3DPDF_ReaderImpl::Transfer(ModelData_Model& model)
{
    // The conversion and the finalization use settings of their own; the reader's
    // parameters show only in the usage event.
    Base_ReaderParametersImpl parameters;
    ModelData_Model result{Base_UTF16String()};
    if (!boost::apply_visitor(Converter(result, parameters), myContent)) {
        return false;
    }

    model = result;
    if (model.IsEmpty()) {
        return false;
    }
    Base_Helper::SetOriginalFileUnits(model, Base_LU_Meters, Base_AU_Radians);
    ModelG_ReaderHelper::FinalizeImport(model, parameters, myProgressStatus);
    return true;
}

float X3DPDF_ReaderImpl::FrameVersion() const { return 50.0f; }

std::vector<int, Base_Allocator<int>> X3DPDF_ReaderImpl::FeatureCodes() const
{
    return std::vector<int, Base_Allocator<int>>{112};
}

} // namespace internal
} // namespace morva
