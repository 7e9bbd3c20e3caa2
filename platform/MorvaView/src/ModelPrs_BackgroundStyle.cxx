// The background of a viewport: a plain colour.
#include <MorvaView/ModelPrs_BackgroundStyle.hxx>

namespace morva {

// Keeps the background colour in a heap object behind a shared pointer; SetColor writes into that
// object instead of replacing it, so every holder of the pointer sees the change.
ModelPrs_BackgroundStyle::ModelPrs_BackgroundStyle()
    : myColor(std::make_shared<ModelData_Color>(1.f, 1.f, 1.f, 1.f))
{
}

ModelPrs_BackgroundStyle::ModelPrs_BackgroundStyle(const ModelData_Color& color)
    : myColor(std::make_shared<ModelData_Color>(color))
{
}

ModelData_Color ModelPrs_BackgroundStyle::Color() const
{
    return *myColor;
}

void ModelPrs_BackgroundStyle::SetColor(const ModelData_Color& color)
{
    *myColor = color;
}

} // namespace morva
