// Numbers of PDF content text: fixed-point, six decimals, a point whatever the locale.
#ifndef X3DPDFModelWG_ContentNumber_HeaderFile
#define X3DPDFModelWG_ContentNumber_HeaderFile

#include <string>

namespace morva {
namespace internal {

// The text that printf's "%f" gives in the C locale: at least one digit before the point,
// exactly six after it (the nearest such value), "-" for negative values, no exponent.
// The process locale is never consulted, so a comma locale cannot break the content.
std::string FormatContentNumber(double value);

} // namespace internal
} // namespace morva

#endif
