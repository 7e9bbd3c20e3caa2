// The Flate (zlib) encoding of a stream's data, made on several threads.
#ifndef X3DPDFModelWG_FlateEncoder_HeaderFile
#define X3DPDFModelWG_FlateEncoder_HeaderFile

#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstddef>
#include <string>
#include <string_view>

namespace morva {
namespace internal {

// One zlib stream (header, deflate data, Adler-32 of the whole) that any inflater reads
// back as `data`. The data is cut into pieces of `pieceSize` bytes that are compressed
// independently on up to `threads` threads (0: as many as the machine has, at most 8)
// and joined in order: each piece but the last ends on a byte boundary with a sync flush,
// and each starts with the 32 KB before it as its dictionary, so the result is about as
// small as one pass over the whole would give. A failed allocation raises std::bad_alloc.
MORVAX3DPDF_EXPORT std::string FlateEncode(std::string_view data, unsigned threads = 0,
                                           std::size_t pieceSize = std::size_t(1) << 20);

} // namespace internal
} // namespace morva

#endif
