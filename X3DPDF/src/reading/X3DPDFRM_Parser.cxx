// The scan of a PDF document for its 3D stream and the hand-over to the U3D or PRC parser.
#include "reading/X3DPDFRM_Parser.hxx"

#include "reading/X3DPDFRM_QPDFWarnings.hxx"
#include "reading/X3DPDFRM_StreamDecoder.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaPRC/PRCBase_Model.hxx>
#include <MorvaPRC/PRCRM_Parser.hxx>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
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
StreamFormat FormatOf(const char* data, std::size_t size) noexcept
{
    if (size < 3) {
        return StreamFormat::Unknown;
    }
    if (std::memcmp(data, "U3D", 3) == 0) {
        return StreamFormat::U3D;
    }
    if (std::memcmp(data, "PRC", 3) == 0) {
        return StreamFormat::PRC;
    }
    return StreamFormat::Unknown;
}

[[noreturn]] void RaiseUnknownFormat()
{
    throw BaseError_UnsupportedFileVariant("3D data inside PDF stored as U3D or PRC",
                                           "3D data inside PDF stored as Unknown format");
}

// Shares of the scan's progress: opening the file and walking the pages; the parse of
// the stream that is found takes the rest.
constexpr double OpenShare = 0.05;
constexpr double WalkShare = 0.05;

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
    if (myProgress.WasCanceled()) {
        return false;
    }
    const Base_String fileName = path.ToUTF8();
    const std::string name = fileName.ToStdString();
    Base_ProgressScope scope(myProgress);
    QPDF document;
    X3DPDFRM_QPDFWarnings warnings(document, name);
    document.processFile(fileName.Data());

    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(document).getAllPages();
    myModelFound = false;
    scope.SetFraction(OpenShare);

    // A cancel is seen before the file is opened, before each page, each 3D annotation
    // and each piece of a decoding, and by the U3D parser.
    for (std::size_t index = 0; index < pages.size(); ++index) {
        if (myProgress.WasCanceled()) {
            return false;
        }
        QPDFPageObjectHelper page = pages[index];
        for (QPDFAnnotationObjectHelper annotation : page.getAnnotations("/3D")) {
            if (myProgress.WasCanceled()) {
                return false;
            }
            const std::map<std::string, QPDFObjectHandle> entries =
                annotation.getObjectHandle().getDictAsMap();
            const auto data = entries.find("/3DD");
            if (data == entries.end()) {
                // A 3D annotation without data ends the walk over this page.
                break;
            }
            std::vector<char> decoded;
            if (!Decode3DStream(data->second, name, warnings, decoded)) {
                return false;
            }
            warnings.Report();
            switch (Parse3DData(Base_ByteView(decoded.data(), decoded.size()))) {
            case Next::Found:
                myModelFound = true;
                return true;
            case Next::GiveUp:
                return false;
            case Next::NextAnnotation:
                if (myProgress.WasCanceled()) {
                    return false;
                }
                break;
            }
        }
        scope.SetFraction(OpenShare + WalkShare * double(index + 1) / double(pages.size()));
    }

    if (myProgress.WasCanceled()) {
        return false;
    }
    throw BaseError_MissingModel("No 3D model in \"" + name +
                                 "\": expected a 3D annotation with U3D or PRC data, found none that parses");
}

bool X3DPDFRM_Parser::Decode3DStream(QPDFObjectHandle stream, const std::string& fileName,
                                     X3DPDFRM_QPDFWarnings& warnings, std::vector<char>& bytes) const
{
    // The first three bytes decide before the rest is taken: data of another kind is
    // refused without decoding it further.
    const X3DPDFRM_StreamDecoder::Consumer collect = [&bytes](const unsigned char* data, std::size_t size) {
        const bool known = bytes.size() >= 3;
        bytes.insert(bytes.end(), data, data + size);
        return known || bytes.size() < 3 || FormatOf(bytes.data(), bytes.size()) != StreamFormat::Unknown;
    };
    const X3DPDFRM_StreamDecoder decoder(myLimits, myProgress, fileName, warnings);
    switch (decoder.Run(stream, qpdf_dl_generalized, "3D stream", collect)) {
    case X3DPDFRM_StreamDecoder::Outcome::Complete:
        if (FormatOf(bytes.data(), bytes.size()) == StreamFormat::Unknown) {
            RaiseUnknownFormat();
        }
        return true;
    case X3DPDFRM_StreamDecoder::Outcome::Stopped:
        RaiseUnknownFormat();
    case X3DPDFRM_StreamDecoder::Outcome::Cancelled:
        return false;
    case X3DPDFRM_StreamDecoder::Outcome::Undecodable:
        break;
    }
    // QPDF's own full decoding raises its error for the stream. It gets no further than
    // the bounded decoding did, which failed within the bound.
    bytes = std::vector<char>();
    stream.getStreamData(qpdf_dl_generalized);
    throw QPDFExc(qpdf_e_damaged_pdf, fileName, "object " + std::to_string(stream.getObjectID()), 0,
                  "the 3D stream cannot be decoded");
}

X3DPDFRM_Parser::Next X3DPDFRM_Parser::Parse3DData(const Base_ByteView& bytes)
{
    if (FormatOf(bytes.Data(), bytes.Size()) == StreamFormat::U3D) {
        bool parsed = false;
        try {
            parsed = ParseU3DStream(bytes);
        } catch (const BaseError_UnsupportedVersion&) {
            throw BaseError_UnsupportedFileVariant("3D data inside PDF stored as U3D 1st edition",
                                                   "3D data inside PDF stored as U3D 3rd edition");
        }
        // Rejected U3D data: the next 3D annotation of the page may hold a model.
        return parsed ? Next::Found : Next::NextAnnotation;
    }
    return ParsePRCStream(bytes) ? Next::Found : Next::GiveUp;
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
