// A presentation scene and its implementation object.
#include <MorvaView/ModelPrs_Scene.hxx>
#include <MorvaView/ModelPrs_SceneImpl.hxx>

#include <MorvaCore/Base_Allocator.hxx>
#include <MorvaCore/Base_Exception.hxx>

#include "ModelPrs_SceneDisplayData.hxx"
#include "ModelPrs_SceneNodeImpl.hxx"

namespace morva {

namespace internal {

// Collects root nodes and, on Update, turns them into the list of render batches that viewports
// draw. The handle class forwards to a shared implementation object, which owns both the list of
// roots and the display data. Added roots and changed display modes stay out of the display data
// until the next Update.
ModelPrs_SceneImpl::ModelPrs_SceneImpl() : myDisplay(std::make_unique<ModelPrs_SceneDisplayData>()) {}

// Defaulted here because the unique_ptr needs the complete ModelPrs_SceneDisplayData to delete it,
// and the header only declares that type.
ModelPrs_SceneImpl::~ModelPrs_SceneImpl() = default;

void ModelPrs_SceneImpl::AddRoot(const ModelPrs_SceneNode& node)
{
    myRoots.push_back(node);
}

void ModelPrs_SceneImpl::Update(const Base_ProgressStatus& progress)
{
    if (progress.WasCanceled()) {
        return;
    }
    // The new list is built aside and moved in at the end, so an exception on the way leaves the
    // previous data whole. That move destroys the old object: a reference from DisplayData() must
    // not be kept across an update.
    auto display = std::make_unique<ModelPrs_SceneDisplayData>();
    for (const ModelPrs_SceneNode& root : myRoots) {
        const ModelPrs_SceneNodeImpl& node = *root.Impl();
        ModelPrs_RenderBatch batch;
        batch.Items = node.Items;
        batch.Style = node.DisplayMode == ModelPrs_DM_Wireframe ? ModelPrs_RenderStyle::Wireframe
                                                                : ModelPrs_RenderStyle::Shaded;
        display->List.push_back(std::move(batch));
    }
    myDisplay = std::move(display);
    progress.SetValue(100.0);
}

} // namespace internal

ModelPrs_Scene::ModelPrs_Scene() : myImpl(Base_New<internal::ModelPrs_SceneImpl>(), Base_Deleter()) {}

ModelPrs_Scene::ModelPrs_Scene(internal::ModelPrs_SceneImpl* impl)
{
    if (!impl) {
        throw BaseError_InvalidArgument("ModelPrs_Scene: expected a scene implementation object, found null");
    }
    // If the control block cannot be made, shared_ptr destroys the object with the deleter.
    myImpl = std::shared_ptr<internal::ModelPrs_SceneImpl>(impl, Base_Deleter());
}

void ModelPrs_Scene::AddRoot(const ModelPrs_SceneNode& node)
{
    myImpl->AddRoot(node);
}

const std::vector<ModelPrs_SceneNode>& ModelPrs_Scene::Roots() const
{
    return myImpl->Roots();
}

void ModelPrs_Scene::Update(const Base_ProgressStatus& progress)
{
    myImpl->Update(progress);
}

void ModelPrs_Scene::Wait() const {}

} // namespace morva
