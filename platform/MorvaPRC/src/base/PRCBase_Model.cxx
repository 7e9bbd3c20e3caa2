// A parsed PRC model: the model file and its file structures, walked by an entity visitor.
#include <MorvaPRC/PRCBase_Model.hxx>

#include <MorvaPRC/PRCBase_EntityVisitor.hxx>

#include <algorithm>

namespace morva {
namespace internal {

namespace {

// Bounds three things separately: the nesting of occurrences, the length of a prototype chain and
// the nesting of representation items.
constexpr std::size_t MaxDepth = 256;

// Walks depth first. Where VisitEnter returns false, the subtree is skipped and VisitLeave is not
// called, so a visitor gets a leave only for what it agreed to enter.
class Walker
{
public:
    Walker(const PRCBase_Model& model, PRCBase_EntityVisitor& visitor) : myModel(model), myVisitor(visitor)
    {
        std::size_t occurrences = 0;
        for (const auto& fs : model.FileStructures()) {
            occurrences += fs->ProductOccurrences.size();
        }
        // The allowance grows with the model but stays finite: 1000 occurrences give 4 * 1000 +
        // 1024 = 5024 visits. It leaves room for occurrences legitimately reached several times
        // through prototypes.
        myVisitsLeft = 4 * occurrences + 1024;
    }

    void Occurrence(const PRCSchema_ASM_ProductOccurrence& occurrence)
    {
        // Compares addresses with the current ancestors only. The same occurrence may therefore
        // appear in several branches, but not beneath itself.
        if (myPath.size() >= MaxDepth || std::find(myPath.begin(), myPath.end(), &occurrence) != myPath.end()) {
            return; // a cycle or a runaway depth in a damaged tree
        }
        if (myVisitsLeft == 0) {
            return; // children shared over and over: a damaged tree would never end
        }
        // Counted before the visitor is asked, so a refused occurrence uses up a visit too.
        --myVisitsLeft;
        if (!myVisitor.VisitEnter(occurrence)) {
            return;
        }
        myPath.push_back(&occurrence);
        // The part, the children and the external data: the occurrence's own, else its
        // prototype chain's.
        const PRCSchema_ASM_PartDefinition* part = nullptr;
        const PRCSchema_ASM_ProductOccurrence* childrenOwner = nullptr;
        const PRCSchema_ASM_ProductOccurrence* external = nullptr;
        const PRCSchema_ASM_ProductOccurrence* current = &occurrence;
        // The three are resolved independently, and the nearest in the chain wins: an occurrence
        // with its own children but no part keeps its children and takes the part from its
        // prototype. The guard ends a chain that loops back on itself.
        for (std::size_t guard = 0; current != nullptr && guard < MaxDepth; ++guard) {
            if (part == nullptr) {
                part = current->FileStructure ? current->FileStructure->Part(current->BiasedPartIndex) : nullptr;
            }
            if (childrenOwner == nullptr && !current->Children.empty()) {
                childrenOwner = current;
            }
            if (external == nullptr && current->BiasedExternalDataIndex != 0) {
                external = ExternalData(*current);
            }
            if ((part != nullptr && childrenOwner != nullptr && external != nullptr) ||
                current->BiasedPrototypeIndex == 0) {
                break;
            }
            current = Prototype(*current);
        }
        if (part != nullptr) {
            Part(*part);
        }
        if (childrenOwner != nullptr && childrenOwner->FileStructure != nullptr) {
            // Child indices belong to the file structure of the occurrence that holds them. When
            // the children come from a prototype in another file structure, looking them up in the
            // visited occurrence's one would yield the wrong entities.
            for (std::uint32_t child : childrenOwner->Children) {
                if (const auto* c = childrenOwner->FileStructure->Occurrence(child)) {
                    Occurrence(*c);
                }
            }
        }
        // External data: the content of another file structure (usually its root), placed
        // under this occurrence like a child.
        if (external != nullptr) {
            // Goes through the same entry as a child, so the path, depth and visit limits also
            // cover loops between file structures.
            Occurrence(*external);
        }
        // Pairs with the push above. An early return in between would leave a stale ancestor and
        // make later visits look like cycles.
        myPath.pop_back();
        myVisitor.VisitLeave(occurrence);
    }

private:
    const PRCSchema_ASM_ProductOccurrence* Prototype(const PRCSchema_ASM_ProductOccurrence& occurrence) const
    {
        return Referenced(occurrence, occurrence.PrototypeInSameFileStructure, occurrence.PrototypeFileStructure,
                          occurrence.BiasedPrototypeIndex);
    }

    const PRCSchema_ASM_ProductOccurrence* ExternalData(const PRCSchema_ASM_ProductOccurrence& occurrence) const
    {
        return Referenced(occurrence, occurrence.ExternalDataInSameFileStructure,
                          occurrence.ExternalDataFileStructure, occurrence.BiasedExternalDataIndex);
    }

    // The occurrence a biased index names, in the occurrence's own or another file structure.
    const PRCSchema_ASM_ProductOccurrence* Referenced(const PRCSchema_ASM_ProductOccurrence& occurrence, bool sameFile,
                                                      const PRCSchema_UniqueId& fileId, std::uint32_t biased) const
    {
        // The file id matters only when the reference leaves the file structure; an unknown id
        // gives null, and so no reference.
        const PRCSchema_ASM_FileStructure* fs = sameFile ? occurrence.FileStructure : myModel.FindFileStructure(fileId);
        // A biased index is one more than the position, with 0 for none: 5 names occurrence 4. The
        // test for 0 also keeps the unsigned subtraction from wrapping.
        const PRCSchema_ASM_ProductOccurrence* found = fs && biased > 0 ? fs->Occurrence(biased - 1) : nullptr;
        // A reference to itself counts as none, which ends the shortest loop at once.
        return found == &occurrence ? nullptr : found;
    }

    // Visits the item's tessellation before its child items. The depth starts at 0 in Part, and
    // items nested deeper than MaxDepth are left out without a call to the visitor.
    void Item(const PRCSchema_RI_RepresentationItem& item, const PRCSchema_ASM_FileStructure& fs, std::size_t depth)
    {
        if (depth > MaxDepth || !myVisitor.VisitEnter(item)) {
            return;
        }
        if (const auto* tessellation = fs.Tessellation(item.BiasedTessellationIndex)) {
            if (myVisitor.VisitEnter(*tessellation)) {
                myVisitor.VisitLeave(*tessellation);
            }
        }
        for (const auto& child : item.Items) {
            Item(child, fs, depth + 1);
        }
        myVisitor.VisitLeave(item);
    }

    void Part(const PRCSchema_ASM_PartDefinition& part)
    {
        if (!myVisitor.VisitEnter(part)) {
            return;
        }
        if (part.FileStructure != nullptr) {
            for (const auto& item : part.Items) {
                // Items look up their tessellations in the part's own file structure, which can
                // differ from that of the occurrence being visited when the part comes from a
                // prototype.
                Item(item, *part.FileStructure, 0);
            }
        }
        myVisitor.VisitLeave(part);
    }

    const PRCBase_Model& myModel;
    PRCBase_EntityVisitor& myVisitor;
    // The occurrences entered and not yet left, outermost first; it is empty again after each
    // root.
    std::vector<const PRCSchema_ASM_ProductOccurrence*> myPath;
    std::size_t myVisitsLeft = 0;
};

} // namespace

PRCBase_Model::PRCBase_Model() = default;
PRCBase_Model::~PRCBase_Model() = default;

PRCSchema_ASM_FileStructure& PRCBase_Model::AddFileStructure()
{
    // Held by unique_ptr so that growth of the vector moves the pointers and not the file
    // structures; references given out earlier stay valid.
    myFileStructures.push_back(std::make_unique<PRCSchema_ASM_FileStructure>());
    return *myFileStructures.back();
}

// Searches in the order of adding, so of several file structures with the same id the first is
// found. Returns null if there is none.
const PRCSchema_ASM_FileStructure* PRCBase_Model::FindFileStructure(const PRCSchema_UniqueId& id) const noexcept
{
    for (const auto& fs : myFileStructures) {
        if (fs->Id == id) {
            return fs.get();
        }
    }
    return nullptr;
}

// Takes the roots the model file names, skipping references whose file structure or occurrence is
// not found.
std::vector<const PRCSchema_ASM_ProductOccurrence*> PRCBase_Model::RootOccurrences() const
{
    std::vector<const PRCSchema_ASM_ProductOccurrence*> roots;
    for (const auto& reference : myModelFile.Roots) {
        const PRCSchema_ASM_FileStructure* fs = FindFileStructure(reference.FileStructure);
        if (fs != nullptr && reference.BiasedRootIndex > 0) {
            if (const auto* occurrence = fs->Occurrence(reference.BiasedRootIndex - 1)) {
                roots.push_back(occurrence);
            }
        }
    }
    // The fallback applies when no reference at all could be resolved; a single good one is enough
    // to suppress it. Each file structure then contributes its own root, if it has one.
    if (roots.empty()) {
        for (const auto& fs : myFileStructures) {
            if (fs->BiasedRootProductOccurrence > 0) {
                if (const auto* occurrence = fs->Occurrence(fs->BiasedRootProductOccurrence - 1)) {
                    roots.push_back(occurrence);
                }
            }
        }
    }
    return roots;
}

void PRCBase_Model::Accept(PRCBase_EntityVisitor& visitor) const
{
    if (!visitor.VisitEnter(myModelFile)) {
        return;
    }
    // One walker serves all roots, so they draw on the same allowance of visits.
    Walker walker(*this, visitor);
    for (const auto* root : RootOccurrences()) {
        // Entered once per root: two roots in the same file structure bring it to the visitor
        // twice.
        if (visitor.VisitEnter(*root->FileStructure)) {
            walker.Occurrence(*root);
            visitor.VisitLeave(*root->FileStructure);
        }
    }
    visitor.VisitLeave(myModelFile);
}

} // namespace internal
} // namespace morva
