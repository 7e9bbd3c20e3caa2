// A small product model built in code: a bracket, a shaft and bolts, with PMI labels.
#ifndef Examples_SampleModel_HeaderFile
#define Examples_SampleModel_HeaderFile

#include <MorvaCore/ModelData_Model.hxx>

#include <cstddef>

namespace sample {

// An assembly "Shaft support" of a bracket, a shaft and four instances of one bolt,
// each part with its own colour; the assembly carries two billboard PMI texts.
morva::ModelData_Model MakeShaftSupport();

// Triangles of every part occurrence in the model (instances counted each time).
std::size_t CountTriangles(const morva::ModelData_Model& model);

} // namespace sample

#endif
