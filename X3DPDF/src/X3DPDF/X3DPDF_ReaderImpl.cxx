// The 3D PDF reader: ReadFile runs the 3D stream scan, Transfer the model conversion.
#include "X3DPDF/X3DPDF_ReaderImpl.hxx"

#include "reading/X3DPDF_ReaderHelper.hxx"

#include <MorvaCore/Base_AnalyticsCollector.hxx>
#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <new>

namespace morva {
namespace internal {

namespace {

// Runs one step of a read and lets out only the documented error types: the core's and
// QPDF's. Anything else that a library raises on damaged data (QPDF's std::range_error
// and std::logic_error, a std::bad_alloc of a bound) becomes BaseError_InvalidData
// naming the file.
template <typename Step>
bool WithDocumentedErrors(const std::string& fileName, const char* doing, Step step)
{
    try {
        return step();
    } catch (const BaseError_InvalidData& e) {
        // The format parsers see bytes, not files: their message gains the file's name.
        if (std::string(e.what()).find(fileName) != std::string::npos) {
            throw;
        }
        throw BaseError_InvalidData("\"" + fileName + "\": " + e.what());
    } catch (const Base_Exception&) {
        throw;
    } catch (const QPDFExc&) {
        throw;
    } catch (const QPDFSystemError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw BaseError_InvalidData("\"" + fileName + "\": " + doing +
                                    " needs more memory than is available; the file is damaged or too large");
    } catch (const std::exception& e) {
        throw BaseError_InvalidData("\"" + fileName + "\": " + doing + " failed on damaged data: " + e.what());
    }
}

} // namespace

X3DPDF_ReaderImpl::X3DPDF_ReaderImpl() = default;

// Members go in reverse order: the parsed content, then the parameters, then the base.
X3DPDF_ReaderImpl::~X3DPDF_ReaderImpl() = default;

bool X3DPDF_ReaderImpl::ReadFile(const Base_UTF16String& path)
{
    // Recorded before the file is touched, so that a failed read is counted too.
    auto& analytics = Base_AnalyticsCollector::GlobalInstance();
    analytics.AddParam(myEventToken, Base_StdString("format"), Base_StdString("3dpdf"));
    analytics.AddReaderParameters(myEventToken, myParameters);

    const std::string fileName = path.ToUTF8().ToStdString();
    return WithDocumentedErrors(fileName, "reading", [&] {
        X3DPDFRM_Parser parser(myProgressStatus);
        X3DPDFRM_ParsedContent content = parser.Parse(path);
        // A cancelled read keeps what an earlier read gave, as a failed one does.
        if (myProgressStatus.WasCanceled()) {
            return false;
        }
        myContent = std::move(content);
        myFileName = fileName;
        return true;
    });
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
    return WithDocumentedErrors(myFileName, "converting the 3D model", [&] {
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
    });
}

float X3DPDF_ReaderImpl::FrameVersion() const { return 50.0f; }

std::vector<int, Base_Allocator<int>> X3DPDF_ReaderImpl::FeatureCodes() const
{
    return std::vector<int, Base_Allocator<int>>{112};
}

} // namespace internal
} // namespace morva
