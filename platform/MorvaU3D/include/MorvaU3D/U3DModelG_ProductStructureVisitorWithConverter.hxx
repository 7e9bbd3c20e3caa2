// The visitor that drives the product-structure converter (declared with the converter).
#ifndef MorvaU3D_U3DModelG_ProductStructureVisitorWithConverter_HeaderFile
#define MorvaU3D_U3DModelG_ProductStructureVisitorWithConverter_HeaderFile

#include <MorvaU3D/U3DModelG_ProductStructureConverter.hxx>

#endif
