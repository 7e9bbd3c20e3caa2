// Progress and cancellation of one long operation, shared by the steps nested in it.
#ifndef MorvaCore_Base_ProgressStatus_HeaderFile
#define MorvaCore_Base_ProgressStatus_HeaderFile

#include <MorvaCore/MorvaCore_Export.hxx>

#include <cstddef>
#include <functional>
#include <memory>

namespace morva {

namespace internal {
class Base_ProgressStatusImpl;
}

// A handle over a shared progress state: a value from 0 to 100, a cancel flag and the
// observers that are told of each change. Copies and assignments share the state, so
// a nested writer or parser that is handed the caller's status (operator=) reports into
// the caller's progress bar and sees the caller's cancel.
class MORVACORE_EXPORT Base_ProgressStatus
{
public:
    using Observer = std::function<void(double value)>;
    using ObserverId = std::size_t;

    // A new, independent state at 0, not cancelled.
    Base_ProgressStatus();
    Base_ProgressStatus(const Base_ProgressStatus& other) noexcept;
    Base_ProgressStatus& operator=(const Base_ProgressStatus& other) noexcept;
    ~Base_ProgressStatus();

    // Asks the operation to stop; it stops at its next check. From then on the value stays
    // where it was and the observers are not called again, until Reset.
    void Cancel() noexcept;
    bool WasCanceled() const noexcept;
    // Clears a cancel and puts the value back to 0, keeping the observers, so that the
    // status can follow a new run of the operation (a writer that was cancelled writes
    // again after its status has been reset).
    void Reset() noexcept;

    // The current value, 0 to 100.
    double Value() const noexcept;
    // Moves the value (clamped to 0..100; never moves back) and tells the observers;
    // nothing happens once the status has been cancelled.
    void SetValue(double value) const;

    // Observers receive every new value; they are called on the thread that reports.
    ObserverId Register(Observer observer) const;
    void Unregister(ObserverId id) const;

    // True when both handles share one state.
    bool IsSameAs(const Base_ProgressStatus& other) const noexcept { return myImpl == other.myImpl; }

private:
    friend class Base_ProgressScope;
    std::shared_ptr<internal::Base_ProgressStatusImpl> myImpl;
};

// One step of an operation: it owns a part [begin, end] of its parent's range, and
// reports its own progress as a fraction of that part. Nested scopes divide the part
// of their parent. Destroying a scope completes its part. A scope made from a status
// while another scope of the same status is open takes the rest of that scope's part,
// so a nested writer or parser that opens its own scope on a shared status reports into
// the step of its caller. Scopes of one status are opened and closed in stack order.
class MORVACORE_EXPORT Base_ProgressScope
{
public:
    // The whole range that is still ahead of the status.
    explicit Base_ProgressScope(const Base_ProgressStatus& status);
    // The first `weight` (0..1) of the range still ahead of the status: an operation of
    // two calls lets the first one end short of the whole, and the second one, opening
    // its scope on the same status, takes the rest.
    Base_ProgressScope(const Base_ProgressStatus& status, double weight);
    // The next `weight` (0..1) of the parent scope's part.
    Base_ProgressScope(Base_ProgressScope& parent, double weight);
    ~Base_ProgressScope();

    Base_ProgressScope(const Base_ProgressScope&) = delete;
    Base_ProgressScope& operator=(const Base_ProgressScope&) = delete;

    // Progress within this scope, 0..1.
    void SetFraction(double fraction);
    bool WasCanceled() const noexcept { return myStatus.WasCanceled(); }
    const Base_ProgressStatus& Status() const noexcept { return myStatus; }

private:
    Base_ProgressStatus myStatus;
    Base_ProgressScope* myParent;
    Base_ProgressScope* myOuter; // the innermost open scope of the status when this one opened
    double myBegin;
    double myEnd;
    double myCursor; // where the next child scope begins
};

} // namespace morva

#endif
