// Reading damaged and crafted documents: only documented errors, nothing on standard
// error beyond the logger's capped warnings, and bounded memory for streams that expand
// without end.
#include "ReadTestSupport.hxx"
#include "MorvaTest_LogCapture.hxx"

#include "X3DPDF/X3DPDF_Reader.hxx"
#include "reading/X3DPDFRM_Parser.hxx"
#include "reading/X3DPDFRM_QPDFWarnings.hxx"
#include "reading/X3DPDFUtility_ModelAnalyzer.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFSystemError.hh>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;
using morva::test::TempFolder;

namespace {

// Builds PDF files that are damaged or that expand enormously, reads them, and checks the error
// raised, the text of its message and the memory used. RawPdf turns object bodies into file text,
// and the damage table makes small changes to one document that reads well, so each result can be
// put down to its change. ReadAndTransfer turns whatever is raised into a type name that the table
// can hold. The expanding streams are made by TwiceDeflated, put into a file by WriteTwiceFiltered
// and read in a forked child, whose exit code and peak memory come back to the test.
ModelData_Model OneTriangle()
{
    ModelData_Part part("Triangle");
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})));
    ModelData_Model model;
    model.AddRoot(part);
    return model;
}

// The U3D bytes that our writer makes for one triangle.
const std::string& TriangleU3D()
{
    // The writer runs once, at the first call, and the bytes are copied out of the file before the
    // lambda ends, so nothing depends on the folder afterwards.
    static const std::string theBytes = [] {
        TempFolder folder;
        const auto path = folder.File("triangle.pdf");
        test::WriteModelPdf(OneTriangle(), path);
        return test::First3DStream(path.string());
    }();
    return theBytes;
}

// The text of a PDF file made of `objects` (numbered from 1) with a correct
// cross-reference table; `extra` objects with their own numbers go before the table.
struct RawPdf
{
    // The body at index i becomes object i + 1, so objects[0] has to be the catalog that the
    // trailer names as object 1.
    std::vector<std::string> objects;
    std::vector<std::pair<long, std::string>> extra;

    // The text is built front to back, and the offset of each object is noted on the way, because
    // the table that lists the offsets comes last.
    std::string Text() const
    {
        std::string pdf = "%PDF-1.7\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < objects.size(); ++i) {
            // Taken before the object is appended, so that it points at the object's number. The
            // first one is 9, the length of the header line.
            offsets.push_back(pdf.size());
            pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        std::vector<std::size_t> extraOffsets;
        for (const auto& [id, body] : extra) {
            extraOffsets.push_back(pdf.size());
            pdf += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
        }
        const std::size_t xref = pdf.size();
        // One section runs from object 0 through the last of `objects`. Entry 0 is the head of the
        // free list, which has generation 65535. Five objects give "0 6".
        pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (const std::size_t offset : offsets) {
            pdf += Entry(offset);
        }
        for (std::size_t i = 0; i < extra.size(); ++i) {
            // Each extra object gets a section of its own with one entry, since its number need
            // not follow the others.
            pdf += std::to_string(extra[i].first) + " 1\n" + Entry(extraOffsets[i]);
        }
        // /Size counts only `objects` and the free entry, 6 for five objects, whatever numbers the
        // extra objects have.
        pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return pdf;
    }

    // An entry has to be exactly 20 bytes, because readers find entries by multiplying: ten
    // digits, a space, five digits, a space, "n", a space and the newline. Offset 9 gives
    // "0000000009 00000 n ".
    static std::string Entry(std::size_t offset)
    {
        // Room for the 20 bytes and the closing null, and even for an offset of 20 digits.
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        return line;
    }
};

// /Length is taken from the data, so the newline added before "endstream" does not count as data.
std::string StreamObject(const std::string& dictionary, const std::string& data)
{
    return "<< " + dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document with one page whose 3D annotation carries the triangle's U3D stream.
RawPdf Good3DDocument()
{
    RawPdf pdf;
    // In object numbers: 1 the catalog, 2 the page tree, 3 the page, 4 the annotation, 5 the 3D
    // stream. Code that replaces a body uses the index, which is one less.
    pdf.objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /3D /Rect [0 0 612 792] /3DD 5 0 R >>",
        StreamObject("/Type /3D /Subtype /U3D", TriangleU3D()),
    };
    return pdf;
}

// Changes the first match only. A missing `from` fails the test, since the case would otherwise
// run on the undamaged text. EXPECT is used because ASSERT cannot stand in a function that returns
// a value.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// A page listed twice makes QPDF copy it into a new object, beyond the largest id.
RawPdf HugeIdDocument()
{
    RawPdf pdf = Good3DDocument();
    // Both entries name object 3, and /Count agrees with them, so the repetition is the only odd
    // thing in the tree.
    pdf.objects[1] = "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>";
    // 2147483647 is the largest value of a signed 32-bit integer, which leaves no higher number
    // for the copied page.
    pdf.extra.emplace_back(2147483647, "<< /Filler true >>");
    return pdf;
}

// A damaged document and what reading it raises ("" for nothing).
struct DamagedDocument
{
    std::string what;
    std::string text;
    // Compared for equality with the result of ReadAndTransfer, so it has to be spelled like one
    // of the names returned there.
    std::string raises;
};

// The documents of the damage table.
std::vector<DamagedDocument> DamagedDocuments()
{
    const std::string good = Good3DDocument().Text();
    // The newline in front keeps the search from matching the end of "startxref". Adding 1 steps
    // over it, so `xref` is the offset of the keyword itself.
    const std::size_t xref = good.rfind("\nxref\n") + 1;
    // Has to be the same text that StreamObject wrote, or Replaced will not find it.
    const std::string length = "/Length " + std::to_string(TriangleU3D().size());
    // These cases edit the finished text. An edit that changes its length also moves the
    // cross-reference table, while startxref keeps the old offset.
    std::vector<DamagedDocument> cases = {
        {"the header only", "%PDF-1.7\n", "QPDFExc"},
        {"cut in the middle", good.substr(0, good.size() / 2), "QPDFExc"},
        {"cut inside the cross-reference table", good.substr(0, xref + 30), "QPDFExc"},
        // recovered by QPDF from the objects themselves
        {"startxref pointing past the end", Replaced(good, "startxref\n" + std::to_string(xref), "startxref\n999999"), ""},
        {"a cross-reference table of garbage",
         good.substr(0, xref) + "xref\nthis is not a table\n" + good.substr(good.find("trailer")), ""},
        // QPDF recovers the stream, the U3D parser refuses what it got
        {"a stream length beyond the data", Replaced(good, length, "/Length 99999"), "BaseError_InvalidData"},
        {"a negative stream length", Replaced(good, length, "/Length -5"), "BaseError_InvalidData"},
        {"the 3D stream labelled with an unknown filter",
         Replaced(good, "/Subtype /U3D", "/Subtype /U3D /Filter /NoSuchDecode"), "QPDFExc"},
        {"the 3D stream labelled compressed", Replaced(good, "/Subtype /U3D", "/Subtype /U3D /Filter /FlateDecode"),
         "QPDFExc"},
    };

    // Replaces one body before the text is built, so the table is correct and the new body is the
    // only damage. The index starts at 0: changed(1, ...) replaces object 2, the page tree.
    const auto changed = [](std::size_t object, const std::string& body) {
        RawPdf pdf = Good3DDocument();
        pdf.objects[object] = body;
        return pdf;
    };
    // The annotation points to object 6, object 6 to object 7, and object 7 back to 6, so
    // following the references never arrives at a stream.
    RawPdf referenceLoop = changed(3, "<< /Type /Annot /Subtype /3D /Rect [0 0 612 792] /3DD 6 0 R >>");
    // The order of these two lines sets the numbers: the first body becomes object 6, the second
    // object 7.
    referenceLoop.objects.push_back("7 0 R");
    referenceLoop.objects.push_back("6 0 R");
    cases.push_back({"a page tree that holds itself",
                     changed(1, "<< /Type /Pages /Kids [2 0 R 3 0 R] /Count 2 >>").Text(), "QPDFExc"});
    cases.push_back({"a page that is its own parent",
                     changed(2, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>").Text(), ""});
    cases.push_back({"3D data behind references in a loop", referenceLoop.Text(), "BaseError_InvalidData"});
    cases.push_back({"a 3D reference dictionary instead of a stream", changed(4, "<< /Type /3DRef >>").Text(),
                     "BaseError_InvalidData"});
    cases.push_back({"a huge object id and a page listed twice", HugeIdDocument().Text(), "BaseError_InvalidData"});

    // Hundreds of broken objects and no cross-reference table: QPDF warns about each.
    std::string many = "%PDF-1.7\n";
    // Each body opens an array that is still open when the dictionary ends, and no object is
    // closed with "endobj".
    for (int i = 1; i <= 400; ++i) {
        many += std::to_string(i) + " 0 obj\n<< /Broken [ >>\n";
    }
    // Has to stay the last case: the test of the warning cap takes its document with
    // DamagedDocuments().back().
    cases.push_back({"hundreds of broken objects", many + "trailer\n<< /Root 1 0 R >>\n%%EOF\n", "QPDFExc"});
    return cases;
}

using morva::testsupport::LogCapture;

// The type of what ReadFile and Transfer raised: "" when nothing was raised, the
// documented type's name, or "undocumented: <text>".
std::string ReadAndTransfer(const std::string& path, std::string& message)
{
    // Transfer runs only after a read that returned true. A read that returns false without
    // raising gives "" as well, just like a success.
    try {
        X3DPDF_Reader reader;
        if (reader.ReadFile(Base_UTF16String(path))) {
            ModelData_Model model;
            reader.Transfer(model);
        }
        return "";
    } catch (const BaseError_InvalidData& e) {
        message = e.what();
        return "BaseError_InvalidData";
    } catch (const Base_Exception& e) {
        message = e.what();
        return "Base_Exception";
    } catch (const QPDFExc& e) {
        message = e.what();
        return "QPDFExc";
    } catch (const QPDFSystemError& e) {
        message = e.what();
        return "QPDFSystemError";
    } catch (const std::exception& e) {
        // QPDFExc and QPDFSystemError derive from std::exception, so this handler has to come
        // after theirs. Its result matches no entry of the damage table, which makes the case fail
        // with the error's text in view.
        return std::string("undocumented: ") + e.what();
    }
}

TEST(X3DPDFHostileInput, DamagedDocumentsRaiseOnlyDocumentedErrorsAndPrintNothing)
{
    TempFolder folder;
    for (const DamagedDocument& damaged : DamagedDocuments()) {
        SCOPED_TRACE(damaged.what);
        // Every case overwrites the same file, and SCOPED_TRACE tells which one failed.
        const auto path = folder.File("damaged.pdf");
        test::WriteBytes(path, damaged.text);
        // A new capture for each document, so that the warnings counted below belong to this one
        // alone.
        LogCapture logged;
        std::string message;
        // The capture encloses the read alone. It has to be ended by GetCapturedStderr before the
        // next round starts another.
        testing::internal::CaptureStderr();
        const std::string raised = ReadAndTransfer(path.string(), message);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(raised, damaged.raises) << message;
        // Errors of these two types have to name the file, so that a caller reading many files can
        // tell which one is damaged.
        if (raised == "BaseError_InvalidData" || raised == "QPDFExc") {
            EXPECT_NE(message.find(path.string()), std::string::npos) << message;
        }
        // A handful of QPDF's warnings, then one line with the count of the others.
        EXPECT_LE(logged.Warnings.size(), X3DPDFRM_QPDFWarnings::MaxReported + 1);
    }
}

TEST(X3DPDFHostileInput, WarningsOfARecoveredFileAreCappedWithACount)
{
    TempFolder folder;
    const auto path = folder.File("broken.pdf");
    test::WriteBytes(path, DamagedDocuments().back().text);
    LogCapture logged;
    std::string message;
    // The result is left aside here, because the damage test already checks what this document
    // raises.
    ReadAndTransfer(path.string(), message);
    // ASSERT, because front() and back() below need a vector that is not empty. The extra warning
    // is the closing line with the count.
    ASSERT_EQ(logged.Warnings.size(), X3DPDFRM_QPDFWarnings::MaxReported + 1);
    // rfind with position 0 can only match at the start, so this checks the prefix.
    EXPECT_EQ(logged.Warnings.front().rfind("PDF warning: ", 0), 0u) << logged.Warnings.front();
    EXPECT_NE(logged.Warnings.back().find("more PDF warnings not shown"), std::string::npos) << logged.Warnings.back();
    EXPECT_NE(logged.Warnings.back().find(path.string()), std::string::npos);
}

TEST(X3DPDFHostileInput, AFileThatQPDFRecoversStillReads)
{
    TempFolder folder;
    const auto path = folder.File("recovered.pdf");
    // Offset 3 lies inside the header line, so no table is found there, although the real one is
    // still in the file.
    const std::string good = Good3DDocument().Text();
    // No usable cross-reference table: QPDF rebuilds it from the objects.
    test::WriteBytes(path, Replaced(good, "startxref\n" + std::to_string(good.rfind("\nxref\n") + 1), "startxref\n3"));
    LogCapture logged;
    X3DPDF_Reader reader;
    ASSERT_TRUE(reader.ReadFile(Base_UTF16String(path.string())));
    ModelData_Model model;
    EXPECT_TRUE(reader.Transfer(model));
    // Shows that the file really went through recovery. Without a warning, the test would have
    // proved only that a good file reads.
    EXPECT_FALSE(logged.Warnings.empty());
}

TEST(X3DPDFHostileInput, AnObjectIdOverflowBecomesInvalidDataNamingTheFile)
{
    TempFolder folder;
    const auto path = folder.File("huge-id.pdf");
    test::WriteBytes(path, HugeIdDocument().Text());
    LogCapture logged;
    std::string message;
    EXPECT_EQ(ReadAndTransfer(path.string(), message), "BaseError_InvalidData");
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    // The wording is QPDF's own, so the reader has to carry the original text into its error. A
    // QPDF release that rewords it would break this line.
    EXPECT_NE(message.find("max object id is too high"), std::string::npos) << message;
}

// `prefix` and then `zeros` zero bytes, compressed twice with Flate, made in pieces so that
// the expanded data are never held.
std::string TwiceDeflated(const std::string& prefix, std::uint64_t zeros)
{
    // The data run from `inner` through `outer` into `sink`. Each stage keeps a pointer to the
    // next, so the stages are declared from the end backwards and destroyed in the safe order.
    Pl_Buffer sink("twice deflated");
    Pl_Flate outer("outer", &sink, Pl_Flate::a_deflate);
    Pl_Flate inner("inner", &outer, Pl_Flate::a_deflate);
    inner.write(reinterpret_cast<const unsigned char*>(prefix.data()), prefix.size());
    // One block of 1 MiB is written again and again, so memory use does not grow with `zeros`.
    const std::vector<unsigned char> block(std::size_t(1) << 20, 0);
    for (std::uint64_t left = zeros; left > 0;) {
        // The last piece may be shorter: 2.5 MiB go out as 1, 1 and 0.5 MiB. One GiB takes 1024
        // full pieces.
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        inner.write(block.data(), piece);
        left -= piece;
    }
    // Finishing the first stage flushes it and finishes the ones behind it. The buffer can be
    // taken only after that.
    inner.finish();
    // getBuffer hands the buffer over to the caller, who has to delete it.
    const std::unique_ptr<Buffer> buffer(sink.getBuffer());
    // The size is passed because compressed data can contain zero bytes, which would end a plain C
    // string early.
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

constexpr std::uint64_t OneGiB = std::uint64_t(1) << 30;

// A one-page document whose 3D stream, or page content, is `stored` behind two Flate filters.
void WriteTwiceFiltered(const std::filesystem::path& path, const std::string& stored, bool asPageContent)
{
    QPDF document;
    document.emptyPDF();
    QPDFObjectHandle stream = QPDFObjectHandle::newStream(&document);
    // One name for each round of compression in TwiceDeflated. A reader undoes them in the order
    // of the array.
    QPDFObjectHandle filters = QPDFObjectHandle::newArray();
    filters.appendItem(QPDFObjectHandle::newName("/FlateDecode"));
    filters.appendItem(QPDFObjectHandle::newName("/FlateDecode"));
    // `stored` is already compressed. This call only attaches the bytes and the filter names that
    // describe them.
    stream.replaceStreamData(stored, filters, QPDFObjectHandle::newNull());
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
    if (asPageContent) {
        // The same stream is reached by two routes: the model analyzer meets it as page content,
        // the reader as the data of a 3D annotation.
        page.replaceKey("/Contents", stream);
    } else {
        QPDFObjectHandle annotation = QPDFObjectHandle::newDictionary();
        annotation.replaceKey("/Type", QPDFObjectHandle::newName("/Annot"));
        annotation.replaceKey("/Subtype", QPDFObjectHandle::newName("/3D"));
        annotation.replaceKey("/Rect", QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(0, 0, 612, 792)));
        annotation.replaceKey("/3DD", stream);
        QPDFObjectHandle annotations = QPDFObjectHandle::newArray();
        annotations.appendItem(document.makeIndirectObject(annotation));
        page.replaceKey("/Annots", annotations);
    }
    QPDFPageDocumentHelper(document).addPage(QPDFPageObjectHelper(document.makeIndirectObject(page)), false);
    // Kept in a variable so that the pointer from c_str() stays valid as long as the writer.
    const std::string fileName = path.string();
    QPDFWriter writer(document, fileName.c_str());
    // This setting and the next keep the writer from decoding and recompressing the stream, so
    // that both filters and the stored bytes reach the file as they are.
    writer.setCompressStreams(false);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.write();
}

// Runs `work` in a child process: its exit code and the child's peak resident memory.
struct ChildRun
{
    // Stays -1 when the child did not end by itself, so a crash cannot pass for the 0 of a
    // success.
    int exitCode = -1;
    long peakMiB = 0;
};

ChildRun InChildProcess(const std::function<int()>& work)
{
    // Text still waiting in the output buffers would be copied into the child and could be printed
    // twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    // The child must not get past this block, or it would go on running the remaining tests. So
    // every exception is caught, and _exit ends the process without the exit handlers inherited
    // from the parent.
    if (child == 0) {
        int code = 90;
        try {
            code = work();
        } catch (...) {
            // Outside the values 0 to 2 of RefusedWithTheLimit, so an exception that escaped
            // `work` can be told from a wrong result.
            code = 91;
        }
        ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    ChildRun run;
    // A child killed by a signal, for instance for using too much memory, has no exit code and is
    // given as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Linux reports the peak in KiB, so 524288 becomes 512 MiB.
    run.peakMiB = usage.ru_maxrss / 1024;
    return run;
}

// 0: refused with BaseError_InvalidData naming the file and the limit; 1: read; 2: other.
int RefusedWithTheLimit(const std::string& path, const std::function<void()>& read)
{
    try {
        read();
        return 1;
    } catch (const BaseError_InvalidData& e) {
        const std::string text = e.what();
        // The bombs are so small that the ratio allows less than the floor, so the floor is the
        // limit the message has to give. At 1100 bytes for each stored byte, 8192 bytes would
        // allow 9011200.
        const std::string limit = std::to_string(X3DPDFRM_DecodeLimits::DefaultRatioFloor);
        return text.find(path) != std::string::npos && text.find("more than " + limit) != std::string::npos ? 0 : 2;
    } catch (...) {
        return 2;
    }
}

TEST(X3DPDFHostileInput, StreamsThatExpandToAGibibyteAreRefusedInBoundedMemory)
{
    TempFolder folder;
    // The "U3D" at the front gets the data past the check of the first bytes, so that only the
    // limit can stop the decoding. The data are made before the fork, outside the measured read.
    const std::string u3dBomb = TwiceDeflated("U3D", OneGiB);
    EXPECT_LT(u3dBomb.size(), 8192u);

    const auto stream = folder.File("3d-bomb.pdf").string();
    WriteTwiceFiltered(stream, u3dBomb, false);
    // A failed expectation inside the child would never reach the parent's results, so the child
    // answers with its exit code.
    const ChildRun reader = InChildProcess([&stream] {
        return RefusedWithTheLimit(stream, [&stream] { X3DPDF_Reader().ReadFile(Base_UTF16String(stream)); });
    });
    EXPECT_EQ(reader.exitCode, 0);
    // Half of the expanded size: a reader that held the whole stream would exceed it.
    EXPECT_LT(reader.peakMiB, 512);
    RecordProperty("ReaderPeakMiB", std::to_string(reader.peakMiB));

    const auto content = folder.File("content-bomb.pdf").string();
    WriteTwiceFiltered(content, u3dBomb, true);
    const ChildRun analyzer = InChildProcess([&content] {
        return RefusedWithTheLimit(content, [&content] {
            // The analyzer takes over the document, so the limit also has to hold for a QPDF
            // object that the caller opened.
            auto document = std::make_unique<QPDF>();
            document->processFile(content.c_str());
            X3DPDFUtility_ModelAnalyzer analyzed(std::move(document));
        });
    });
    EXPECT_EQ(analyzer.exitCode, 0);
    EXPECT_LT(analyzer.peakMiB, 512);
    RecordProperty("AnalyzerPeakMiB", std::to_string(analyzer.peakMiB));

    // Data that are neither U3D nor PRC are refused by their first bytes, before the
    // bound is reached.
    const auto unknown = folder.File("unknown-bomb.pdf").string();
    WriteTwiceFiltered(unknown, TwiceDeflated("JPEG", OneGiB), false);
    // Runs in the test's own process, because here the type of the error matters and no memory is
    // measured.
    X3DPDFRM_Parser parser;
    EXPECT_THROW(parser.Parse(Base_UTF16String(unknown)), BaseError_UnsupportedFileVariant);
}

TEST(X3DPDFHostileInput, TheDecodeLimitsAreASettingOfTheScan)
{
    // Stands for "no limit" in the cases below, so that each can test one bound by itself.
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    const X3DPDFRM_DecodeLimits defaults;
    EXPECT_EQ(defaults.LimitFor(0), X3DPDFRM_DecodeLimits::DefaultRatioFloor);
    // The default ratio is 1100: 1 MiB stored may expand to 1100 MiB. The floor above covers small
    // streams, and the maximum below cuts off what the ratio gives for 1 GiB.
    EXPECT_EQ(defaults.LimitFor(1 << 20), std::uint64_t(1100) << 20);
    EXPECT_EQ(defaults.LimitFor(std::uint64_t(1) << 30), X3DPDFRM_DecodeLimits::DefaultMaxDecodedBytes);
    // The product of this size and the ratio does not fit in 64 bits. The limit has to be the
    // maximum, not a small number left by an overflow.
    EXPECT_EQ(defaults.LimitFor(most), X3DPDFRM_DecodeLimits::DefaultMaxDecodedBytes);

    TempFolder folder;
    const auto path = folder.File("zeros.pdf");
    test::TestAnnotation zeros;
    zeros.data = "U3D" + std::string(100000, '\0');
    zeros.flate = true;
    test::WriteTestPdf(path, {test::TestPage{{zeros}}});
    // Compresses the same data again to learn the stored size, which the error message quotes.
    const std::uint64_t stored = test::Deflate(zeros.data).size();

    struct Case
    {
        const char* what;
        // The values are, in order, the largest decoded size, the ratio and the floor of the
        // ratio.
        X3DPDFRM_DecodeLimits limits;
        std::uint64_t limit;
    };
    // With 40 stored bytes, a ratio of 10 would give 400, which a floor of 500 raises to 500. In
    // the first case the ratio is the largest integer, so the product must not overflow to
    // something below 1000.
    const std::vector<Case> cases = {
        {"by size", {1000, most, 0}, 1000},
        {"by ratio", {most, 10, 0}, stored * 10},
        {"by ratio above the floor", {most, 10, 500}, std::max<std::uint64_t>(stored * 10, 500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        X3DPDFRM_Parser parser;
        parser.SetDecodeLimits(c.limits);
        try {
            parser.Parse(Base_UTF16String(path.string()));
            // Reached only when nothing was raised. ADD_FAILURE records that and lets the other
            // cases run.
            ADD_FAILURE() << "no error";
        } catch (const BaseError_InvalidData& e) {
            const std::string expected = "decodes to more than " + std::to_string(c.limit) + " bytes, the limit for its " +
                                         std::to_string(stored) + " stored bytes";
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
        }
    }
    // Within the limits the stream is decoded and handed to the U3D parser, which refuses it.
    X3DPDFRM_Parser parser;
    EXPECT_THROW(parser.Parse(Base_UTF16String(path.string())), BaseError_InvalidData);
}

} // namespace
