// The product model: named, with root scene-graph elements, and its element visitors.
#ifndef MorvaCore_ModelData_Model_HeaderFile
#define MorvaCore_ModelData_Model_HeaderFile

#include <MorvaCore/Base_ProgressStatus.hxx>
#include <MorvaCore/Base_String.hxx>
#include <MorvaCore/Base_Units.hxx>
#include <MorvaCore/ModelData_SceneGraphElement.hxx>
#include <MorvaCore/MorvaCore_Export.hxx>

#include <memory>
#include <vector>

namespace morva {

namespace internal {
class ModelData_ModelImpl;
}

// A handle over a shared model: copies refer to the same model.
class MORVACORE_EXPORT ModelData_Model : public Base_PublicObject
{
public:
    // Walks the scene graph. VisitLeave is called only when the matching VisitEnter
    // returned true; children are visited only then.
    class MORVACORE_EXPORT ElementVisitor
    {
    public:
        virtual ~ElementVisitor();
        virtual void operator()(const ModelData_Part& part) = 0;
        virtual bool VisitEnter(const ModelData_Instance& instance);
        virtual bool VisitEnter(const ModelData_Assembly& assembly);
        virtual void VisitLeave(const ModelData_Instance& instance);
        virtual void VisitLeave(const ModelData_Assembly& assembly);
    };

    // Hands every element, whatever its kind, to VisitEnter/VisitLeave of a scene-graph element.
    class MORVACORE_EXPORT CombinedElementVisitor : public ElementVisitor
    {
    public:
        ~CombinedElementVisitor() override;
        void operator()(const ModelData_Part& part) override;
        bool VisitEnter(const ModelData_Instance& instance) override;
        bool VisitEnter(const ModelData_Assembly& assembly) override;
        void VisitLeave(const ModelData_Instance& instance) override;
        void VisitLeave(const ModelData_Assembly& assembly) override;
        virtual bool VisitEnter(const ModelData_SceneGraphElement& element);
        virtual void VisitLeave(const ModelData_SceneGraphElement& element);
    };

    explicit ModelData_Model(const Base_UTF16String& name = Base_UTF16String());

    Base_UTF16String Name() const;
    void SetName(const Base_UTF16String& name);

    // True when the model has no root.
    bool IsEmpty() const;
    void AddRoot(const ModelData_SceneGraphElement& element);
    const std::vector<ModelData_SceneGraphElement>& Roots() const;
    std::size_t NumberOfRoots() const;

    // Adds the roots of `other` (sharing their elements) to this model; `other` is not
    // changed. Merging a model into itself does nothing.
    void Merge(const ModelData_Model& other, const Base_ProgressStatus& progress = Base_ProgressStatus());

    void Accept(ElementVisitor& visitor) const;

    // The units of the file the model was read from (millimetres and radians until set).
    Base_LengthUnit OriginalLengthUnit() const;
    Base_AngleUnit OriginalAngleUnit() const;
    void SetOriginalUnits(Base_LengthUnit length, Base_AngleUnit angle);

    bool IsSameAs(const ModelData_Model& other) const noexcept { return myImpl == other.myImpl; }

private:
    std::shared_ptr<internal::ModelData_ModelImpl> myImpl;
};

// Lets each element through to the wrapped visitor once, however often the scene graph
// refers to it: a part instanced three times is visited once, and an assembly that is
// met again is not entered again.
class MORVACORE_EXPORT ModelData_SceneGraphElementUniqueVisitor : public ModelData_Model::ElementVisitor
{
public:
    explicit ModelData_SceneGraphElementUniqueVisitor(ModelData_Model::ElementVisitor& visitor);
    ~ModelData_SceneGraphElementUniqueVisitor() override;

    void operator()(const ModelData_Part& part) override;
    bool VisitEnter(const ModelData_Instance& instance) override;
    bool VisitEnter(const ModelData_Assembly& assembly) override;
    void VisitLeave(const ModelData_Instance& instance) override;
    void VisitLeave(const ModelData_Assembly& assembly) override;

private:
    bool FirstTime(const ModelData_BaseObject& object);

    ModelData_Model::ElementVisitor& myVisitor;
    std::vector<const void*> mySeen; // kept sorted
};

// Import completion of the readers.
class Base_ReaderParametersImpl;
class MORVACORE_EXPORT ModelG_ReaderHelper
{
public:
    // Ends an import: checks the model's structure and completes the progress.
    static bool FinalizeImport(ModelData_Model& model, const Base_ReaderParametersImpl& parameters,
                               const Base_ProgressStatus& progress);
};

// Writers take this as well; it carries nothing of its own here.
class MORVACORE_EXPORT ModelData_BIMModel
{
public:
    bool IsEmpty() const noexcept { return true; }
};

} // namespace morva

#endif
