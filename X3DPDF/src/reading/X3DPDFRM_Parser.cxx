// The scan of a PDF document for its 3D stream and the hand-over to the U3D or PRC parser.
#include "reading/X3DPDFRM_Parser.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cstring>

namespace morva {
namespace internal {

namespace {

// Reads a PDF through QPDF, goes through its 3D annotations page by page and passes the decoded
// /3DD bytes to the U3D or PRC parser. Parse starts the scan in Find3DStream, which leaves its
// result in myParsedModel through ParseU3DStream or ParsePRCStream; that member is the answer only
// when the scan returns true. Failures are not alike: rejected U3D data lets the search go on,
// rejected PRC data ends it without a model, and unrecognised data throws.
enum class StreamFormat { U3D, PRC, Unknown };

// The format by the first three bytes of the decoded stream; nothing else is consulted.
StreamFormat FormatOf(const Base_ByteView& bytes) noexcept
{
    if (bytes.Size() < 3) {
        return StreamFormat::Unknown;
    }
    if (std::memcmp(bytes.Data(), "U3D", 3) == 0) {
        return StreamFormat::U3D;
    }
    if (std::memcmp(bytes.Data(), "PRC", 3) == 0) {
        return StreamFormat::PRC;
    }
    return StreamFormat::Unknown;
}

} // namespace

X3DPDFRM_Parser::X3DPDFRM_Parser(const Base_ProgressStatus& progress)
{
    myProgress = progress;
}

X3DPDFRM_ParsedContent X3DPDFRM_Parser::Parse(const Base_UTF16String& path)
{
    // A fresh value is returned here because myParsedModel may still hold the model of an earlier
    // call.
    if (!Find3DStream(path)) {
        return X3DPDFRM_ParsedContent();
    }
    return myParsedModel;
}

bool X3DPDFRM_Parser::Find3DStream(const Base_UTF16String& path)
{
    const Base_String fileName = path.ToUTF8();
    QPDF document;
    document.processFile(fileName.Data());

    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    // Without this reset, a second call that finds nothing would skip the throw after the loops
    // and return the previous call's model.
    myModelFound = false;

    for (QPDFPageObjectHelper page : pages) {
        for (QPDFAnnotationObjectHelper annotation : page.getAnnotations("/3D")) {
            const std::map<std::string, QPDFObjectHandle> entries =
                annotation.getObjectHandle().getDictAsMap();
            const auto data = entries.find("/3DD");
            if (data == entries.end()) {
                // A 3D annotation without data ends the walk over this page.
                break;
            }
            QPDFObjectHandle stream = data->second;
            // The view below points into this buffer, so `decoded` must stay alive until the parse
            // calls are done. QPDF throws here when it cannot decode the stream's filters.
            const std::shared_ptr<Buffer> decoded = stream.getStreamData(qpdf_dl_generalized);
            const Base_ByteView bytes(reinterpret_cast<const char*>(decoded->getBuffer()), decoded->getSize());

            // A break in here leaves only the switch and the annotation loop continues, unlike the
            // break for a missing /3DD above.
            switch (FormatOf(bytes)) {
            case StreamFormat::U3D: {
                bool parsed = false;
                try {
                    parsed = ParseU3DStream(bytes);
                } catch (const BaseError_UnsupportedVersion&) {
                    throw BaseError_UnsupportedFileVariant("3D data inside PDF stored as U3D 1st edition",
                                                           "3D data inside PDF stored as U3D 3rd edition");
                }
                if (parsed) {
                    myModelFound = true;
                    return true;
                }
                // Rejected U3D data: the next 3D annotation of the page may hold a model.
                break;
            }
            case StreamFormat::PRC:
                // Returning false skips the missing-model throw below, so Parse yields the empty
                // value instead of an exception.
                if (!ParsePRCStream(bytes)) {
                    return false;
                }
                myModelFound = true;
                return true;
            case StreamFormat::Unknown:
                throw BaseError_UnsupportedFileVariant("3D data inside PDF stored as U3D or PRC",
                                                       "3D data inside PDF stored as Unknown format");
            }
        }
    }

    // Reached when the pages run out, for example with no 3D annotations or with U3D streams that
    // were all rejected.
    if (!myModelFound) {
        throw BaseError_MissingModel("No 3D model in \"" + fileName.ToStdString() +
                                     "\": expected a 3D annotation with U3D or PRC data, found none that parses");
    }
    return true;
}

bool X3DPDFRM_Parser::ParseU3DStream(const Base_ByteView& bytes)
{
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(myProgress, bytes, model);
    if (!parser.Parse()) {
        return false;
    }
    // Stored only after a successful parse, so what a failed one left in `model` is dropped with
    // the local handle.
    myParsedModel = model;
    return true;
}

bool X3DPDFRM_Parser::ParsePRCStream(const Base_ByteView& bytes)
{
    PRCRM_Parser parser(bytes);
    std::shared_ptr<PRCBase_Model> model = parser.Parse();
    if (!model) {
        return false;
    }
    // The handle's type selects the variant's PRC alternative, which is how the caller tells the
    // formats apart.
    myParsedModel = std::move(model);
    return true;
}

} // namespace internal
} // namespace morva
