// Locale-independent "%f" formatting of the numbers in PDF content text.
#include "X3DPDFModelWG/X3DPDFModelWG_ContentNumber.hxx"

#include <MorvaCore/Base_Exception.hxx>

#include <array>
#include <charconv>
#include <system_error>

namespace morva {
namespace internal {

std::string FormatContentNumber(double value)
{
    // std::to_chars formats as printf does in the C locale. The largest double needs 309
    // digits before the point, so the buffer always suffices.
    std::array<char, 400> buffer{};
    const std::to_chars_result result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) {
        throw Base_Exception("PDF content number: expected a number of at most 400 characters, found "
                             "one that does not fit");
    }
    return std::string(buffer.data(), result.ptr);
}

} // namespace internal
} // namespace morva
