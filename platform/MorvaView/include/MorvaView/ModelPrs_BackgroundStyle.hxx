// The background of a viewport: a plain colour.
#ifndef MorvaView_ModelPrs_BackgroundStyle_HeaderFile
#define MorvaView_ModelPrs_BackgroundStyle_HeaderFile

#include <MorvaCore/Base_PublicObject.hxx>
#include <MorvaCore/ModelData_Color.hxx>
#include <MorvaView/MorvaView_Export.hxx>

#include <memory>

namespace morva {

// A handle: copies share the style. The alpha component is not used (pictures are opaque).
class MORVAVIEW_EXPORT ModelPrs_BackgroundStyle : public Base_PublicObject
{
public:
    // White.
    ModelPrs_BackgroundStyle();
    explicit ModelPrs_BackgroundStyle(const ModelData_Color& color);

    ModelData_Color Color() const;
    void SetColor(const ModelData_Color& color);

private:
    std::shared_ptr<ModelData_Color> myColor;
};

} // namespace morva

#endif
