#pragma once

#include <cassert>
#include <utility>
#include <variant>

// What a stage made, or why it made nothing. Every stage below cli/ hands its
// failures up this way (or as an optional failure, when it makes nothing),
// and cli/ alone turns them into words. A result left unread is a warning.
// Reading the side it does not hold is the caller's mistake, stopped by an
// assert where it happens: no exception leaves a stage below cli/.
template <typename Value, typename Failure>
class [[nodiscard]] Result {
public:
    Result(Value value) : outcome_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : outcome_(std::in_place_index<1>, std::move(failure)) {}

    explicit operator bool() const { return outcome_.index() == 0; }
    Value& operator*() { return *value(); }
    const Value& operator*() const { return *value(); }
    Value* operator->() { return value(); }
    const Value* operator->() const { return value(); }

    const Failure& failure() const
    {
        const Failure* failure = std::get_if<1>(&outcome_);
        assert(failure && "a failure read from a result that holds a value");
        return *failure;
    }

private:
    Value* value()
    {
        Value* value = std::get_if<0>(&outcome_);
        assert(value && "a value read from a result that holds a failure");
        return value;
    }

    const Value* value() const
    {
        const Value* value = std::get_if<0>(&outcome_);
        assert(value && "a value read from a result that holds a failure");
        return value;
    }

    std::variant<Value, Failure> outcome_;
};
