// Public settings of the 3D PDF writer: paper size, orientation, preview and watermark.
#ifndef X3DPDF_WriterParameters_HeaderFile
#define X3DPDF_WriterParameters_HeaderFile

#include <MorvaCore/Base_WriterParameters.hxx>
#include <MorvaX3DPDF/MorvaX3DPDF_Export.hxx>

#include <cstdint>

namespace morva {

// A handle over a shared X3DPDF_WriterParametersImpl. Copies share the object, so a value
// set through one handle is seen at once through every other; the common writer settings
// (length unit, normals, ...) are reached through the Base_WriterParameters operations.
class MORVAX3DPDF_EXPORT X3DPDF_WriterParameters : public Base_WriterParameters
{
public:
    // ISO 216 sheets. The page always lies in landscape: the width is the long side.
    // Values outside A0..A4 are kept as they are and give a page of 0 by 0 points.
    enum PaperSizeType : std::int32_t {
        A0 = 0,
        A1 = 1,
        A2 = 2,
        A3 = 3,
        A4 = 4
    };

    // Portrait turns the page by a quarter turn (page rotation 90); every other value
    // shows the page as landscape.
    enum PaperOrientationType : std::int32_t {
        Landscape = 0,
        Portrait = 1
    };

    // A new settings object: A4, landscape, preview and watermark on, length unit metres.
    X3DPDF_WriterParameters();

    // Shares the implementation object of `other`, which must hold 3D PDF writer settings
    // (BaseError_InvalidArgument otherwise).
    explicit X3DPDF_WriterParameters(const Base_WriterParameters& other);

    // Copies share the settings object. A move hands the settings object over and leaves
    // the source holding a new object with the default settings, so that it stays usable.
    X3DPDF_WriterParameters(const X3DPDF_WriterParameters& other) = default;
    X3DPDF_WriterParameters(X3DPDF_WriterParameters&& other);
    X3DPDF_WriterParameters& operator=(const X3DPDF_WriterParameters& other) = default;
    X3DPDF_WriterParameters& operator=(X3DPDF_WriterParameters&& other);
    ~X3DPDF_WriterParameters() = default;

    PaperSizeType PaperSize() const;
    void SetPaperSize(PaperSizeType paperSize);

    PaperOrientationType PaperOrientation() const;
    void SetPaperOrientation(PaperOrientationType orientation);

    // Whether the 3D annotation shows a rendered preview image before it is activated.
    bool GeneratePreview() const;
    void SetGeneratePreview(bool generate);

    // Whether the page carries the line "Created with Vardeko".
    bool AddWatermark() const;
    void SetAddWatermark(bool add);
};

} // namespace morva

#endif
