#pragma once

// Observable fields of the window state. Every assignment through set() is announced to the
// owner, also when the value does not change: views redraw on any write, and operations such as
// the analysis reset rely on each write being seen. The owner turns announcements into its Qt
// signals (one per concern and one per record of choices); views re-read what they show.

#include <cstdint>
#include <utility>
#include <vector>

namespace zentra {

// Which change signal of the owner a field belongs to; the owner defines the cases.
enum class StateChange : std::uint8_t;

class PublishedBase;

// The object that owns published fields: it keeps them in declaration order and hears every
// assignment.
class PublishedOwner {
public:
    PublishedOwner() = default;
    PublishedOwner(const PublishedOwner&) = delete;
    PublishedOwner& operator=(const PublishedOwner&) = delete;

    // The published fields in declaration order.
    const std::vector<const PublishedBase*>& publishedProperties() const { return published_; }

protected:
    ~PublishedOwner() = default;

private:
    friend class PublishedBase;
    template <class T>
    friend class Published;

    virtual void announce(const PublishedBase& property) = 0;
    void enroll(const PublishedBase* property) { published_.push_back(property); }

    std::vector<const PublishedBase*> published_;
};

class PublishedBase {
public:
    PublishedBase(const PublishedBase&) = delete;
    PublishedBase& operator=(const PublishedBase&) = delete;

    const char* name() const { return name_; }
    StateChange change() const { return change_; }
    // The published record this field is one field of, or nothing for a field of its own.
    const PublishedBase* record() const { return record_; }

protected:
    PublishedBase(PublishedOwner* owner, const char* name, StateChange change, bool listed = true,
                  const PublishedBase* record = nullptr)
        : owner_(owner), name_(name), change_(change), record_(record) {
        if (listed) owner_->enroll(this);
    }
    ~PublishedBase() = default;

    void announce() { owner_->announce(*this); }

private:
    PublishedOwner* owner_;
    const char* name_;
    StateChange change_;
    const PublishedBase* record_;
};

template <class T>
class Published final : public PublishedBase {
public:
    Published(PublishedOwner* owner, const char* name, StateChange change, T initial = T{})
        : PublishedBase(owner, name, change), value_(std::move(initial)) {}

    // A record whose fields are listed one by one (RecordField) is itself left off the list.
    struct Unlisted {};
    static constexpr Unlisted unlisted{};
    Published(PublishedOwner* owner, const char* name, StateChange change, T initial, Unlisted)
        : PublishedBase(owner, name, change, false), value_(std::move(initial)) {}

    const T& operator()() const { return value_; }
    const T& get() const { return value_; }

    void set(T value) {
        value_ = std::move(value);
        announce();
    }

    // Changes the value in place (one element of a list, one field of a record) as one
    // announced assignment.
    template <class Edit>
    void edit(Edit&& change) {
        std::forward<Edit>(change)(value_);
        announce();
    }

private:
    T value_;
};

// One field of a published record, read and written like a published field of its own: a write
// is one announced assignment of the whole record, through the record's change signal.
template <class Record, class T, T Record::*Member>
class RecordField final : public PublishedBase {
public:
    using value_type = T;

    RecordField(PublishedOwner* owner, const char* name, Published<Record>& record)
        : PublishedBase(owner, name, record.change(), true, &record), record_(record) {}

    const T& operator()() const { return record_().*Member; }
    const T& get() const { return record_().*Member; }

    void set(T value) {
        record_.edit([&](Record& record) { record.*Member = std::move(value); });
    }

    template <class Edit>
    void edit(Edit&& change) {
        record_.edit([&](Record& record) { std::forward<Edit>(change)(record.*Member); });
    }

private:
    Published<Record>& record_;
};

}  // namespace zentra
