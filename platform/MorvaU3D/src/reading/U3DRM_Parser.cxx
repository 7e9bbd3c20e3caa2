// Parses the bytes of a U3D file (ECMA-363) into a U3DBase_Model.
#include <MorvaU3D/U3DRM_Parser.hxx>

#include "U3DRM_BitStreamReader.hxx"
#include "U3DRM_ResourceDecoder.hxx"
#include "common/U3DBase_BlockTypes.hxx"

#include <MorvaCore/Base_Exception.hxx>
#include <MorvaU3D/U3DBase_Model.hxx>

#include <cstring>
#include <map>
#include <sstream>

namespace morva {
namespace internal {

namespace {

namespace BlockType = U3DBase_BlockType;

// Pads to eight digits, so 0x100 prints as 0x00000100. The width holds for just the next
// insertion, which is why the prefix goes out first and the width is set right before v.
std::string Hex(std::uint32_t v)
{
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase;
    s.width(8);
    s.fill('0');
    s << v;
    return s.str();
}

// The readers take this text as their label. The strings are literals, so the returned pointer
// stays valid for the life of the program.
const char* BlockName(std::uint32_t type)
{
    switch (type) {
    case BlockType::FileHeader: return "file header";
    case BlockType::ModifierChain: return "modifier chain";
    case BlockType::GroupNode: return "group node";
    case BlockType::ModelNode: return "model node";
    case BlockType::LightNode: return "light node";
    case BlockType::ViewNode: return "view node";
    case BlockType::MeshDeclaration: return "CLOD mesh declaration";
    case BlockType::PointSetDeclaration: return "point set declaration";
    case BlockType::LineSetDeclaration: return "line set declaration";
    case BlockType::BaseMesh: return "CLOD base mesh continuation";
    case BlockType::ProgressiveMesh: return "CLOD progressive mesh continuation";
    case BlockType::PointSetContinuation: return "point set continuation";
    case BlockType::LineSetContinuation: return "line set continuation";
    case BlockType::ShadingModifier: return "shading modifier";
    case BlockType::LitTextureShader: return "lit texture shader";
    case BlockType::Material: return "material";
    default: return "unknown";
    }
}

// A copy through memcpy works at addresses that are not aligned to four bytes, which a plain cast
// to uint32_t would not. The caller must have checked that four bytes are readable at p.
inline std::uint32_t LoadU32(const unsigned char* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A view into the file's bytes, not a copy: Data is valid only while the caller's buffer lives.
// DataSize leaves out the 12-byte header, the padding and the metadata.
struct Block
{
    std::uint32_t Type;
    const unsigned char* Data;
    std::size_t DataSize;
    std::size_t Offset; // from the start of the file
};

// Walks the blocks of a byte range: type, data size, metadata size, data, padding,
// metadata, padding. Alignment counts from the start of the file.
class BlockWalker
{
public:
    // begin and end are offsets from the start of the file, also for the blocks nested in a chain,
    // so that padding is computed the same way at both levels.
    BlockWalker(const unsigned char* file, std::size_t begin, std::size_t end) noexcept
        : myFile(file), myPos(begin), myEnd(end)
    {
    }
    bool AtEnd() const noexcept { return myPos >= myEnd; }
    Block Next()
    {
        // The subtraction is unsigned and relies on myPos never passing myEnd. The constructor's
        // callers pass begin <= end, and the clamp at the end of this method keeps it so.
        if (myEnd - myPos < 12) {
            Fail("expected a 12-byte block header at offset " + std::to_string(myPos) + ", found " +
                 std::to_string(myEnd - myPos) + " bytes");
        }
        Block b;
        b.Type = LoadU32(myFile + myPos);
        // The sizes are widened to 64 bits, so adding two large 32-bit values to an offset cannot
        // wrap round and slip past the bounds test below.
        const std::uint64_t dataSize = LoadU32(myFile + myPos + 4);
        const std::uint64_t metaSize = LoadU32(myFile + myPos + 8);
        b.Offset = myPos;
        const std::uint64_t dataBegin = myPos + 12;
        // Metadata starts at the next multiple of four. With a block at offset 0 and 5 data bytes,
        // the data span 12 to 17 and the metadata begin at 20.
        const std::uint64_t metaBegin = Align(dataBegin + dataSize);
        const std::uint64_t metaEnd = metaBegin + metaSize;
        // The metadata end is tested only when there are metadata. Otherwise a last block whose
        // padding was left out would be refused: its data may end at 17, the end of the file,
        // while metaBegin is already 20.
        if (dataBegin + dataSize > myEnd || (metaSize > 0 && metaEnd > myEnd)) {
            Fail("block " + Hex(b.Type) + " at offset " + std::to_string(myPos) + " declares " +
                 std::to_string(dataSize) + " data and " + std::to_string(metaSize) +
                 " metadata bytes, but only " + std::to_string(myEnd - dataBegin) + " bytes follow");
        }
        b.Data = myFile + dataBegin;
        b.DataSize = static_cast<std::size_t>(dataSize);
        // The next header also starts on a multiple of four. If the range ends before that, the
        // position stops at myEnd, so AtEnd turns true and the subtraction in the next call cannot
        // wrap.
        const std::uint64_t next = Align(metaSize > 0 ? metaEnd : dataBegin + dataSize);
        myPos = static_cast<std::size_t>(next < myEnd ? next : myEnd);
        return b;
    }

private:
    // Rounds up to a multiple of four: 17 becomes 20, and 20 stays 20.
    static std::uint64_t Align(std::uint64_t v) noexcept { return (v + 3) & ~std::uint64_t(3); }
    [[noreturn]] static void Fail(const std::string& what) { throw BaseError_InvalidData("U3D file: " + what); }

    const unsigned char* myFile;
    std::size_t myPos;
    std::size_t myEnd;
};

// The state of a single parse. It refers to the model and the progress scope without owning them,
// so it must not outlive the call to Parse that creates it. Blocks are linked by name through the
// two maps at the end of the class.
class ParserImpl
{
public:
    ParserImpl(const Base_ByteView& bytes, U3DBase_Model& model, Base_ProgressScope& progress)
        : myFile(bytes.Bytes()), mySize(bytes.Size()), myModel(model), myProgress(progress)
    {
    }

    // Returns false only when the user cancels; bad data leave by exception. In both cases the
    // model may be partly filled, and Parse empties it.
    bool Run()
    {
        BlockWalker walker(myFile, 0, mySize);
        // The header is taken outside the loop, so that Dispatch can treat a file header met later
        // as an error. Parse has already checked that the first block is of that type.
        const Block header = walker.Next();
        ReadHeader(header);
        std::size_t blocks = 0;
        while (!walker.AtEnd()) {
            // Cancellation is looked at between top-level blocks. A chain with its nested blocks,
            // or a long continuation, is finished first.
            if (myProgress.WasCanceled()) {
                return false;
            }
            const Block b = walker.Next();
            Dispatch(b, nullptr);
            // The mask is true for each 64th block, which keeps progress reports rare. The
            // fraction uses the offset where the block begins, so it stays below 1.
            if ((++blocks & 63) == 0) {
                myProgress.SetFraction(static_cast<double>(b.Offset) / static_cast<double>(mySize));
            }
        }
        // Parents can be checked only now, because a node may name a parent that comes later in
        // the file.
        Validate();
        // Asks once more, so that a cancellation during the last block is not reported as a
        // complete parse.
        return !myProgress.WasCanceled();
    }

private:
    // What the blocks of one modifier chain share. It lives on the stack of ReadChain, and its
    // pointers do not own: the model holds the node and the resource. Each pointer is set by the
    // first matching block and not replaced by later ones.
    struct Chain
    {
        std::string Name;
        std::uint32_t Type; // 0 node, 1 model resource, 2 texture
        U3DSchema_Node* Node = nullptr;
        U3DSchema_ModelResource* Resource = nullptr;
    };

    // The fields have no tags, so each one is read in order, even if its value is dropped, to
    // bring the reader to the next.
    void ReadHeader(const Block& b)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        auto& h = myModel.Header;
        h.Version = r.ReadU32();
        // Tested before the other fields are read, so an unknown version is reported as such and
        // not as damaged data.
        if (!U3DRM_Parser::IsSupportedVersion(h.Version)) {
            throw BaseError_UnsupportedVersion(
                "U3D file versions 0x00000000, 0x00000100, major version 0 and pre-release encoders",
                "U3D file version " + Hex(h.Version));
        }
        h.Profile = r.ReadU32();
        r.ReadU32(); // declaration size: writers disagree on it
        r.ReadU64(); // file size
        h.CharacterEncoding = r.ReadU32();
        // The scaling factor is in the file only when bit 0x8 of the profile is set. Without the
        // bit nothing is read and the header keeps the value it had.
        if ((h.Profile & 0x8) != 0) {
            h.UnitsScalingFactor = r.ReadF64();
        }
    }

    // Serves both levels: Run passes a null chain for top-level blocks, ReadChain passes its own.
    // The read methods that take a chain must therefore accept null.
    void Dispatch(const Block& b, Chain* chain)
    {
        switch (b.Type) {
        case BlockType::ModifierChain:
            ReadChain(b);
            return;
        case BlockType::GroupNode:
        case BlockType::ModelNode:
        case BlockType::LightNode:
        case BlockType::ViewNode:
            ReadNode(b, chain);
            return;
        case BlockType::ShadingModifier:
            ReadShadingModifier(b, chain);
            return;
        case BlockType::MeshDeclaration:
        case BlockType::PointSetDeclaration:
        case BlockType::LineSetDeclaration:
            ReadDeclaration(b, chain);
            return;
        case BlockType::BaseMesh:
        case BlockType::ProgressiveMesh:
        case BlockType::PointSetContinuation:
        case BlockType::LineSetContinuation:
            ReadContinuation(b);
            return;
        case BlockType::LitTextureShader:
            ReadShader(b);
            return;
        case BlockType::Material:
            ReadMaterial(b);
            return;
        case BlockType::FileHeader: {
            throw BaseError_InvalidData("U3D file: a second file header at offset " + std::to_string(b.Offset));
        }
        // A type that is not handled is no error. It is counted by type in the model and the
        // walker has already stepped over its data.
        default:
            ++myModel.SkippedBlocks[b.Type];
            return;
        }
    }

    // Reads the chain's own fields through the bit reader, then takes the modifier count and the
    // nested blocks straight from the bytes, because these are aligned and have block headers of
    // their own.
    void ReadChain(const Block& b)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        Chain chain;
        chain.Name = r.ReadString();
        chain.Type = r.ReadU32();
        const std::uint32_t attributes = r.ReadU32();
        // The two optional groups, 16 and 24 bytes long, are read and dropped. Skipping the reads
        // would leave the reader short of the modifier count.
        if (attributes & 0x1) {
            for (int i = 0; i < 4; ++i) {
                r.ReadF32();
            }
        }
        if (attributes & 0x2) {
            for (int i = 0; i < 6; ++i) {
                r.ReadF32();
            }
        }
        // The name has any length, so the count is found by rounding up: if the reader stands at
        // byte 15, the count is at 16 to 19 and the first nested block at 20.
        const std::size_t padded = (r.BytePosition() + 3) & ~std::size_t(3);
        if (padded + 4 > b.DataSize) {
            r.Fail("the data end before the modifier count of chain '" + chain.Name + "'");
        }
        const std::uint32_t count = LoadU32(b.Data + padded);
        // A nested block takes at least its 12-byte header, so 40 remaining bytes allow at most 3
        // modifiers. The subtraction cannot wrap, because the test above made sure that padded + 4
        // lies within the data.
        if (count > (b.DataSize - padded - 4) / 12) {
            r.Fail("chain '" + chain.Name + "' declares " + std::to_string(count) + " modifiers in " +
                   std::to_string(b.DataSize - padded - 4) + " bytes");
        }
        // Turns the position within the block into an offset from the start of the file, as
        // BlockWalker expects.
        const std::size_t begin = static_cast<std::size_t>(b.Data - myFile) + padded + 4;
        BlockWalker walker(myFile, begin, static_cast<std::size_t>(b.Data - myFile) + b.DataSize);
        // Stops at the end of the data even if fewer blocks were found than declared; this is
        // accepted. Data after the declared number of blocks are not looked at.
        for (std::uint32_t i = 0; i < count && !walker.AtEnd(); ++i) {
            const Block nested = walker.Next();
            // Refusing a chain within a chain also limits the recursion of Dispatch to one level,
            // whatever the file contains.
            if (nested.Type == BlockType::ModifierChain) {
                r.Fail("a modifier chain nested in chain '" + chain.Name + "'");
            }
            // The blocks are handled in file order and share the chain. A shading modifier
            // therefore sees only a node or resource that came before it in the chain.
            Dispatch(nested, &chain);
        }
    }

    void ReadParents(U3DRM_BitStreamReader& r, U3DSchema_Node& node)
    {
        const std::uint32_t count = r.ReadU32();
        // A parent takes at least 528 bits: 16 for the length of its name and 16 matrix values of
        // 32 bits. The count is checked before the resize, so that memory is not set aside on the
        // word of the file alone.
        r.CheckCount(count, 16 + 16 * 32, "parents");
        node.Parents.resize(count);
        for (auto& p : node.Parents) {
            p.ParentName = r.ReadString();
            for (auto& m : p.Matrix) {
                m = r.ReadF32();
            }
        }
    }

    // The name and parents are common to the four node types; the resource name follows for those
    // that are not groups, and the visibility for model nodes.
    void ReadNode(const Block& b, Chain* chain)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        std::shared_ptr<U3DSchema_Node> node;
        switch (b.Type) {
        case BlockType::GroupNode: node = std::make_shared<U3DSchema_GroupNode>(); break;
        case BlockType::ModelNode: node = std::make_shared<U3DSchema_ModelNode>(); break;
        case BlockType::LightNode: node = std::make_shared<U3DSchema_LightNode>(); break;
        // Dispatch sends just four block types here, so the default case is the view node. A new
        // node type needs its own case.
        default: node = std::make_shared<U3DSchema_ViewNode>(); break;
        }
        node->Name = r.ReadString();
        ReadParents(r, *node);
        if (b.Type != BlockType::GroupNode) {
            node->ResourceName = r.ReadString();
        }
        if (b.Type == BlockType::ModelNode) {
            static_cast<U3DSchema_ModelNode&>(*node).Visibility = r.ReadU32();
        }
        // View nodes' clipping, projection and backdrops are not needed.
        if (chain != nullptr && chain->Node == nullptr) {
            // The raw pointer stays valid after the local shared_ptr is moved, since the model
            // then owns the same object.
            chain->Node = node.get();
        }
        // Parents and shading modifiers refer to nodes by name, so a second node with the same
        // name would make these references ambiguous.
        if (myNodeIndex.count(node->Name) != 0) {
            r.Fail("a second node named '" + node->Name + "'");
        }
        // The index must be filled before the push_back below, which moves from node and leaves it
        // null.
        myNodeIndex[node->Name] = node.get();
        myModel.Nodes.push_back(std::move(node));
    }

    // Reads the shader lists first and looks for their owner afterwards: the chain's resource,
    // then the chain's node, then a node found by the modifier's own name.
    void ReadShadingModifier(const Block& b, Chain* chain)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        const std::string name = r.ReadString();
        r.ReadU32(); // chain index
        r.ReadU32(); // attributes
        const std::uint32_t lists = r.ReadU32();
        // Each list takes at least its 32-bit count, and each shader name below at least 16 bits.
        r.CheckCount(lists, 32, "shader lists");
        std::vector<std::vector<std::string>> shaderLists(lists);
        for (auto& list : shaderLists) {
            const std::uint32_t count = r.ReadU32();
            r.CheckCount(count, 16, "shader names");
            list.resize(count);
            for (auto& s : list) {
                s = r.ReadString();
            }
        }
        // In a model resource's chain the modifier shades every node that shows the
        // resource; in a node's chain (or standing alone, by its name) that node.
        if (chain != nullptr && chain->Resource != nullptr) {
            // The lists replace those already there, so the last modifier of a chain wins. The
            // resource is tested before the node and takes the lists if the chain has both.
            chain->Resource->ShaderLists = std::move(shaderLists);
            return;
        }
        U3DSchema_Node* node = chain != nullptr ? chain->Node : nullptr;
        // The lookup by name finds nodes read so far. A modifier that stands before its node in
        // the file finds none and is counted as skipped.
        if (node == nullptr) {
            auto it = myNodeIndex.find(name);
            node = it != myNodeIndex.end() ? it->second : nullptr;
        }
        // The test of the kind is what makes the cast below valid. Other kinds of node have no
        // shader lists here, so their modifiers are counted as skipped.
        if (node != nullptr && node->Kind() == U3DSchema_NodeKind::Model) {
            static_cast<U3DSchema_ModelNode*>(node)->ShaderLists = std::move(shaderLists);
        } else {
            ++myModel.SkippedBlocks[b.Type];
        }
    }

    // Reads the name, by which continuations will find the decoder, and leaves the rest of the
    // block to the decoder's own ReadDeclaration on the same reader.
    void ReadDeclaration(const Block& b, Chain* chain)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        const std::string name = r.ReadString();
        const U3DSchema_ResourceKind kind = b.Type == BlockType::MeshDeclaration
                                                ? U3DSchema_ResourceKind::Mesh
                                                : (b.Type == BlockType::LineSetDeclaration ? U3DSchema_ResourceKind::LineSet
                                                                                           : U3DSchema_ResourceKind::PointSet);
        if (myDecoders.count(name) != 0) {
            r.Fail("a second model resource named '" + name + "'");
        }
        auto decoder = U3DRM_ResourceDecoder::ReadDeclaration(kind, name, r);
        // The model and the decoder share one resource object, so what later continuations decode
        // appears in the model without a further step.
        myModel.Resources[name] = decoder->Resource();
        if (chain != nullptr && chain->Resource == nullptr) {
            chain->Resource = decoder->Resource().get();
        }
        myDecoders[name] = std::move(decoder);
    }

    // Finds the decoder that the declaration created and hands it the same reader, which then
    // stands right after the name.
    void ReadContinuation(const Block& b)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        const std::string name = r.ReadString();
        auto it = myDecoders.find(name);
        if (it == myDecoders.end()) {
            r.Fail("continuation for the model resource '" + name + "', which was not declared before it");
        }
        const U3DSchema_ResourceKind kind = it->second->Resource()->Kind;
        // Base and progressive meshes need a mesh, line set continuations a line set, and point
        // set continuations a point set. The decoder would otherwise read the bits by the wrong
        // layout.
        const bool fits = (b.Type == BlockType::BaseMesh || b.Type == BlockType::ProgressiveMesh)
                              ? kind == U3DSchema_ResourceKind::Mesh
                              : (b.Type == BlockType::LineSetContinuation ? kind == U3DSchema_ResourceKind::LineSet
                                                                          : kind == U3DSchema_ResourceKind::PointSet);
        if (!fits) {
            r.Fail("continuation for '" + name + "', which is a resource of another kind");
        }
        if (b.Type == BlockType::BaseMesh) {
            // Errors in a base mesh are not caught here and end the whole parse, unlike those in
            // the resolution updates below.
            it->second->ReadBaseMesh(r);
            return;
        }
        // After one update failed, the decoder has stopped somewhere within it. Later blocks of
        // that resource cannot continue from there and are ignored.
        if (myModel.IncompleteResources.count(name) != 0) {
            return;
        }
        try {
            it->second->ReadProgressive(r);
        } catch (const BaseError_InvalidData& e) {
            // Resolution updates that do not decode leave the resource without elements; the
            // rest of the file is still read.
            U3DSchema_ModelResource& res = *it->second->Resource();
            // The arrays run in parallel, so they are emptied together. Positions and the pools of
            // normals and colours stay.
            res.ElementShading.clear();
            res.CornerPositions.clear();
            res.CornerNormals.clear();
            res.CornerDiffuse.clear();
            res.CornerSpecular.clear();
            // The entry keeps the message and is also the mark that the test above looks for.
            myModel.IncompleteResources[name] = e.what();
        }
    }

    // Shaders are stored by name, and a second one of the same name replaces the first, unlike
    // nodes and model resources, where that is an error.
    void ReadShader(const Block& b)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        U3DSchema_Shader s;
        s.Name = r.ReadString();
        s.Attributes = r.ReadU32();
        r.ReadF32(); // alpha test reference
        r.ReadU32(); // alpha test function
        r.ReadU32(); // colour blend function
        r.ReadU32(); // render pass flags
        s.TextureChannels = r.ReadU32();
        r.ReadU32(); // alpha texture channels
        s.MaterialName = r.ReadString();
        // The texture fields of the active channels follow; textures are not read.
        myModel.Shaders[s.Name] = std::move(s);
    }

    void ReadMaterial(const Block& b)
    {
        U3DRM_BitStreamReader r(b.Data, b.DataSize, BlockName(b.Type));
        U3DSchema_Material m;
        m.Name = r.ReadString();
        m.Attributes = r.ReadU32();
        // The list gives the order of the colours in the file. It holds pointers, so the values
        // land in m itself and not in copies.
        for (auto* c : {&m.Ambient, &m.Diffuse, &m.Specular, &m.Emissive}) {
            for (auto& v : *c) {
                v = r.ReadF32();
            }
        }
        m.Reflectivity = r.ReadF32();
        m.Opacity = r.ReadF32();
        // std::move by itself moves nothing, so m.Name is still whole when it serves as the key;
        // the contents move in the assignment.
        myModel.Materials[m.Name] = std::move(m);
    }

    // Every parent a node names must exist (the empty name is the world).
    void Validate() const
    {
        for (const auto& node : myModel.Nodes) {
            for (const auto& p : node->Parents) {
                if (!p.ParentName.empty() && myNodeIndex.count(p.ParentName) == 0) {
                    throw BaseError_InvalidData("U3D file: node '" + node->Name + "' names the parent '" +
                                                p.ParentName + "', which is not in the file");
                }
            }
        }
    }

    // Not owned: the caller's bytes must stay in place until the parse ends.
    const unsigned char* myFile;
    std::size_t mySize;
    U3DBase_Model& myModel;
    Base_ProgressScope& myProgress; // the parse's part of the caller's progress
    // Points to nodes that the model owns, keyed by name. It holds each node read so far, also
    // those nested in chains.
    std::map<std::string, U3DSchema_Node*> myNodeIndex;
    // The decoders live as long as this object, since continuations may come anywhere after the
    // declaration. The resources outlive them through the model's share.
    std::map<std::string, std::unique_ptr<U3DRM_ResourceDecoder>> myDecoders;
};

} // namespace

// Nothing is read here. A null model is accepted and reported only when Parse is called.
U3DRM_Parser::U3DRM_Parser(const Base_ProgressStatus& progress, const Base_ByteView& bytes,
                           const std::shared_ptr<U3DBase_Model>& model)
    : myProgress(progress), myBytes(bytes), myModel(model)
{
}

U3DRM_Parser::~U3DRM_Parser() = default;

// The major number is the low 16 bits. 0x00000100 has major 256 and so needs its own test;
// 0x00010000 passes with major 0; 0x0000FFFF passes by the 0x8000 bit; 0xFF000001 passes by its
// top byte; 0x00000001 is refused.
bool U3DRM_Parser::IsSupportedVersion(std::uint32_t version) noexcept
{
    const std::uint32_t major = version & 0xFFFF;
    return version == 0x00000100 || major == 0 || (major & 0x8000) != 0 || (version >> 24) == 0xFF;
}

// Returns true with a filled model. It returns false with an empty one if the bytes do not begin
// as a U3D file or the user cancels, and throws with an empty one if the data are bad.
bool U3DRM_Parser::Parse()
{
    if (!myModel) {
        throw BaseError_InvalidArgument("U3DRM_Parser::Parse: expected a model to fill, found none");
    }
    myModel->Clear();
    // The size is tested first, so that LoadU32 has its four bytes. Twelve is the length of a
    // block header, the least the walker needs for its first block.
    if (myBytes.Size() < 12 || LoadU32(myBytes.Bytes()) != BlockType::FileHeader) {
        return false;
    }
    try {
        // A scope, so that the parse reports into the step of a caller that shares the status.
        Base_ProgressScope scope(myProgress);
        // Built within the try block, so the decoders and the index of raw node pointers are gone
        // before the handler clears the model.
        ParserImpl impl(myBytes, *myModel, scope);
        if (!impl.Run()) {
            myModel->Clear();
            return false;
        }
    } catch (...) {
        // Catches everything, including failed allocations, so that a caller who handles the
        // exception does not find half a model.
        myModel->Clear();
        throw;
    }
    return true;
}

} // namespace internal
} // namespace morva
