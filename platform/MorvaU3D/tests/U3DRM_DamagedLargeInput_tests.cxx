// Damaged large resources: from 16,383 positions on, corner indices and line ends are stored
// uncompressed, so any value can arrive and only the parser's bounds checks stand between
// it and a read past the pools. The files are written by the library's writer, their
// continuation block then replaced by one coded here with the damage in it.
#include "writing/U3DModelWG_BitStreamWriter.hxx"
#include "writing/U3DModelWG_FileEncoder.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaCore/ModelData_Model.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>
#include <MorvaU3D/U3DRM_Parser.hxx>
#include <MorvaU3D/U3D_Writer.hxx>

#include "MorvaTest_Files.hxx"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace morva;
using namespace morva::internal;
namespace Ctx = morva::internal::U3DModelWG_Context;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Above the largest range of a static context: indices over this many positions go uncompressed.
constexpr std::uint32_t theLargeCount = 16385;
static_assert(Ctx::Static(theLargeCount - 1) >= Ctx::MaxRange, "the damaged values must be stored uncompressed");

Bytes WriteModel(const ModelData_Model& model, const std::string& name)
{
    const std::string path = morva::testsupport::ProgramTempFolder().File("u3d_damaged_" + name + ".u3d").string();
    U3D_Writer writer;
    EXPECT_TRUE(writer.Transfer(model));
    EXPECT_TRUE(writer.WriteFile(Base_UTF16String(path)));
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::remove(path.c_str());
    return bytes;
}

std::uint32_t LoadU32(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) | (std::uint32_t(b[at + 2]) << 16) |
           (std::uint32_t(b[at + 3]) << 24);
}

// The file with its top-level block of `type` replaced by one holding `data`; the file size
// in the header follows.
Bytes ReplaceBlock(const Bytes& file, std::uint32_t type, const Bytes& data)
{
    std::size_t at = 0;
    while (at + 12 <= file.size()) {
        const std::size_t length = 12 + ((LoadU32(file, at + 4) + 3) & ~3u) + ((LoadU32(file, at + 8) + 3) & ~3u);
        if (LoadU32(file, at) == type) {
            Bytes out(file.begin(), file.begin() + std::ptrdiff_t(at));
            U3DModelWG_FileEncoder::AppendBlock(out, type, data);
            out.insert(out.end(), file.begin() + std::ptrdiff_t(at + length), file.end());
            const std::uint64_t size = out.size();
            for (int k = 0; k < 8; ++k) {
                out[24 + k] = static_cast<std::uint8_t>(size >> (8 * k));
            }
            return out;
        }
        at += length;
    }
    ADD_FAILURE() << "no block of type " << std::hex << type;
    return file;
}

std::shared_ptr<U3DBase_Model> Parse(const Bytes& bytes)
{
    auto model = std::make_shared<U3DBase_Model>();
    U3DRM_Parser parser(Base_ProgressStatus(), Base_ByteView(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                        model);
    EXPECT_TRUE(parser.Parse());
    return model;
}

// A mesh over `count` positions on the x axis with one face, stored without normals.
ModelData_Model MeshModel(std::uint32_t count)
{
    std::vector<float> p;
    for (std::uint32_t i = 0; i < count; ++i) {
        p.insert(p.end(), {float(i), float(i % 2), 0.f});
    }
    ModelData_Part part{Base_UTF16String("Strip")};
    part.AddRepresentation(ModelData_PolyRepresentation(
        ModelData_IndexedTriangleSet(p, {0, 1, std::int32_t(count - 1)}, std::vector<float>(), std::vector<float>())));
    ModelData_Model model;
    model.AddRoot(part);
    return model;
}

// A base mesh of one face over the positions 0, 1 and `third`, with the shading id given.
Bytes BaseMesh(std::uint32_t positions, std::uint32_t shading, std::uint32_t third)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteString("Mesh");
    w.WriteU32(0); // chain index
    w.WriteU32(1); // faces
    w.WriteU32(positions);
    for (int i = 0; i < 4; ++i) {
        w.WriteU32(0); // normals, diffuse and specular colours, texture coordinates
    }
    for (std::uint32_t i = 0; i < positions; ++i) {
        w.WriteF32(float(i));
        w.WriteF32(float(i % 2));
        w.WriteF32(0.f);
    }
    w.WriteCompressedU32(Ctx::Shading, shading);
    for (std::uint32_t corner : {0u, 1u, third}) {
        w.WriteCompressedU32(Ctx::Static(positions), corner);
    }
    return w.Finish();
}

TEST(U3DDamagedLargeInput, BaseMeshIndicesOutsideThePoolsAreRejected)
{
    const Bytes file = WriteModel(MeshModel(theLargeCount), "mesh");
    struct Case
    {
        const char* what;
        std::uint32_t shading;
        std::uint32_t third;
        const char* error; // a word of the error, or null for a valid file
    } cases[] = {
        {"the last position", 0, theLargeCount - 1, nullptr},
        {"a corner one past the positions", 0, theLargeCount, "position"},
        {"a corner far past the positions", 0, 0xFFFFFFF0u, "position"},
        {"a shading id equal to the shading count", 1, 2, "shading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes damaged = ReplaceBlock(file, U3DModelWG_BlockType::BaseMesh, BaseMesh(theLargeCount, c.shading, c.third));
        if (c.error != nullptr) {
            auto model = std::make_shared<U3DBase_Model>();
            U3DRM_Parser parser(Base_ProgressStatus(),
                                Base_ByteView(reinterpret_cast<const char*>(damaged.data()), damaged.size()), model);
            try {
                parser.Parse();
                ADD_FAILURE() << "the damaged file was read";
            } catch (const BaseError_InvalidData& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
            continue;
        }
        const auto model = Parse(damaged);
        const U3DSchema_ModelResource* r = model->FindResource("Mesh");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->CornerPositions, (std::vector<std::uint32_t>{0, 1, c.third}));
    }
}

// A line set over `count` positions: one polyline through them all.
ModelData_Model LineModel(std::uint32_t count)
{
    std::vector<float> p;
    std::vector<std::int32_t> indices;
    for (std::uint32_t i = 0; i < count; ++i) {
        p.insert(p.end(), {float(i), 0.f, 0.f});
        indices.push_back(std::int32_t(i));
    }
    ModelData_Part part{Base_UTF16String("Wire")};
    part.AddRepresentation(ModelData_PolyRepresentation(ModelData_PolyLineSet(p, indices, {0, std::int32_t(count)})));
    ModelData_Model model;
    model.AddRoot(part);
    return model;
}

// A line-set continuation that adds `positions` positions at the origin and one line, at
// the last position, from `first` with the shading id given.
Bytes LineContinuation(std::uint32_t positions, std::uint32_t shading, std::uint32_t first)
{
    U3DModelWG_BitStreamWriter w;
    w.WriteString("LineSet");
    w.WriteU32(0); // chain index
    w.WriteU32(0); // start resolution
    w.WriteU32(positions);
    for (std::uint32_t i = 0; i < positions; ++i) {
        w.WriteCompressedU32(Ctx::Static(i == 0 ? 1 : i), i == 0 ? 0 : i - 1); // split position
        w.WriteCompressedU8(Ctx::PosDiffSign, 0);
        w.WriteCompressedU32(Ctx::PosDiffX, 0);
        w.WriteCompressedU32(Ctx::PosDiffY, 0);
        w.WriteCompressedU32(Ctx::PosDiffZ, 0);
        w.WriteCompressedU32(Ctx::NormalCount, 0);
        const bool last = i + 1 == positions;
        w.WriteCompressedU32(Ctx::LineCount, last ? 1 : 0);
        if (last) {
            w.WriteCompressedU32(Ctx::LineCount, shading); // shading id, in the line count's histogram
            w.WriteCompressedU32(Ctx::Static(i), first);
            w.WriteCompressedU32(Ctx::NormalIndex, 0);
            w.WriteCompressedU32(Ctx::NormalIndex, 1);
        }
    }
    return w.Finish();
}

TEST(U3DDamagedLargeInput, LineEndsOutsideThePositionsLeaveTheLineSetIncomplete)
{
    const Bytes file = WriteModel(LineModel(theLargeCount), "lines");
    struct Case
    {
        const char* what;
        std::uint32_t shading;
        std::uint32_t first;
        const char* error; // a word of the reason the line set is incomplete, or null
    } cases[] = {
        {"a line from the position before", 0, theLargeCount - 2, nullptr},
        {"a line from the position being added", 0, theLargeCount - 1, "line end"},
        {"a line from far past the positions", 0, 0xFFFFFFF0u, "line end"},
        {"a shading id equal to the shading count", 1, 0, "shading"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto model = Parse(ReplaceBlock(file, U3DModelWG_BlockType::LineSetContinuation,
                                              LineContinuation(theLargeCount, c.shading, c.first)));
        const U3DSchema_ModelResource* r = model->FindResource("LineSet");
        ASSERT_NE(r, nullptr);
        const auto incomplete = model->IncompleteResources.find("LineSet");
        if (c.error == nullptr) {
            EXPECT_EQ(incomplete, model->IncompleteResources.end());
            EXPECT_EQ(r->CornerPositions, (std::vector<std::uint32_t>{c.first, theLargeCount - 1}));
            continue;
        }
        ASSERT_NE(incomplete, model->IncompleteResources.end());
        EXPECT_NE(incomplete->second.find(c.error), std::string::npos) << incomplete->second;
        EXPECT_TRUE(r->CornerPositions.empty());
    }
}

} // namespace
