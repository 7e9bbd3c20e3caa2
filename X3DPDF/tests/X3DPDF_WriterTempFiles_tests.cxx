// The writer's temporary files: writers on several threads never meet, nothing stays
// behind, and a folder that cannot be made is reported.
#include "TestModels.hxx"
#include "MorvaTest_LogCapture.hxx"

#include "X3DPDF/X3DPDF_WriterImpl.hxx"

#include <MorvaCore/Base_Helper.hxx>
#include <MorvaCore/Base_Logger.hxx>
#include <MorvaCore/ModelData_Model.hxx>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace morva;
namespace fs = std::filesystem;

namespace {

// The part name is the marker that the thread test looks for in the decoded U3D stream, so it has
// to be distinctive and must not be contained in the name given to the other thread.
ModelData_Model NamedModel(const char* partName)
{
    ModelData_Assembly root("Root");
    root.AddInstance(test::BoxPart(partName, ModelData_Color(0.8f, 0.3f, 0.1f)), "Box");
    ModelData_Model model("threads");
    model.AddRoot(root);
    return model;
}

// The decoded U3D stream of the writer's document.
std::string U3DBytes(const internal::X3DPDF_WriterImpl& writer)
{
    // Call this only after a successful Transfer, since the document pointer is dereferenced
    // unchecked. The 3D annotation is taken to be the first one on the first page, and the stream
    // is decoded because names cannot be found in compressed bytes.
    QPDFObjectHandle page = QPDFPageDocumentHelper(*writer.Document()).getAllPages().at(0).getObjectHandle();
    const auto data = page.getKey("/Annots").getArrayItem(0).getKey("/3DD").getStreamData(qpdf_dl_all);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

std::size_t EntriesUnder(const fs::path& folder)
{
    // Files and folders at any depth count alike. The number means something only while no writer
    // is running, so the thread test takes it before the start and after both joins.
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        ++count;
    }
    return count;
}

using morva::testsupport::LogCapture;

} // namespace

TEST(X3DPDF_WriterTempFiles, WritersOnTwoThreadsEachEmbedTheirOwnModel)
{
    constexpr int theRounds = 12;
    const fs::path temp = Base_Helper::CreateMORVATempPath().ToStdString();
    const std::size_t before = EntriesUnder(temp);

    // Failures go into a vector that belongs to one thread alone, so no lock is needed; the
    // vectors are read only after the joins.
    auto run = [](const char* own, const char* other, std::vector<std::string>* faults) {
        const ModelData_Model model = NamedModel(own);
        for (int round = 0; round < theRounds; ++round) {
            internal::X3DPDF_WriterImpl writer;
            // The preview is on: its image file is the second fixed name the threads share.
            try {
                if (!writer.Transfer(model, ModelData_SceneGraphElementFilter())) {
                    faults->push_back(std::string(own) + ": Transfer failed");
                    continue;
                }
            } catch (const std::exception& e) {
                faults->push_back(std::string(own) + ": " + e.what());
                continue;
            }
            const std::string u3d = U3DBytes(writer);
            // Both conditions are needed: the first notices a lost or replaced model, the second a
            // stream in which the two models were mixed.
            if (u3d.find(own) == std::string::npos || u3d.find(other) != std::string::npos) {
                faults->push_back(std::string(own) + ": the stream holds the other thread's model");
            }
        }
    };
    std::vector<std::string> faultsA, faultsB;
    std::thread a(run, "PartAlphaOnly", "PartBravoOnly", &faultsA);
    std::thread b(run, "PartBravoOnly", "PartAlphaOnly", &faultsB);
    a.join();
    b.join();
    faultsA.insert(faultsA.end(), faultsB.begin(), faultsB.end());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(faultsA.empty()) << faultsA.size() << " faults, first: " << faultsA.front();
    EXPECT_EQ(EntriesUnder(temp), before) << "temporary files or folders were left behind";
}

TEST(X3DPDF_WriterTempFiles, AFolderThatCannotBeMadeIsLoggedAsAnError)
{
    // The process's folder moved away: no folder for the call can be made in it.
    const std::string temp = Base_Helper::CreateMORVATempPath().ToStdString();
    // The last character is taken to be the path separator: "/tmp/m/" becomes "/tmp/m-parked", a
    // sibling that a plain rename can reach.
    const std::string parked = temp.substr(0, temp.size() - 1) + "-parked";
    ASSERT_EQ(std::rename(temp.c_str(), parked.c_str()), 0);
    bool transferred = true;
    LogCapture log;
    {
        internal::X3DPDF_WriterImpl writer;
        writer.Parameters().SetGeneratePreview(false);
        transferred = writer.Transfer(NamedModel("Part"), ModelData_SceneGraphElementFilter());
    }
    // The folder goes back before the results are checked, because a failing ASSERT leaves the
    // test at once and later tests need the folder.
    ASSERT_EQ(std::rename(parked.c_str(), temp.c_str()), 0);
    EXPECT_FALSE(transferred);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].first, Base_Logger::Error);
    EXPECT_NE(log.messages[0].second.find("Cannot make the temporary folder in " + temp), std::string::npos)
        << log.messages[0].second;
    EXPECT_NE(log.messages[0].second.find("No such file"), std::string::npos) << log.messages[0].second;
}
