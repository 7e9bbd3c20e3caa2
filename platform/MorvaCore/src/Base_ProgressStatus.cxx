// Shared progress state and the scopes that divide its range.
#include <MorvaCore/Base_ProgressStatus.hxx>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace morva {
namespace internal {

// Copies of a status share one state, so a value or a cancel set through one copy shows in the
// others. Scopes map nested steps onto a single value from 0 to 100: a scope takes its range from
// an enclosing scope, or from the current value when none is open, reports through SetValue, and
// on closing moves its parent's cursor to its own end. The open scopes form a chain through the
// shared innermost pointer, so they must close in the reverse order of opening.
class Base_ProgressStatusImpl
{
public:
    std::atomic<bool> canceled{false};
    std::mutex mutex; // guards value and observers; observers are called outside it
    double value = 0.0;
    Base_ProgressStatus::ObserverId nextId = 1;
    std::vector<std::pair<Base_ProgressStatus::ObserverId, Base_ProgressStatus::Observer>> observers;
    Base_ProgressScope* innermost = nullptr; // the open scope that new scopes nest in
};

} // namespace internal

Base_ProgressStatus::Base_ProgressStatus() : myImpl(std::make_shared<internal::Base_ProgressStatusImpl>()) {}
Base_ProgressStatus::Base_ProgressStatus(const Base_ProgressStatus& other) noexcept = default;
Base_ProgressStatus& Base_ProgressStatus::operator=(const Base_ProgressStatus& other) noexcept = default;
Base_ProgressStatus::~Base_ProgressStatus() = default;

void Base_ProgressStatus::Cancel() noexcept { myImpl->canceled.store(true); }
bool Base_ProgressStatus::WasCanceled() const noexcept { return myImpl->canceled.load(); }

void Base_ProgressStatus::Reset() noexcept
{
    std::lock_guard<std::mutex> lock(myImpl->mutex);
    myImpl->canceled.store(false);
    myImpl->value = 0.0;
}

double Base_ProgressStatus::Value() const noexcept
{
    std::lock_guard<std::mutex> lock(myImpl->mutex);
    return myImpl->value;
}

void Base_ProgressStatus::SetValue(double value) const
{
    value = std::clamp(value, 0.0, 100.0);
    std::vector<Observer> toCall;
    {
        std::lock_guard<std::mutex> lock(myImpl->mutex);
        // An equal value stops here too: with 10 stored, 5 and 10 return and 12 goes on. After a
        // cancel, values are dropped until Reset.
        if (value <= myImpl->value || myImpl->canceled.load()) {
            return;
        }
        myImpl->value = value;
        toCall.reserve(myImpl->observers.size());
        for (auto& entry : myImpl->observers) {
            // Calling copies after the lock is released lets an observer use Value, Register or
            // Unregister without deadlock. One unregistered meanwhile may still get this value.
            toCall.push_back(entry.second);
        }
    }
    for (auto& observer : toCall) {
        observer(value);
    }
}

Base_ProgressStatus::ObserverId Base_ProgressStatus::Register(Observer observer) const
{
    std::lock_guard<std::mutex> lock(myImpl->mutex);
    ObserverId id = myImpl->nextId++;
    myImpl->observers.emplace_back(id, std::move(observer));
    return id;
}

void Base_ProgressStatus::Unregister(ObserverId id) const
{
    std::lock_guard<std::mutex> lock(myImpl->mutex);
    auto& list = myImpl->observers;
    list.erase(std::remove_if(list.begin(), list.end(), [id](const auto& e) { return e.first == id; }),
               list.end());
}

Base_ProgressScope::Base_ProgressScope(const Base_ProgressStatus& status)
    : myStatus(status), myParent(status.myImpl->innermost), myOuter(status.myImpl->innermost)
{
    if (myParent) {
        myBegin = myParent->myCursor;
        myEnd = myParent->myEnd;
    } else {
        myBegin = status.Value();
        myEnd = 100.0;
    }
    myCursor = myBegin;
    myStatus.myImpl->innermost = this;
}

Base_ProgressScope::Base_ProgressScope(const Base_ProgressStatus& status, double weight) : Base_ProgressScope(status)
{
    // The weight is a share of what lies ahead: from a cursor at 40 in [0, 50], 0.8 ends at 48.
    myEnd = myBegin + std::clamp(weight, 0.0, 1.0) * (myEnd - myBegin);
}

Base_ProgressScope::Base_ProgressScope(Base_ProgressScope& parent, double weight)
    : myStatus(parent.myStatus), myParent(&parent), myOuter(parent.myStatus.myImpl->innermost)
{
    weight = std::clamp(weight, 0.0, 1.0);
    myBegin = parent.myCursor;
    // Here the weight is a share of the parent's whole range. From a cursor at 40 in [0, 50], 0.5
    // would end at 65, so the minimum cuts it to 50.
    myEnd = std::min(parent.myEnd, myBegin + weight * (parent.myEnd - parent.myBegin));
    myCursor = myBegin;
    myStatus.myImpl->innermost = this;
}

Base_ProgressScope::~Base_ProgressScope()
{
    try {
        myStatus.SetValue(myEnd);
    } catch (...) {
        // An observer that throws must not turn a scope's end into termination.
    }
    if (myParent) {
        // The cursor moves even when a cancel made SetValue drop the end, so the next sibling
        // still starts after this range.
        myParent->myCursor = std::max(myParent->myCursor, myEnd);
    }
    // An explicitly given parent need not be the innermost scope, so the one found at construction
    // is restored, not myParent.
    myStatus.myImpl->innermost = myOuter;
}

void Base_ProgressScope::SetFraction(double fraction)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    double value = myBegin + fraction * (myEnd - myBegin);
    myCursor = std::max(myCursor, value);
    myStatus.SetValue(value);
}

} // namespace morva
